#include "WorkflowStateStore.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"
#include "Platform/UnreadableFile.h"

#include <QDir>
#include <QFile>

namespace {

const QString orchestrationLogTag = QStringLiteral("Orchestration");

} // namespace

WorkflowStateStore::WorkflowStateStore(QObject *parent)
    : WorkflowStateStore(&QDateTime::currentDateTimeUtc, parent)
{
}

WorkflowStateStore::WorkflowStateStore(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

QString WorkflowStateStore::primaryStatePath()
{
    // A folder that cannot be made is not an error here: the read or write
    // that follows fails and is handled there.
    AppPaths::ensureAppSupport();
    return QDir(AppPaths::appSupport()).filePath(fileName);
}

QString WorkflowStateStore::sharedMirrorPath()
{
    const QString folder = QDir(AppPaths::claudeRoot()).filePath(QStringLiteral("data/orchestration"));
    FileModes::makeFolders(folder);
    return QDir(folder).filePath(QStringLiteral("state.json"));
}

void WorkflowStateStore::loadFromDisk()
{
    const QString path = primaryStatePath();
    const std::optional<QByteArray> bytes = UnreadableFile::readWhole(path);
    if (!bytes) {
        // The seed's save would overwrite the user's only copy.
        const std::optional<QString> aside = UnreadableFile::keepUnreadableAside(path, orchestrationLogTag, m_clock());
        seedFromBundle();
        if (aside)
            sayKeptAside(*aside);
        return;
    }
    QString error;
    std::optional<WorkflowState> decoded = WorkflowState::decode(*bytes, &error);
    if (!decoded) {
        const QString kept = UnreadableFile::keepRejectedCopy(path, *bytes, error, orchestrationLogTag, m_clock());
        seedFromBundle();
        sayKeptAside(kept);
        return;
    }
    setCurrent(*decoded);
    setDraft(*decoded);
    markLoaded();
}

void WorkflowStateStore::seedFromBundle()
{
    const QString seedPath = ResourceBundle::path(seedResource);
    const std::optional<QByteArray> bytes = seedPath.isEmpty() ? std::nullopt : UnreadableFile::readWhole(seedPath);
    std::optional<WorkflowState> seed = bytes ? WorkflowState::decode(*bytes) : std::nullopt;
    if (!seed) {
        setCurrent(WorkflowState());
        setDraft(WorkflowState());
        markLoaded();
        setLastError(seedUnusableMessage);
        return;
    }
    seed->meta.seedAppliedAt = now();
    setCurrent(*seed);
    setDraft(*seed);
    markLoaded();
    saveCurrentToDisk();
}

void WorkflowStateStore::saveCurrentToDisk()
{
    const QString stamp = nextSaveStamp();
    WorkflowState stamped = m_current;
    stamped.meta.lastModifiedAt = stamp;
    setCurrent(stamped);
    const QByteArray bytes = m_current.encode();
    QString error;
    if (!Json::writeBytesAtomically(primaryStatePath(), bytes, &error)) {
        setLastError(saveFailedPrefix + error);
        return;
    }
    // Outside tools read the mirror; a mirror that cannot be written never
    // fails the save.
    Json::writeBytesAtomically(sharedMirrorPath(), bytes);
    WorkflowState draft = m_draft;
    draft.meta.lastModifiedAt = stamp;
    setDraft(draft);
    setLastError(std::nullopt);
}

void WorkflowStateStore::apply()
{
    setCurrent(m_draft);
    saveCurrentToDisk();
}

void WorkflowStateStore::discardDraft()
{
    setDraft(m_current);
}

void WorkflowStateStore::updateDraft(const std::function<void(WorkflowState &)> &change)
{
    WorkflowState changed = m_draft;
    change(changed);
    setDraft(changed);
}

void WorkflowStateStore::reseedFromBundle()
{
    QFile::remove(primaryStatePath());
    seedFromBundle();
}

void WorkflowStateStore::setCurrent(const WorkflowState &state)
{
    if (m_current == state)
        return;
    m_current = state;
    emit currentChanged();
    emit hasPendingChangesChanged();
}

void WorkflowStateStore::setDraft(const WorkflowState &state)
{
    if (m_draft == state)
        return;
    m_draft = state;
    emit draftChanged();
    emit hasPendingChangesChanged();
}

void WorkflowStateStore::markLoaded()
{
    if (m_isLoaded)
        return;
    m_isLoaded = true;
    emit isLoadedChanged();
}

void WorkflowStateStore::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

// The page shows it until the next save succeeds; a seed that failed too
// keeps its own words after it.
void WorkflowStateStore::sayKeptAside(const QString &line)
{
    setLastError(m_lastError ? line + QStringLiteral("; ") + *m_lastError : line);
}

QVariant WorkflowStateStore::lastErrorValue() const
{
    return Json::variantOf(m_lastError);
}

QString WorkflowStateStore::now() const
{
    return Iso8601::format(m_clock());
}

QString WorkflowStateStore::nextSaveStamp() const
{
    // Stamps have whole seconds: a second save within the same second would
    // otherwise repeat the last stamp, so a failed one would leave `current`
    // equal to the draft and its changes would no longer show as unsaved.
    const QDateTime clock = Iso8601::parse(now()).value_or(m_clock());
    const std::optional<QDateTime> last = m_current.meta.lastModifiedAt
                                              ? Iso8601::parse(*m_current.meta.lastModifiedAt)
                                              : std::nullopt;
    return Iso8601::format(last && *last >= clock ? last->addSecs(1) : clock);
}
