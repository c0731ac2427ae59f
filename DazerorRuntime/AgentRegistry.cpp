/*
 * Keeps the process's list of agent packages, filled from the runtime's bundled Agents folder or
 * from packages the host hands in. loadBundled reads each built-in id through readBuiltIn, which
 * needs a parseable metadata.json and a valid UTF-8 soul.md, and passes what it found to mergeIn.
 * addOverlay and addDiscovered also go through mergeIn, which rebuilds the list on a copy, keeps
 * one package per id by source rank, re-sorts by display name and signals once. agent finds a
 * package by a linear scan.
 */
#include "AgentRegistry.h"

#include "RuntimeResources.h"
#include "TextOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace Dazeror {

namespace {

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives nothing. A readable empty file gives empty bytes and
    // still counts as read.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The bytes as text, byte order mark included; nothing unless they are valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // ConvertInitialBom keeps a leading byte order mark as a character instead of stripping it.
    // Any malformed sequence sets hasError, so one bad byte rejects the whole soul.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<AgentPackage> readBuiltIn(const QDir &agents, const QString &id)
{
    const QDir folder(agents.filePath(id));
    const auto metadataJson = readFile(folder.filePath("metadata.json"));
    if (!metadataJson)
        return std::nullopt;
    const auto metadata = AgentPackage::Metadata::fromJson(*metadataJson);
    if (!metadata)
        return std::nullopt;
    const auto soulBytes = readFile(folder.filePath("soul.md"));
    if (!soulBytes)
        return std::nullopt;
    const auto soul = strictUtf8(*soulBytes);
    if (!soul)
        return std::nullopt;
    // The folder names the package, whatever id its metadata states.
    return AgentPackage{id, *metadata, *soul, std::nullopt, AgentPackage::Source::bundled};
}

} // namespace

AgentRegistry::AgentRegistry(QObject *parent)
    : QObject(parent)
{
}

QStringList AgentRegistry::builtInIDs()
{
    return {"companion", "designer", "reviewer", "builder"};
}

void AgentRegistry::loadBundled()
{
    const QString agentsPath = RuntimeResources::path("Agents");
    // With no resource root or no such folder, the method returns before mergeIn, so agentsChanged
    // is not emitted.
    if (agentsPath.isEmpty() || !QFileInfo(agentsPath).isDir())
        return;
    const QDir agents(agentsPath);
    QList<AgentPackage> found;
    for (const QString &id : builtInIDs()) {
        // Packages that fail to read are dropped without a signal of their own. The rest keep
        // builtInIDs order until the sort.
        if (auto package = readBuiltIn(agents, id))
            found.append(std::move(*package));
    }
    mergeIn(found);
}

void AgentRegistry::addOverlay(const QList<AgentPackage> &packages)
{
    mergeIn(packages);
}

void AgentRegistry::addDiscovered(const QList<AgentPackage> &packages)
{
    mergeIn(packages);
}

std::optional<AgentPackage> AgentRegistry::agent(const QString &id) const
{
    for (const AgentPackage &package : m_agents) {
        if (package.id == id)
            return package;
    }
    return std::nullopt;
}

void AgentRegistry::mergeIn(const QList<AgentPackage> &incoming)
{
    // Merging into a copy and assigning at the end means agents() never shows a half-merged list.
    QList<AgentPackage> merged = m_agents;
    QHash<QString, qsizetype> indexByID;
    for (qsizetype i = 0; i < merged.size(); ++i)
        indexByID.insert(merged[i].id, i);

    for (const AgentPackage &package : incoming) {
        const auto held = indexByID.constFind(package.id);
        if (held == indexByID.cend()) {
            // New ids go into the index too, so two incoming packages with one id are settled
            // against each other: the first is appended, and a later one replaces it only with a
            // strictly higher rank.
            indexByID.insert(package.id, merged.size());
            merged.append(package);
        } else if (precedenceRank(package.source) > precedenceRank(merged[*held].source)) {
            merged[*held] = package;
        }
    }
    // The sort is stable, so packages with equal display-name keys keep their merge order, held
    // ones before newly appended ones.
    TextOrder::stableSortBy(merged, [](const AgentPackage &p) { return TextOrder::key(p.metadata.displayName); });
    m_agents = std::move(merged);
    // Sent after every merge, even when the incoming list was empty or changed nothing.
    emit agentsChanged();
}

} // namespace Dazeror
