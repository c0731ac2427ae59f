/*
 * Runs `ollama pull` installs keyed by model id. install checks the id, the free disk and the tool
 * before it launches an OllamaPullProcess. m_running holds at most one pull per id, and
 * m_installations holds one InstallProgress record per id, advanced by each output line and closed
 * by finishPull when the pull ends. Changes go out through installationsChanged, lastErrorChanged
 * and ollamaAvailableChanged. The constructor starts an HTTP probe of the Ollama endpoint, and a
 * generation counter lets only the newest probe set availability.
 */
#include "ModelInstallerService.h"

#include "InstallOutputParser.h"
#include "OllamaPullProcess.h"
#include "OllamaTool.h"

#include "Platform/Diagnostics.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"
#include "Platform/Network.h"

#include <QDir>
#include <QPointer>
#include <QStorageInfo>

using namespace std::chrono_literals;

namespace {

const QString logTag = QStringLiteral("Installer");
// A gigabyte here is 1024^3 bytes.
constexpr double bytesPerGB = 1024.0 * 1024.0 * 1024.0;
// Example: a 10 GB estimate needs 13 GB free.
constexpr double diskHeadroom = 1.3;
constexpr auto probeDeadline = 3s;

std::optional<qint64> homeVolumeFreeBytes()
{
    const QStorageInfo volume(QDir::homePath());
    // An invalid or not-ready home volume reports nothing, which diskAvailableGB then treats as 0
    // GB.
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    return volume.bytesAvailable();
}

} // namespace

ModelInstallerService::ModelInstallerService(QObject *parent)
    : QObject(parent), m_freeDisk(homeVolumeFreeBytes)
{
    startProbe();
}

ModelInstallerService::~ModelInstallerService()
{
    // Each pull's destructor stops its child; nothing may report back by then.
    for (OllamaPullProcess *pull : std::as_const(m_running))
        pull->disconnect(this);
}

std::optional<InstallProgress> ModelInstallerService::installation(const QString &modelID) const
{
    const auto found = m_installations.constFind(modelID);
    if (found == m_installations.cend())
        return std::nullopt;
    return *found;
}

QVariantMap ModelInstallerService::installationsForScreens() const
{
    QVariantMap map;
    for (auto it = m_installations.cbegin(); it != m_installations.cend(); ++it)
        map.insert(it.key(), QVariant::fromValue(it.value()));
    return map;
}

