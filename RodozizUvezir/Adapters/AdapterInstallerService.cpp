/*
 * Runs the adapter passes. A queued pass does nothing unless the o-learning lane is on. It first
 * creates new Ollama candidates one at a time, then records new MLX folders, with each folder
 * search running on a worker. Each create step checks the name, skips a name another step is
 * creating, finds the tool and asks `ollama list` whether the model exists. It then runs `ollama
 * create`, appends and saves a record, refreshes the catalog and only then calls the observer.
 * Every await is followed by a QPointer check, so a destroyed service ends the coroutine without
 * touching members. m_activeSteps drives inFlight, and m_creating keeps two steps of one name
 * apart.
 */
#include "AdapterInstallerService.h"

#include "OllamaToolRun.h"

#include "Core/LaneIds.h"
#include "Core/ProfileStore.h"
#include "DazerorRuntime/TextOrder.h"
#include "Models/ModelInstallerService.h"
#include "Models/OllamaCatalogService.h"
#include "Models/OllamaTool.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/Utf8.h"
#include "Platform/Worker.h"

#include <QFileInfo>

namespace {

// Kept of a failed create's standard error, in user-perceived characters.
constexpr qsizetype keptErrorCharacters = 200;

// Whether `ollama list` shows a model of exactly this name: the first column
// of any line, the header included, letter case and tag as they stand.
bool listingShows(const QString &listing, const QString &modelName)
{
    // Empty lines are dropped and each line is split on runs of spaces. For example, "foo:latest
    // abc123  4 GB" yields "foo:latest", so asking for "foo" finds nothing.
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!columns.isEmpty() && columns.constFirst() == modelName)
            return true;
    }
    return false;
}

} // namespace

AdapterInstallerService::AdapterInstallerService(QObject *parent)
    : QObject(parent)
{
    // 300 s unless a test changes it; the timer only starts in attach.
    m_pollTimer.setInterval(defaultScanInterval);
    // Each tick only queues a pass, so a pass always starts from the event loop and never inside
    // the timer's own call.
    connect(&m_pollTimer, &QTimer::timeout, this, &AdapterInstallerService::manualScan);
}

AdapterInstallerService::~AdapterInstallerService() = default;

QVariant AdapterInstallerService::latestInstallValue() const
{
    return Json::variantOf(m_latestInstall);
}

void AdapterInstallerService::attach(ProfileStore *profileStore, OllamaCatalogService *ollamaCatalog)
{
    m_profileStore = profileStore;
    m_ollamaCatalog = ollamaCatalog;
    // Both record files are loaded before the first pass, so names and paths recorded earlier are
    // skipped by it.
    loadRecords();
    loadMacRecords();
    manualScan();
    m_pollTimer.start();
}

void AdapterInstallerService::manualScan()
{
    // Queued so the pass starts after the caller returns; the returned task is dropped without
    // being awaited.
    QMetaObject::invokeMethod(
        this,
        [this] {
            auto pass = scanOnce();
            Q_UNUSED(pass) // runs on by itself
        },
        Qt::QueuedConnection);
}

void AdapterInstallerService::setObservers(OllamaObserver onNewOllama, MacObserver onNewMac)
{
    m_onNewOllama = std::move(onNewOllama);
    m_onNewMac = std::move(onNewMac);
}

void AdapterInstallerService::setScanInterval(std::chrono::milliseconds interval)
{
    m_pollTimer.setInterval(interval);
}

void AdapterInstallerService::setClock(Clock clock)
{
    // Both record files take the same clock, so saved times agree with record times in tests; the
    // last copy is moved.
    m_clock = clock;
    m_installFile.setClock(clock);
    m_macFile.setClock(std::move(clock));
}

bool AdapterInstallerService::learningLaneOn() const
{
    // No store or no profile counts as the lane being off.
    if (!m_profileStore || !m_profileStore->profile())
        return false;
    // A profile without the lane key also counts as off.
    return m_profileStore->profile()->connectedLanes.value(LaneIds::oLearning, false);
}

QCoro::Task<> AdapterInstallerService::scanOnce()
{
    // With the lane off, lastScanAt is left as it was.
    if (!learningLaneOn())
        co_return;
    QPointer self(this);
    // Set at the start of every pass that runs, whether or not it finds anything.
    setLastScanAt(now());
    // Ollama installs finish before MLX discovery starts, so one pass never runs both at once.
    auto install = installNewCandidates();
    co_await install;
    if (!self)
        co_return;
    auto discover = discoverMacAdapters();
    co_await discover;
}

