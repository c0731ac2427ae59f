#include "KnowledgeSyncService.h"

#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Knowledge/BundledKnowledgeService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <variant>

#include <sys/stat.h>

namespace {

struct Route
{
    const char *marker;
    const QString &(*overlayFolder)();
};

const Route routes[] = {
    {"/PatternLibrary/", &AppPaths::appKnowledgePatternsDir},
    {"/AestheticLibrary/", &AppPaths::appKnowledgeAestheticsDir},
    {"/Heuristics/", &AppPaths::appKnowledgeHeuristicsDir},
};

// The overlay place of a source path: below the first marker found, tried in
// the routes' order.
std::optional<QString> destinationOf(const QString &sourcePath)
{
    for (const Route &route : routes) {
        const QString marker = QString::fromLatin1(route.marker);
        const qsizetype at = sourcePath.indexOf(marker);
        if (at >= 0)
            return route.overlayFolder() + u'/' + sourcePath.mid(at + marker.size());
    }
    return std::nullopt;
}

struct FileStatus
{
    bool regular = false;
    qint64 modifiedNs = 0;
};

// A link counts as a link, never as what it points to. The reason when the
// entry cannot be looked at, such as a name that is not valid UTF-8.
std::variant<FileStatus, QString> statusOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return FileStatus{S_ISREG(status.st_mode), qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

} // namespace

KnowledgeSyncService::KnowledgeSyncService(QObject *parent)
    : QObject(parent), m_clock(&QDateTime::currentDateTimeUtc)
{
    connect(&m_pollTimer, &QTimer::timeout, this, &KnowledgeSyncService::syncOnce);
}

void KnowledgeSyncService::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void KnowledgeSyncService::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
}

void KnowledgeSyncService::attach(BundledKnowledgeService *knowledge, ProfileStore *profileStore)
{
    if (m_attached)
        return;
    m_attached = true;
    m_knowledge = knowledge;
    m_profileStore = profileStore;
    ensureOverlayDirs();
    manualRefresh();
    m_pollTimer.start(m_interval);
}

void KnowledgeSyncService::manualRefresh()
{
    QMetaObject::invokeMethod(this, &KnowledgeSyncService::syncOnce, Qt::QueuedConnection);
}

void KnowledgeSyncService::ensureOverlayDirs()
{
    for (const QString &folder : {AppPaths::appKnowledgeDir(), AppPaths::appKnowledgePatternsDir(),
                                  AppPaths::appKnowledgeAestheticsDir(), AppPaths::appKnowledgeHeuristicsDir()})
        QDir().mkpath(folder);
}

bool KnowledgeSyncService::learningLaneOn() const
{
    if (!m_profileStore || !m_profileStore->profile())
        return false;
    return m_profileStore->profile()->connectedLanes.value(QStringLiteral("o-learning"), false);
}

// Runs to its end on the main thread, so syncs never overlap.
void KnowledgeSyncService::syncOnce()
{
    if (!learningLaneOn())
        return;
    const QString source = AppPaths::distilledKnowledgeDir();
    if (!QFileInfo::exists(source))
        return;
    const int copied = importNewFiles(source);
    if (copied < 1)
        return;
    const int countBefore = m_lastImportCount;
    const std::optional<QDateTime> syncBefore = m_lastSyncAt;
    m_lastImportCount = copied;
    m_totalImports += copied;
    m_lastSyncAt = m_clock();
    if (countBefore != m_lastImportCount)
        emit lastImportCountChanged();
    emit totalImportsChanged();
    if (syncBefore != m_lastSyncAt)
        emit lastSyncAtChanged();
    if (m_knowledge)
        m_knowledge->refresh();
}

// Linked folders are not walked and linked files not copied, so the walk ends
// even over a loop of links.
int KnowledgeSyncService::importNewFiles(const QString &sourceFolder)
{
    int copied = 0;
    QDirIterator walk(sourceFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (walk.fileInfo().suffix() != QLatin1String("json"))
            continue;
        const std::optional<QString> destination = destinationOf(path);
        if (!destination)
            continue;
        const std::variant<FileStatus, QString> status = statusOf(path);
        if (const QString *problem = std::get_if<QString>(&status)) {
            setLastError(QStringLiteral("copy ") + walk.fileName() + QStringLiteral(": ") + *problem);
            continue;
        }
        const FileStatus &file = std::get<FileStatus>(status);
        if (!file.regular)
            continue;
        const auto known = m_copiedTimes.constFind(path);
        if (known != m_copiedTimes.cend() && *known == file.modifiedNs)
            continue;
        if (!copyFile(path, *destination))
            continue;
        m_copiedTimes.insert(path, file.modifiedNs);
        ++copied;
    }
    return copied;
}

// The earlier copy stays in place until the new one is whole: the file is
// read first, then written beside the destination and moved over it, so a
// source that cannot be read or a disk that fills leaves the library as it was.
bool KnowledgeSyncService::copyFile(const QString &source, const QString &destination)
{
    const auto failed = [&](const QString &reason) {
        setLastError(QStringLiteral("copy ") + QFileInfo(source).fileName() + QStringLiteral(": ") + reason);
        return false;
    };
    QDir().mkpath(QFileInfo(destination).path());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return failed(in.errorString());
    if (QFileInfo(destination).isDir())
        return failed(QStringLiteral("a folder is in the way"));
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    // A short write can sit in the buffer, where commit() would not see it fail.
    if (out.write(bytes) != bytes.size() || !out.flush() || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return failed(reason);
    }
    return true;
}

void KnowledgeSyncService::setLastError(const QString &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

QVariant KnowledgeSyncService::lastSyncAtValue() const
{
    return m_lastSyncAt ? QVariant(*m_lastSyncAt) : QVariant();
}

QVariant KnowledgeSyncService::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}
