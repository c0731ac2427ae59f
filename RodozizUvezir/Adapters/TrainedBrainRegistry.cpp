/*
 * Reduces the training tools' registry file to one brain per agent, ordered for display. The
 * contents decode all-or-nothing into Brain values. newestPerAgent drops withdrawn entries and
 * keeps the largest epoch for each agent, with letter case ignored. sortForDisplay then orders the
 * survivors by a fixed agent rank and then by id. The overload with no arguments reads the file
 * itself and turns every failure into an empty list.
 */
#include "TrainedBrainRegistry.h"

#include "Core/AppPaths.h"
#include "Platform/Json.h"

#include <QCollator>
#include <QFile>
#include <QHash>

#include <algorithm>

namespace TrainedBrainRegistry {

namespace {

// The reader records any failed field, so one ok() check after all the reads rejects the entry if
// a required id or agent was not read.
std::optional<Brain> decodeBrain(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    Json::Reader reader(value.toObject());
    Brain brain;
    brain.id = reader.requireString(QStringLiteral("id"));
    brain.agent = reader.requireString(QStringLiteral("agent"));
    brain.label = reader.optString(QStringLiteral("label"));
    brain.endpoint = reader.optString(QStringLiteral("endpoint"));
    brain.trainedEpoch = reader.optInteger(QStringLiteral("trained_epoch"));
    brain.latest = reader.optBool(QStringLiteral("latest"));
    if (!reader.ok())
        return std::nullopt;
    return brain;
}

// A single undecodable entry makes the whole list nullopt; it is not merely skipped.
std::optional<QList<Brain>> decodeBrains(const QByteArray &contents)
{
    const auto object = Json::parseObject(contents);
    if (!object)
        return std::nullopt;
    Json::Reader reader(*object);
    const QJsonArray entries = reader.requireArray(QStringLiteral("brains"));
    if (!reader.ok())
        return std::nullopt;
    QList<Brain> brains;
    brains.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        auto brain = decodeBrain(entry);
        if (!brain)
            return std::nullopt;
        brains.append(std::move(*brain));
    }
    return brains;
}

// The four listed agents rank 0 to 3. Every other agent shares rank 10 and is then ordered by id.
int displayRank(const QString &agent)
{
    static const QStringList ranked = {QStringLiteral("o"), QStringLiteral("companion"),
                                       QStringLiteral("designer"), QStringLiteral("builder")};
    const qsizetype rank = ranked.indexOf(agent.toLower());
    return rank < 0 ? 10 : int(rank);
}

QList<Brain> newestPerAgent(const QList<Brain> &brains)
{
    QList<Brain> kept;
    QHash<QString, qsizetype> slotOfAgent;
    for (const Brain &brain : brains) {
        // Only an explicit false withdraws an entry: an absent value does not compare equal to
        // false, so it stays.
        if (brain.latest == false)
            continue;
        // The key is lower-cased so "Designer" and "designer" compete for one slot. The kept brain
        // keeps its own spelling.
        const QString key = brain.agent.toLower();
        const auto slot = slotOfAgent.constFind(key);
        if (slot == slotOfAgent.cend()) {
            slotOfAgent.insert(key, kept.size());
            kept.append(brain);
        } else if (brain.trainedEpoch.value_or(0) > kept[*slot].trainedEpoch.value_or(0)) {
            kept[*slot] = brain;
        }
    }
    return kept;
}

void sortForDisplay(QList<Brain> &brains)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so brains with equal rank whose ids collate as equal keep the order
    // newestPerAgent gave them.
    std::stable_sort(brains.begin(), brains.end(), [&](const Brain &a, const Brain &b) {
        const int rankA = displayRank(a.agent);
        const int rankB = displayRank(b.agent);
        if (rankA != rankB)
            return rankA < rankB;
        return collator.compare(a.id, b.id) < 0;
    });
}

} // namespace

QString filePath()
{
    return AppPaths::claudeRoot() + QStringLiteral("/data/trained-brains.json");
}

std::optional<QList<Brain>> latestBrains(const QByteArray &fileContents)
{
    auto brains = decodeBrains(fileContents);
    if (!brains)
        return std::nullopt;
    QList<Brain> result = newestPerAgent(*brains);
    sortForDisplay(result);
    return result;
}

QList<Brain> latestBrains()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file that cannot be opened and contents that do not decode both give an empty list, the
    // same as a registry with no brains.
    return latestBrains(file.readAll()).value_or(QList<Brain>());
}

} // namespace TrainedBrainRegistry