QCoro::Task<> AdapterInstallerService::installNewCandidates()
{
    const QString folder = AdapterFolders::ollamaFolder();
    // A missing folder skips only the Ollama half; scanOnce still goes on to MLX discovery.
    if (!QFileInfo(folder).isDir())
        co_return;
    QPointer self(this);
    // Only the folder path goes to the worker; candidate filtering against members happens after
    // the await.
    auto search = Worker::run([folder] { return AdapterFolders::scanCandidates(folder); });
    const QList<Candidate> candidates = co_await search;
    if (!self)
        co_return;
    // Taken once: two folders of one name in a pass both reach the step.
    QSet<QString> recorded;
    for (const InstallRecord &record : std::as_const(m_records))
        recorded.insert(record.modelName);
    for (const Candidate &candidate : candidates) {
        // Three reasons to skip: a name already recorded, a folder that only describes an adapter,
        // and a folder without a Modelfile.
        if (recorded.contains(candidate.modelName) || candidate.kind == AdapterFolders::manifestOnlyKind
            || !AdapterFolders::hasModelfile(candidate.dir))
            continue;
        auto step = runOllamaCreate(candidate.modelName, candidate.dir, candidate);
        // Awaited one after another, so this loop never runs two creates at once.
        co_await step;
        if (!self)
            co_return;
    }
}

QCoro::Task<> AdapterInstallerService::discoverMacAdapters()
{
    const QString folder = AdapterFolders::macFolder();
    QPointer self(this);
    // A copy of the recorded paths goes to the worker, so the worker never reads m_macRecords.
    QSet<QString> known;
    for (const MacAdapterRecord &record : std::as_const(m_macRecords))
        known.insert(record.adapterPath);
    auto search = Worker::run([folder, known] { return AdapterFolders::scanMacAdapters(folder, known); });
    const QList<AdapterFolders::MacAdapter> found = co_await search;
    if (!self)
        co_return;
    QList<MacAdapterRecord> added;
    // All adapters found in one pass share one discovery time.
    const QDateTime discoveredAt = now();
    for (const AdapterFolders::MacAdapter &adapter : found) {
        // A pass that overlapped this one may have recorded it meanwhile.
        const bool recordedMeanwhile =
            std::any_of(m_macRecords.cbegin(), m_macRecords.cend(),
                        [&adapter](const MacAdapterRecord &record) { return record.adapterPath == adapter.path; });
        if (recordedMeanwhile)
            continue;
        added.append({adapter.modelName, adapter.trainingDate, adapter.sampleCount, adapter.baseModel, adapter.path,
                      discoveredAt});
    }
    if (added.isEmpty())
        co_return;
    // The records are re-sorted and published, then saved, and only then are observers told.
    m_macRecords += added;
    AdapterRecords::sortByTrainingDate(m_macRecords);
    emit discoveredMacAdaptersChanged();
    saveMacRecords();
    for (const MacAdapterRecord &record : std::as_const(added)) {
        // Rechecked before each call, since an earlier callback may have destroyed the service or
        // cleared the observer.
        if (!self || !m_onNewMac)
            co_return;
        m_onNewMac(record);
    }
}

QCoro::Task<AdapterInstallerService::InstallOutcome>
AdapterInstallerService::installFrom(QString stagingDir, QString modelName, QString child,
                                     std::optional<QString> trainingDate, std::optional<qint64> sampleCount,
                                     std::optional<QString> trainer)
{
    Q_UNUSED(child)
    const Candidate candidate{modelName,  stagingDir, QStringLiteral("lora-gguf"), trainingDate, sampleCount,
                              trainer.value_or(QStringLiteral("manifest"))};
    // Goes straight to the shared step, so a lane that is off or a name already recorded does not
    // stop it.
    auto step = runOllamaCreate(modelName, stagingDir, candidate);
    co_return co_await step;
}

