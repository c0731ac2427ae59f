/*
 * Keeps the skill workflow document in memory and mirrors it to one JSON file. loadFromDisk reads
 * that file or falls back to the bundled seed, and every change then goes through commit, which
 * stamps, publishes and writes the whole document. isLoaded turns true once and stays true.
 * lastError holds the latest seeding or saving failure, and the next successful write clears it. A
 * file that cannot be read or decoded is kept aside before the seed is written over it, and the
 * note about that is put in front of any seed error.
 */
#include "SkillWorkflowStore.h"

#include "Core/AppPaths.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"
#include "Platform/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString logTag = QStringLiteral("SkillWorkflows");

} // namespace

SkillWorkflowStore::SkillWorkflowStore(QObject *parent)
    : SkillWorkflowStore(&QDateTime::currentDateTimeUtc, parent)
{
}

SkillWorkflowStore::SkillWorkflowStore(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

QString SkillWorkflowStore::stateFilePath()
{
    // A folder that cannot be made is not an error here: the read or write
    // that follows fails and is handled there.
    AppPaths::ensureAppSupport();
    return QDir(AppPaths::appSupport()).filePath(fileName);
}

void SkillWorkflowStore::loadFromDisk()
{
    const QString path = stateFilePath();
    // Nothing back covers a missing file as well as an unreadable one; both end in the seed.
    const std::optional<QByteArray> bytes = UnreadableFile::readWhole(path);
    if (!bytes) {
        // The seed's save would overwrite the user's only copy.
        const std::optional<QString> aside = UnreadableFile::keepUnreadableAside(path, logTag, m_clock());
        seedFromBundle();
        // Runs after the seed, so this note goes in front of any seed error when sayKeptAside
        // joins them.
        if (aside)
            sayKeptAside(*aside);
        return;
    }
    QString error;
    std::optional<SkillWorkflowDoc> decoded = SkillWorkflowDoc::decode(*bytes, &error);
    if (!decoded) {
        // The bytes are already in hand here, so a copy is kept and reported in every case.
        const QString kept = keepRejectedCopy(*bytes, error);
        seedFromBundle();
        sayKeptAside(kept);
        return;
    }
    // docChanged goes out before isLoaded turns true, so a view waiting on isLoaded finds the
    // document already in place.
    m_doc = std::move(*decoded);
    emit docChanged();
    markLoaded();
}

void SkillWorkflowStore::seedFromBundle()
{
    const QString seedPath = ResourceBundle::path(seedResource);
    const std::optional<QByteArray> bytes = seedPath.isEmpty() ? std::nullopt : UnreadableFile::readWhole(seedPath);
    std::optional<SkillWorkflowDoc> seed = bytes ? SkillWorkflowDoc::decode(*bytes) : std::nullopt;
    if (!seed) {
        // The blank document is published but not written, so the file on disk stays as it is
        // until the next save.
        m_doc = SkillWorkflowDoc();
        emit docChanged();
        markLoaded();
        setLastError(seedUnusableMessage);
        return;
    }
    m_doc = std::move(*seed);
    // isLoaded turns true before commit publishes and writes the seed. A successful write clears
    // lastError, so a following kept-aside note then stands alone.
    markLoaded();
    commit();
}

void SkillWorkflowStore::save()
{
    commit();
}

void SkillWorkflowStore::commit()
{
    // Stamped before docChanged, so listeners read the new lastModifiedAt.
    m_doc.lastModifiedAt = Iso8601::format(m_clock());
    emit docChanged();
    QString error;
    // On failure the in-memory change stays, and lastError reads "save failed: " followed by the
    // reason until a later write succeeds.
    if (Json::writeFileAtomically(stateFilePath(), m_doc.toJson(), &error))
        setLastError(std::nullopt);
    else
        setLastError(saveFailedPrefix + error);
}

void SkillWorkflowStore::upsert(const SkillWorkflow &workflow)
{
    // Only the first match is replaced; any later duplicates of the id stay as they are.
    const auto same = std::find_if(m_doc.workflows.begin(), m_doc.workflows.end(),
                                   [&workflow](const SkillWorkflow &stored) { return stored.id == workflow.id; });
    if (same != m_doc.workflows.end())
        *same = workflow;
    else
        m_doc.workflows.append(workflow);
    commit();
}

void SkillWorkflowStore::deleteWorkflow(const QString &id)
{
    m_doc.workflows.removeIf([&id](const SkillWorkflow &stored) { return stored.id == id; });
    commit();
}

std::optional<SkillWorkflow> SkillWorkflowStore::workflow(const QString &id) const
{
    for (const SkillWorkflow &stored : m_doc.workflows) {
        if (stored.id == id)
            return stored;
    }
    return std::nullopt;
}

QVariant SkillWorkflowStore::workflowValue(const QString &id) const
{
    return Json::variantOf(workflow(id));
}

void SkillWorkflowStore::reseedFromBundle()
{
    // Removed first, so the old contents are not kept aside; seedFromBundle then writes the seed
    // to the same path.
    QFile::remove(stateFilePath());
    seedFromBundle();
}

void SkillWorkflowStore::markLoaded()
{
    // Set once and never cleared: reloading or reseeding leaves it true and emits nothing.
    if (m_isLoaded)
        return;
    m_isLoaded = true;
    emit isLoadedChanged();
}

void SkillWorkflowStore::setLastError(const std::optional<QString> &error)
{
    // Equal values emit nothing, so two failed saves with the same reason give one
    // lastErrorChanged.
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

QVariant SkillWorkflowStore::lastErrorValue() const
{
    return Json::variantOf(m_lastError);
}

QString SkillWorkflowStore::keepRejectedCopy(const QByteArray &bytes, const QString &decodeError) const
{
    return UnreadableFile::keepRejectedCopy(stateFilePath(), bytes, decodeError, logTag, m_clock());
}

// The screen shows it until the next save succeeds; a seed that failed too
// keeps its own words after it.
void SkillWorkflowStore::sayKeptAside(const QString &line)
{
    setLastError(m_lastError ? line + QStringLiteral("; ") + *m_lastError : line);
}