bool ModelInstallerService::isAcceptableModelID(const QString &modelID)
{
    // Rejects empty ids, ids that start with '-', and any whitespace or control character.
    // Examples: "-rf" fails, "llama3 --insecure" fails for the space, "llama3:8b" passes.
    if (modelID.isEmpty() || modelID.startsWith(QLatin1Char('-')))
        return false;
    return std::none_of(modelID.cbegin(), modelID.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

QStringList ModelInstallerService::toolCandidates() const
{
    // m_toolCandidates, when set, replaces the default search list.
    return m_toolCandidates.value_or(OllamaTool::candidates());
}

bool ModelInstallerService::hasTool() const
{
    return !OllamaTool::find(toolCandidates()).isEmpty();
}

double ModelInstallerService::diskAvailableGB() const
{
    // No provider, an unknown amount, zero or a negative amount all count as 0 GB, so any positive
    // estimate then fails the disk check.
    const std::optional<qint64> bytes = m_freeDisk ? m_freeDisk() : std::nullopt;
    if (!bytes || *bytes <= 0)
        return 0;
    return double(*bytes) / bytesPerGB;
}

QCoro::Task<std::optional<ModelInstallerError>> ModelInstallerService::install(QString modelID,
                                                                             double estimatedSizeGB)
{
    // The id becomes one argument of the tool; one that looks like an option
    // or holds separators must never get that far.
    if (!isAcceptableModelID(modelID)) {
        // Even a rejected id gets a failed record under that exact id, so the screens can show
        // why.
        recordPreflightFailure(modelID, invalidModelNameMessage);
        co_return ModelInstallerError::installFailed(invalidModelNameMessage);
    }
    const double neededGB = estimatedSizeGB * diskHeadroom;
    const double availableGB = diskAvailableGB();
    // Written so that an estimate that is not a number fails too.
    if (!(neededGB <= availableGB))
        co_return ModelInstallerError::insufficientDisk(neededGB, availableGB);
    const QStringList candidates = toolCandidates();
    const QString tool = OllamaTool::find(candidates);
    if (tool.isEmpty())
        co_return ModelInstallerError::ollamaBinaryNotFound(OllamaTool::notFoundText(candidates));
    // A second request for an id that is already pulling launches nothing and reports no error.
    if (m_running.contains(modelID))
        co_return std::nullopt;

    // The record must exist before launch, because handleOutputLine drops lines for ids without a
    // record. It also replaces any earlier record for this id.
    store({modelID, InstallState::probing(), {QStringLiteral("launching ollama pull ") + modelID},
           QDateTime::currentDateTimeUtc()});
    auto *pull = new OllamaPullProcess(tool, modelID, this);
    m_running.insert(modelID, pull);
    connect(pull, &OllamaPullProcess::outputChunk, this,
            [this, modelID](const QByteArray &chunk) { handleOutputChunk(modelID, chunk); });
    connect(pull, &OllamaPullProcess::ended, this,
            [this, pull](const InstallState &finalState) { finishPull(pull, finalState); });

    QPointer self(this);
    // launch gives an error text on failure and nothing once the process has started.
    const std::optional<QString> launchError = co_await pull->launch();
    // On success the pull keeps running, and its ended signal later reaches finishPull.
    if (!self || !launchError)
        co_return std::nullopt;

    Diagnostics::log(logTag, QStringLiteral("could not start %1: %2").arg(tool, *launchError));
    // The map entry is removed only when it still refers to this pull.
    if (m_running.value(modelID) == pull)
        m_running.remove(modelID);
    pull->deleteLater();
    // This records the failure on the existing record. That is why ModelBrowserRows::install adds
    // no pre-flight record for InstallFailed.
    setState(modelID, InstallState::failed(*launchError));
    co_return ModelInstallerError::installFailed(*launchError);
}

// A task that nobody awaits runs to its end on its own; QCoro::connect and
// then() on a temporary task would outlive the task object they refer to.
void ModelInstallerService::startInstall(const QString &modelID, double estimatedSizeGB)
{
    install(modelID, estimatedSizeGB);
}

QCoro::Task<> ModelInstallerService::probeOllamaAvailable()
{
    // Each probe takes a fresh generation before awaiting, so any later call makes this one stale.
    const quint64 generation = ++m_probeGeneration;
    // Resolving an absolute path replaces whatever path the endpoint has with /api/tags.
    const QUrl url = Endpoints::url(Endpoints::ollamaMac).resolved(QUrl(QStringLiteral("/api/tags")));
    bool answered = false;
    if (url.isValid() && !url.host().isEmpty()) {
        QPointer self(this);
        // A named local: GCC 12 destroys a braced temporary in a co_await
        // expression twice.
        Net::Options options;
        options.deadline = probeDeadline;
        const Net::Response response = co_await Net::get(Net::sharedManager(), url, options);
        if (!self)
            co_return;
        // A response that is not ok, including one cut off by the three-second deadline, counts as
        // unavailable. An invalid URL or one without a host also leaves the answer false.
        answered = response.ok();
    }
    // A slower, older probe must not overwrite what a newer one found.
    if (generation == m_probeGeneration)
        setOllamaAvailable(answered);
}

void ModelInstallerService::startProbe()
{
    probeOllamaAvailable();
}

void ModelInstallerService::cancel(const QString &modelID)
{
    // An id with no running pull is ignored.
    if (OllamaPullProcess *pull = m_running.value(modelID))
        pull->terminate();
}

void ModelInstallerService::recordPreflightFailure(const QString &modelID, const QString &message)
{
    // Replaces any earlier record for the id, then sets lastError.
    store({modelID, InstallState::failed(message), {QStringLiteral("pre-flight: ") + message},
           QDateTime::currentDateTimeUtc()});
    setLastError(message);
}

void ModelInstallerService::handleOutputChunk(const QString &modelID, const QByteArray &chunk)
{
    // One chunk may carry several lines, and each is handled in order.
    for (const QString &line : InstallOutputParser::linesOfChunk(chunk))
        handleOutputLine(modelID, line);
}

void ModelInstallerService::handleOutputLine(const QString &modelID, const QString &line)
{
    // Output for an id without a record is dropped.
    const auto found = m_installations.find(modelID);
    if (found == m_installations.end())
        return;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    found->appendLog(trimmed);
    // The new state is derived from the previous state together with the trimmed line.
    found->state = InstallOutputParser::stateAfterLine(found->state, trimmed);
    // Published on every line, so a new log line shows even when the state stays.
    emit installationsChanged();
}

void ModelInstallerService::finishPull(OllamaPullProcess *pull, const InstallState &finalState)
{
    // The pull is still alive when this runs from its own ended signal, which is why it is deleted
    // later rather than at once.
    const QString modelID = pull->modelID();
    if (m_running.value(modelID) == pull)
        m_running.remove(modelID);
    pull->deleteLater();
    // Long ids are cut to 80 graphemes in the log.
    Diagnostics::log(logTag, QStringLiteral("pull of %1 ended: %2")
                                 .arg(Graphemes::truncated(modelID, 80), finalState.toString()));
    setState(modelID, finalState);
    // Only a failed end updates lastError; a success leaves the previous error text in place.
    if (finalState.kind() == InstallState::Kind::Failed)
        setLastError(finalState.message());
}

void ModelInstallerService::store(const InstallProgress &record)
{
    m_installations.insert(record.id, record);
    emit installationsChanged();
}

void ModelInstallerService::setState(const QString &modelID, const InstallState &state)
{
    // A model without a record keeps having none.
    const auto found = m_installations.find(modelID);
    if (found == m_installations.end())
        return;
    found->state = state;
    emit installationsChanged();
}

void ModelInstallerService::setLastError(const QString &message)
{
    // Unlike the catalog's setters, this emits only when the text actually changes.
    const bool changed = message != m_lastError;
    m_lastError = message;
    if (changed)
        emit lastErrorChanged();
}

void ModelInstallerService::setOllamaAvailable(bool available)
{
    if (available == m_ollamaAvailable)
        return;
    m_ollamaAvailable = available;
    emit ollamaAvailableChanged();
}
