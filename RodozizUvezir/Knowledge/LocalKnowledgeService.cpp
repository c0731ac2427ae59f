#include "LocalKnowledgeService.h"

#include "Capture/CaptureService.h"
#include "Core/AppPaths.h"
#include "Platform/Endpoints.h"
#include "Platform/FileRevealer.h"
#include "Platform/FolderPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

namespace {

// One thread for every walk of the process, so walks never overlap. It is
// never torn down: a walk outlives the service that started it, and the
// program's end must not wait for a model that is still thinking.
QThreadPool &walkWorker()
{
    static QThreadPool *pool = [] {
        auto *worker = new QThreadPool;
        worker->setMaxThreadCount(1);
        worker->setThreadPriority(QThread::LowPriority);
        return worker;
    }();
    return *pool;
}

QString localPath(const QString &root)
{
    const QUrl url(root);
    return QDir::cleanPath(url.isLocalFile() ? url.toLocalFile() : root);
}

} // namespace

LocalKnowledgeService::LocalKnowledgeService(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_picker(std::make_unique<DialogFolderPicker>())
    , m_revealer(std::make_unique<DesktopFileRevealer>())
{
    m_settings.ollama = Endpoints::url(Endpoints::ollamaMac);
    refreshIndexedCount();
}

LocalKnowledgeService::~LocalKnowledgeService() = default;

QString LocalKnowledgeService::pickerTitle()
{
    return QStringLiteral("Choose a folder for your agents to learn from");
}

QString LocalKnowledgeService::pickerMessage()
{
    return QStringLiteral(
        "A private summary of this folder is added to your agents' knowledge. Nothing leaves this machine.");
}

QString LocalKnowledgeService::pickerConfirm()
{
    return QStringLiteral("Grant + Scan");
}

void LocalKnowledgeService::attachCapture(CaptureService *capture)
{
    m_capture = capture;
}

void LocalKnowledgeService::setTimeouts(std::chrono::milliseconds tags, std::chrono::milliseconds chat)
{
    m_settings.tagsTimeout = tags;
    m_settings.chatTimeout = chat;
}

void LocalKnowledgeService::setFolderPicker(std::unique_ptr<FolderPicker> picker)
{
    m_picker = std::move(picker);
}

void LocalKnowledgeService::setFileRevealer(std::unique_ptr<FileRevealer> revealer)
{
    m_revealer = std::move(revealer);
}

void LocalKnowledgeService::chooseFolderAndScan()
{
    if (!m_picker)
        return;
    m_picker->chooseFolder({pickerTitle(), pickerMessage(), pickerConfirm()}, this,
                           [this](const std::optional<QString> &folder) {
                               if (folder)
                                   scan(*folder, areasPerScan);
                           });
}

void LocalKnowledgeService::scan(const QString &root, int maxFolders)
{
    if (isScanning())
        return;
    const QString rootPath = localPath(root);
    setPhase({Phase::Kind::scanning, 0, {}});
    setLastLine(QStringLiteral("Reading ") + QFileInfo(rootPath).fileName()
                + QStringLiteral(" — distilling a private summary…"));
    const LocalKnowledgePages::Locations where = locations();
    const QDate scanned = m_clock().toUTC().date();
    const QString home = AppPaths::home();
    const LocalKnowledgeDistiller::Settings settings = m_settings;
    QPointer<LocalKnowledgeService> self(this);
    walkWorker().start([self, rootPath, maxFolders, where, scanned, home, settings] {
        LocalKnowledgeDistiller distiller(settings);
        const QList<LocalKnowledgeDistiller::FolderResult> results =
            distiller.walkAndDistill(rootPath, maxFolders, home);
        LocalKnowledgePages::persist(results, where, scanned);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, rootPath, results] {
                if (self)
                    self->complete(rootPath, results);
            },
            Qt::QueuedConnection);
    });
}

void LocalKnowledgeService::complete(const QString &root, const QList<LocalKnowledgeDistiller::FolderResult> &results)
{
    recordSummaries(results);
    refreshIndexedCount();
    const auto count = int(results.size());
    setPhase({Phase::Kind::done, count, {}});
    setLastLine(QStringLiteral("Learned %1 area%2 in %3.")
                    .arg(QString::number(count), count == 1 ? QString() : QStringLiteral("s"),
                         QFileInfo(root).fileName()));
}

void LocalKnowledgeService::recordSummaries(const QList<LocalKnowledgeDistiller::FolderResult> &results)
{
    for (const LocalKnowledgeDistiller::FolderResult &result : results) {
        // Only a model's summary is a good example; a metadata line teaches nothing.
        if (!m_capture || !result.summarized)
            continue;
        m_capture->record(QStringLiteral("local-knowledge"),
                          QStringLiteral("What is in the folder ") + result.rel + QLatin1Char('?'), result.summary,
                          false, QStringLiteral("local-knowledge-") + result.slug, QStringLiteral("up"),
                          QStringLiteral("local-knowledge"), 1.5);
    }
}

void LocalKnowledgeService::revealIndex()
{
    if (!m_revealer)
        return;
    const LocalKnowledgePages::Locations where = locations();
    m_revealer->reveal(QFileInfo::exists(where.indexPath) ? where.indexPath : where.stateDir);
}

// A walk still running writes its own pages and lines afterwards; the
// worker keeps a walk started now behind it.
void LocalKnowledgeService::forgetAll()
{
    const LocalKnowledgePages::Locations where = locations();
    QFile::remove(where.indexPath);
    QDir(where.pagesDir).removeRecursively();
    setIndexedAreas(0);
    setSummarizedAreas(0);
    setPhase({});
    setLastLine(QStringLiteral("Cleared — your agents no longer remember those folders."));
}

void LocalKnowledgeService::refreshIndexedCount()
{
    const LocalKnowledgePages::IndexCount count = LocalKnowledgePages::countIndex(locations().indexPath);
    setIndexedAreas(count.listed);
    setSummarizedAreas(count.summarized);
}

void LocalKnowledgeService::setPhase(const Phase &phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void LocalKnowledgeService::setLastLine(const QString &line)
{
    if (m_lastLine == line)
        return;
    m_lastLine = line;
    emit lastLineChanged();
}

void LocalKnowledgeService::setIndexedAreas(int count)
{
    if (m_indexedAreas == count)
        return;
    m_indexedAreas = count;
    emit indexedAreasChanged();
}

void LocalKnowledgeService::setSummarizedAreas(int count)
{
    if (m_summarizedAreas == count)
        return;
    m_summarizedAreas = count;
    emit summarizedAreasChanged();
}

QVariantMap LocalKnowledgeService::phaseValue() const
{
    static const char *const names[] = {"idle", "scanning", "done", "failed"};
    return {{QStringLiteral("kind"), QString::fromLatin1(names[int(m_phase.kind)])},
            {QStringLiteral("areas"), m_phase.areas},
            {QStringLiteral("text"), m_phase.text}};
}