QCoro::Task<AdapterInstallerService::InstallOutcome>
AdapterInstallerService::runOllamaCreate(QString modelName, QString dir, Candidate candidate)
{
    // The name becomes one argument of the tool: one that reads as an option
    // or holds separators never gets that far.
    if (!ModelInstallerService::isAcceptableModelID(modelName)) {
        // The message names the folder, not the refused name.
        setLastError(QStringLiteral("refused model name in ") + dir);
        co_return InstallOutcome::failed;
    }
    // Returned before stepStarted, so a skipped step leaves m_activeSteps and inFlight untouched.
    if (m_creating.contains(modelName))
        co_return InstallOutcome::skippedWhileCreating;

    QPointer self(this);
    // From here on, every return while the service lives goes through end, which undoes this
    // insert and the step count.
    m_creating.insert(modelName);
    stepStarted();
    // Captures self weakly, so calling end after the service is destroyed only passes the outcome
    // through.
    const auto end = [self, modelName](InstallOutcome outcome) {
        if (self) {
            self->m_creating.remove(modelName);
            self->stepEnded();
        }
        return outcome;
    };

    const QStringList candidates = toolCandidates();
    const QString tool = OllamaTool::find(candidates);
    // An empty path means no candidate place held the tool; the message lists every place tried.
    if (tool.isEmpty()) {
        setLastError(QStringLiteral("ollama binary not found at ") + OllamaToolRun::places(candidates));
        co_return end(InstallOutcome::failed);
    }

    auto check = ollamaModelExists(modelName, tool);
    const bool exists = co_await check;
    if (!self)
        co_return InstallOutcome::failed;
    // The model is already in Ollama: it is recorded and reported without a create or a catalog
    // refresh.
    if (exists) {
        const InstallRecord record = recordFor(modelName, dir, candidate);
        appendRecord(record);
        reportInstall(record);
        co_return end(InstallOutcome::alreadyInOllama);
    }

    // The Modelfile is named by a relative path, so it is found only if the run options built from
    // dir start the tool in the adapter folder.
    auto create = Process::run(tool, {QStringLiteral("create"), modelName, QStringLiteral("-f"), QStringLiteral("Modelfile")},
                               OllamaToolRun::options(m_createDeadline, dir));
    const Process::Result result = co_await create;
    if (!self)
        co_return InstallOutcome::failed;
    if (result.failedToStart) {
        setLastError(QStringLiteral("ollama create launch failed: ") + result.errorText);
        co_return end(InstallOutcome::failed);
    }
    if (result.outcome == Outcome::TimedOut) {
        setLastError(QStringLiteral("ollama create ") + modelName + QStringLiteral(": timed out after 5min"));
        co_return end(InstallOutcome::failed);
    }
    // The tool started and finished in time but did not succeed; its standard error becomes the
    // message.
    if (!result.succeeded()) {
        setLastError(createFailureText(modelName, result.standardError, result.exitCode));
        co_return end(InstallOutcome::failed);
    }

    // On success the record is saved and lastError is cleared before the catalog refresh.
    const InstallRecord record = recordFor(modelName, dir, candidate);
    appendRecord(record);
    setLastError(QString());
    // The new model is in the catalog before anyone is told of it.
    if (QPointer catalog = m_ollamaCatalog) {
        auto refresh = catalog->refresh();
        co_await refresh;
        if (!self)
            co_return InstallOutcome::created;
    }
    reportInstall(record);
    co_return end(InstallOutcome::created);
}

QCoro::Task<bool> AdapterInstallerService::ollamaModelExists(QString modelName, QString tool)
{
    // A listing that cannot be had (no start, a crash, past the deadline)
    // says nothing, and the create goes ahead.
    auto list = Process::run(tool, {QStringLiteral("list")}, OllamaToolRun::options(m_listDeadline));
    const Process::Result result = co_await list;
    // Any outcome other than Finished reads as "not present". A listing that finished is read
    // whatever its exit code.
    if (result.outcome != Outcome::Finished)
        co_return false;
    // Output that is not valid UTF-8 also reads as "not present".
    const std::optional<QString> listing = Utf8::strictlyDecoded(result.standardOutput);
    co_return listing && listingShows(*listing, modelName);
}

QString AdapterInstallerService::createFailureText(const QString &modelName, const QByteArray &standardError,
                                                   int exitCode) const
{
    // The exit code is used only when standard error is not valid UTF-8. For example, bad bytes
    // with exit 1 give "ollama create foo failed: exit 1". Valid but empty standard error gives
    // "failed: " with nothing after it.
    const QString text =
        Utf8::strictlyDecoded(standardError).value_or(QStringLiteral("exit ") + QString::number(exitCode));
    // Cut at 200 user-perceived characters, so a character made of several code points is never
    // split.
    return QStringLiteral("ollama create ") + modelName + QStringLiteral(" failed: ")
           + Graphemes::left(text, keptErrorCharacters);
}

InstallRecord AdapterInstallerService::recordFor(const QString &modelName, const QString &dir,
                                                 const Candidate &candidate) const
{
    // Stamped with the service clock at the moment the record is made.
    return {modelName, now(), dir, candidate.trainingDate, candidate.sampleCount, candidate.trainer};
}

void AdapterInstallerService::reportInstall(const InstallRecord &record)
{
    if (m_onNewOllama)
        m_onNewOllama(record);
}

std::optional<AdapterInstallerService::ChildInstall> AdapterInstallerService::installedForChild(const QString &child) const
{
    // For example, child "Rodo" gives the prefix "dazerorrodo-". The record "DazerorRodo-v3" then
    // yields version "v3", taken from the name's own letter case.
    const QString prefix = QStringLiteral("dazeror") + child.toLower() + QLatin1Char('-');
    std::optional<ChildInstall> newest;
    for (const InstallRecord &record : m_records) {
        if (!record.modelName.toLower().startsWith(prefix))
            continue;
        const QString version = record.modelName.mid(prefix.size());
        // A strict less keeps the earlier record when two versions are equal.
        if (!newest || Dazeror::TextOrder::less(newest->version, version))
            newest = ChildInstall{version, record.modelName};
    }
    return newest;
}

void AdapterInstallerService::appendRecord(const InstallRecord &record)
{
    // Listeners see the new count and latest install before the file is written; a failed save
    // only sets lastError.
    m_records.append(record);
    emit recordsChanged();
    emit installedCountChanged();
    setLatestInstall(record);
    saveRecords();
}

void AdapterInstallerService::loadRecords()
{
    const std::optional<QJsonArray> array = m_installFile.read();
    const std::optional<QList<InstallRecord>> decoded =
        array ? AdapterRecords::installRecords(*array) : std::nullopt;
    // Only a file that was read but did not decode is marked; a file that could not be read is
    // left alone.
    if (array && !decoded)
        m_installFile.markUnusable();
    // Either way the in-memory list starts empty when nothing usable was read.
    m_records = decoded.value_or(QList<InstallRecord>());
    emit recordsChanged();
    emit installedCountChanged();
    // A file that cannot be used leaves the latest install as it was.
    if (decoded)
        setLatestInstall(m_records.isEmpty() ? std::nullopt : std::optional(m_records.constLast()));
}

void AdapterInstallerService::loadMacRecords()
{
    const std::optional<QJsonArray> array = m_macFile.read();
    // Same rule as the install records: a file that reads but does not decode is marked, and the
    // list starts empty.
    const std::optional<QList<MacAdapterRecord>> decoded = array ? AdapterRecords::macRecords(*array) : std::nullopt;
    if (array && !decoded)
        m_macFile.markUnusable();
    m_macRecords = decoded.value_or(QList<MacAdapterRecord>());
    emit discoveredMacAdaptersChanged();
}

void AdapterInstallerService::saveRecords()
{
    QString error;
    // A failed save keeps the records in memory and reports through lastError.
    if (!m_installFile.save(Json::arrayOf(m_records), &error))
        setLastError(QStringLiteral("save ") + installRecordsFileName + QStringLiteral(": ") + error);
}

void AdapterInstallerService::saveMacRecords()
{
    QString error;
    if (!m_macFile.save(Json::arrayOf(m_macRecords), &error))
        setLastError(QStringLiteral("save ") + macRecordsFileName + QStringLiteral(": ") + error);
}

QStringList AdapterInstallerService::toolCandidates() const
{
    return m_toolCandidates.value_or(OllamaTool::candidates());
}

QDateTime AdapterInstallerService::now() const
{
    // UTC when no clock was set.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void AdapterInstallerService::setLastError(const QString &error)
{
    // Null and empty strings count as different. For example, clearing to QString() after an
    // empty-text error still emits.
    if (m_lastError == error && m_lastError.isNull() == error.isNull())
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void AdapterInstallerService::setLastScanAt(const QDateTime &at)
{
    // Emits on every pass, even when the time is unchanged.
    m_lastScanAt = at;
    emit lastScanAtChanged();
}

void AdapterInstallerService::setLatestInstall(const std::optional<InstallRecord> &record)
{
    if (m_latestInstall == record)
        return;
    m_latestInstall = record;
    emit latestInstallChanged();
}

void AdapterInstallerService::stepStarted()
{
    // Emits only when the count goes from 0 to 1, so overlapping steps give one change.
    if (++m_activeSteps == 1)
        emit inFlightChanged();
}

void AdapterInstallerService::stepEnded()
{
    // Emits only when the last running step ends.
    if (--m_activeSteps == 0)
        emit inFlightChanged();
}
