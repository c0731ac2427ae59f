/*
 * Keeps this machine's copy of an agent's trained model as new as the training host's, using the
 * Ollama command-line tool for the copy. A run asks the primary training host's "/api/tags" for
 * the model's modification time, then asks the fallback host only if that gave none, then asks
 * this machine's Ollama. Only when this machine's time is missing or older does it run `ollama
 * pull`, and it tries the fallback target only when the first pull log reads as unreachable. Every
 * await is followed by an alive check, because the destructor can run while a run is suspended.
 * Setters emit their signals only when a value really changes.
 */
#include "BrainPullService.h"

#include "RelativeTimePhrase.h"

#include "Core/AgentId.h"
#include "Core/NotificationNames.h"
#include "Models/OllamaTagsResponse.h"
#include "Models/OllamaTool.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Port that pullTarget adds when an Ollama address names none.
constexpr quint16 ollamaPort = 11434;
// A terminated pull that is still running this long afterwards is killed.
constexpr auto terminateGrace = 5s;
// Timers count milliseconds in an int; longer sleeps are taken in pieces.
constexpr std::chrono::milliseconds longestSleep = 24h;
// Ten years: far beyond any interval a screen asks for, and safe to count in milliseconds.
constexpr quint64 longestIntervalSeconds = 10ull * 365 * 24 * 3600;

const QString unreachableStatus = QStringLiteral("Zode1 unreachable — Tailscale up?");

// Bytes that are not valid UTF-8 count as no text at all.
QString strictUtf8(const QByteArray &bytes)
{
    return Utf8::decoded(bytes).value_or(QString());
}

// Returns the first line that has any character, so a log of "\nerror: x\n" gives "error: x"; a
// line of only spaces counts as non-empty, and an empty log gives a null string, which pullLatest
// turns into "unknown error".
QString firstNonEmptyLine(const QString &log)
{
    const QStringList lines = log.split(QLatin1Char('\n'));
    const auto found = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) { return !line.isEmpty(); });
    return found == lines.cend() ? QString() : *found;
}

QUrl trainingHostAddress()
{
    return Endpoints::url(Endpoints::trainingHost);
}

QUrl trainingHostFallbackAddress()
{
    return Endpoints::url(Endpoints::trainingHostFallback);
}

} // namespace

BrainPullService::BrainPullService(QObject *parent)
    : QObject(parent)
{
}

// The flag and the two cancels are what suspended runs and the auto-pull loop check after each
// await.
BrainPullService::~BrainPullService()
{
    // Runs still suspended see the service gone and touch nothing; their
    // network questions stop and a running pull is terminated.
    m_closing = true;
    if (m_autoPull)
        m_autoPull->cancel();
    m_lifetime.cancel();
}

QDateTime BrainPullService::effectiveTrainedAt() const
{
    if (!m_macModifiedAt.isValid())
        return m_zode1ModifiedAt;
    if (!m_zode1ModifiedAt.isValid())
        return m_macModifiedAt;
    // The >= makes a tie report the training host's time.
    return m_zode1ModifiedAt >= m_macModifiedAt ? m_zode1ModifiedAt : m_macModifiedAt;
}

QString BrainPullService::modelTag(const QString &agentID)
{
    return QStringLiteral("o-") + agentID + QStringLiteral(":latest");
}

QString BrainPullService::pullTarget(const QUrl &ollamaAddress)
{
    QString host = ollamaAddress.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(ollamaAddress.port(ollamaPort));
}

bool BrainPullService::isUnreachableLog(const QString &log)
{
    // Case-insensitive substring tests, so any log line containing "dial" counts as unreachable.
    const QString lowered = log.toLower();
    return lowered.contains(QLatin1String("connection refused")) || lowered.contains(QLatin1String("no such host"))
           || lowered.contains(QLatin1String("dial"));
}

void BrainPullService::startAutoPull(const QString &agentID, quint64 intervalSeconds)
{
    // Cancels the earlier loop's token first, so two loops never pull for the same service at
    // once.
    stopAutoPull();
    // At least a second, so a run that ends at once cannot spin the loop.
    const auto interval = std::chrono::seconds(std::clamp<quint64>(intervalSeconds, 1, longestIntervalSeconds));
    const CancelToken token;
    m_autoPull = token;
    // The task is not awaited. The loop runs on its own and stops when the token kept in
    // m_autoPull is cancelled.
    autoPullLoop(QPointer<BrainPullService>(this), agentID, interval, token);
}

void BrainPullService::stopAutoPull()
{
    if (m_autoPull)
        m_autoPull->cancel();
    m_autoPull.reset();
}

void BrainPullService::requestPull(const QString &agentID)
{
    pullLatest(agentID);
}

QCoro::Task<> BrainPullService::autoPullLoop(QPointer<BrainPullService> service, QString agentID,
                                             std::chrono::seconds interval, CancelToken token)
{
    // The loop is static and holds only a QPointer, so it rechecks that the service still exists
    // before each run.
    while (service && !service->m_closing && !token.isCancelled()) {
        auto run = service->pullLatest(agentID);
        co_await run;
        std::chrono::milliseconds remaining = interval;
        // A two-day interval is slept as two 24-hour pieces. A false result from cancellableSleep
        // means the token was cancelled, and the loop ends without another run.
        while (remaining > 0ms) {
            const std::chrono::milliseconds piece = std::min(remaining, longestSleep);
            auto sleep = cancellableSleep(piece, token);
            if (!co_await sleep)
                co_return;
            remaining -= piece;
        }
    }
}

QCoro::Task<> BrainPullService::pullLatest(QString agentID)
{
    // A run already in progress, whether from requestPull or the loop, makes this call return with
    // nothing changed.
    if (m_isPulling)
        co_return;
    // The id becomes part of a process argument; anything else must stop here.
    if (!AgentId::isSafe(agentID)) {
        setLastError(AgentId::invalidMessage);
        setStatus(QStringLiteral("Pull failed · ") + AgentId::invalidMessage);
        co_return;
    }
    // The guard, lifetime token and time limit are copied before the first await. After that, each
    // resumption touches members only once alive() has confirmed the service is still there.
    const QPointer<BrainPullService> guard(this);
    const auto alive = [&guard] { return guard && !guard->m_closing; };
    const CancelToken lifetime = m_lifetime;
    const std::chrono::milliseconds limit = m_pullTimeLimit;

    setPulling(true);
    setStatus(QStringLiteral("Checking Zode1…"));
    setLastError(QString());
    const QString tag = modelTag(agentID);

    auto askPrimary = fetchModifiedAt(trainingHostAddress(), tag, lifetime);
    std::optional<QDateTime> zode1 = co_await askPrimary;
    if (!alive())
        co_return;
    // The fallback is asked whenever the primary gives no time, which includes the model not being
    // listed there as well as the host not answering.
    if (!zode1) {
        auto askFallback = fetchModifiedAt(trainingHostFallbackAddress(), tag, lifetime);
        zode1 = co_await askFallback;
        if (!alive())
            co_return;
    }
    setZode1ModifiedAt(zode1);
    if (!zode1) {
        setStatus(unreachableStatus);
        setLastError(QStringLiteral("Could not reach Zode1 Ollama on %1 or %2")
                         .arg(trainingHostAddress().host(), trainingHostFallbackAddress().host()));
        setPulling(false);
        co_return;
    }

    auto askHere = fetchModifiedAt(Endpoints::url(Endpoints::ollamaMac), tag, lifetime);
    const std::optional<QDateTime> here = co_await askHere;
    if (!alive())
        co_return;
    setMacModifiedAt(here);
    // Equal times count as up to date. A model missing on this machine (no time) always leads to a
    // pull.
    if (here && *here >= *zode1) {
        setStatus(QStringLiteral("This machine up to date · trained ") + relative(*here));
        setLastPullAt(now());
        setPulling(false);
        co_return;
    }

    setStatus(newerStatus());
    auto pull = pullFromZode1(tag, limit, lifetime);
    const PullOutcome outcome = co_await pull;
    if (!alive())
        co_return;
    if (outcome.succeeded) {
        setStatus(QStringLiteral("Pulled ") + tag + QStringLiteral(" from Zode1 · ready"));
        setLastPullAt(now());
        // Asks this machine again so that macModifiedAt shows the pulled copy's time before
        // listeners are notified.
        auto askAgain = fetchModifiedAt(Endpoints::url(Endpoints::ollamaMac), tag, lifetime);
        const std::optional<QDateTime> pulled = co_await askAgain;
        if (!alive())
            co_return;
        setMacModifiedAt(pulled);
        NotificationCenter::shared().post(NotificationNames::dazerorTrainedAdapterUpdated,
                                          {{QStringLiteral("agentID"), agentID}});
    } else {
        // The status gets only the first line of the log, while lastError keeps the whole log.
        const QString firstLine = firstNonEmptyLine(outcome.log);
        setStatus(QStringLiteral("Pull failed · ") + (firstLine.isEmpty() ? QStringLiteral("unknown error") : firstLine));
        setLastError(QStringLiteral("ollama pull ") + tag + QStringLiteral(": ") + outcome.log);
    }
    setPulling(false);
}

QCoro::Task<std::optional<QDateTime>> BrainPullService::fetchModifiedAt(QUrl host, QString model, CancelToken cancel)
{
    const QUrl address(host.toString(QUrl::StripTrailingSlash) + QStringLiteral("/api/tags"));
    if (!address.isValid() || address.host().isEmpty())
        co_return std::nullopt;
    Net::Options options;
    options.deadline = tagsDeadline;
    options.cancel = cancel;
    auto request = Net::get(Net::sharedManager(), address, options);
    const Net::Response response = co_await request;
    // A timeout, a cancellation, a non-200 reply, an undecodable body and an absent model all give
    // nullopt, so callers cannot tell "unreachable" from "not listed".
    if (!response.finished() || response.status != 200)
        co_return std::nullopt;
    const auto tags = OllamaTagsResponse::decode(response.body);
    if (!tags)
        co_return std::nullopt;
    const auto listed = std::find_if(tags->models.cbegin(), tags->models.cend(),
                                     [&model](const OllamaTagsResponse::Model &entry) { return entry.name == model; });
    if (listed == tags->models.cend())
        co_return std::nullopt;
    co_return listed->modifiedAt;
}

QCoro::Task<BrainPullService::PullOutcome> BrainPullService::pullFromZode1(QString modelName,
                                                                           std::chrono::milliseconds limit,
                                                                           CancelToken cancel)
{
    const QStringList targets = {pullTarget(trainingHostAddress()), pullTarget(trainingHostFallbackAddress())};
    for (const QString &target : targets) {
        auto run = runOllamaPull(target + QLatin1Char('/') + modelName, limit, cancel);
        const PullOutcome outcome = co_await run;
        // A failure that does not look like unreachability is returned as it is, so the fallback
        // is tried only when the target could not be contacted. If both targets fail that way, the
        // fixed message replaces their logs.
        if (outcome.succeeded || !isUnreachableLog(outcome.log) || cancel.isCancelled())
            co_return outcome;
    }
    co_return PullOutcome{false, QStringLiteral("Both Zode1 endpoints unreachable")};
}

QCoro::Task<BrainPullService::PullOutcome> BrainPullService::runOllamaPull(QString target,
                                                                           std::chrono::milliseconds limit,
                                                                           CancelToken cancel)
{
    const QString tool = OllamaTool::find();
    if (tool.isEmpty())
        co_return PullOutcome{false, OllamaTool::notFoundText()};

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QDir::homePath());
    process.setProcessEnvironment(environment);
    process.setProgram(tool);
    process.setArguments({QStringLiteral("pull"), target});
    process.start();
    // A failed start ends the Starting state as surely as a good one does.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    // A start failure is reported with QProcess's error text and no log.
    if (process.error() == QProcess::FailedToStart)
        co_return PullOutcome{false, QStringLiteral("process.run failed: ") + process.errorString()};
    // Closes the child's stdin so that any read from it gets end of input instead of waiting.
    process.closeWriteChannel();

    // QProcess reads both pipes as data arrives, so a chatty child never
    // stalls on a full pipe while we wait for it.
    bool timedOut = false;
    // Shared by the deadline and cancellation paths: a polite terminate, then a kill after a
    // five-second grace. The kill timer uses the process as its context, so it is dropped when the
    // process object goes.
    const auto stop = [&process] {
        process.terminate();
        QTimer::singleShot(terminateGrace, &process, [&process] { process.kill(); });
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline marks the run as timed out, so the outcome below carries the fixed timeout text
    // and no log.
    QObject::connect(&deadline, &QTimer::timeout, &process, [&] {
        timedOut = true;
        stop();
    });
    deadline.start(limit);
    // Using the process as context ties this callback's lifetime to the process object.
    cancel.onCancel(&process, stop);
    // A child that has already exited by this point has no finished signal left to wait for, so
    // the await is skipped.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::finished);
    deadline.stop();

    if (timedOut)
        co_return PullOutcome{false, QStringLiteral("timed out after 15 min")};
    // Standard output comes first, then standard error, joined by a newline and trimmed. A stream
    // that is not valid UTF-8 adds nothing.
    const QString log = (strictUtf8(process.readAllStandardOutput()) + QLatin1Char('\n')
                         + strictUtf8(process.readAllStandardError()))
                            .trimmed();
    // A crash or a non-zero exit code both count as failure.
    const bool succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    co_return PullOutcome{succeeded, log};
}

QDateTime BrainPullService::now() const
{
    // The clock injected by tests if one is set, otherwise the current UTC time.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString BrainPullService::relative(const QDateTime &instant) const
{
    return RelativeTimePhrase::text(instant, now());
}

QString BrainPullService::newerStatus() const
{
    // Gives, for example, "Zode1 newer · <phrase> (not on this machine yet) — pulling…" when this
    // machine has no copy.
    const QString here = m_macModifiedAt.isValid()
                             ? QStringLiteral("(this machine was ") + relative(m_macModifiedAt) + QLatin1Char(')')
                             : QStringLiteral("(not on this machine yet)");
    return QStringLiteral("Zode1 newer · ") + relative(m_zode1ModifiedAt) + QLatin1Char(' ') + here
           + QStringLiteral(" — pulling…");
}

void BrainPullService::setPulling(bool pulling)
{
    if (m_isPulling == pulling)
        return;
    m_isPulling = pulling;
    emit isPullingChanged();
}

void BrainPullService::setStatus(const QString &status)
{
    // QString's == treats null and empty strings as equal. The extra nullness test makes a switch
    // between them still emit.
    if (m_status == status && m_status.isNull() == status.isNull())
        return;
    m_status = status;
    emit statusChanged();
}

void BrainPullService::setLastPullAt(const QDateTime &at)
{
    if (m_lastPullAt == at)
        return;
    m_lastPullAt = at;
    emit lastPullAtChanged();
}

void BrainPullService::setLastError(const QString &error)
{
    if (m_lastError == error && m_lastError.isNull() == error.isNull())
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void BrainPullService::setMacModifiedAt(const std::optional<QDateTime> &at)
{
    // An absent time is stored as an invalid QDateTime. effectiveTrainedAt is compared before and
    // after the change, so its signal fires only when the combined value moves.
    const QDateTime value = at.value_or(QDateTime());
    if (m_macModifiedAt == value)
        return;
    const QDateTime effective = effectiveTrainedAt();
    m_macModifiedAt = value;
    emit macModifiedAtChanged();
    if (effectiveTrainedAt() != effective)
        emit effectiveTrainedAtChanged();
}

void BrainPullService::setZode1ModifiedAt(const std::optional<QDateTime> &at)
{
    const QDateTime value = at.value_or(QDateTime());
    if (m_zode1ModifiedAt == value)
        return;
    const QDateTime effective = effectiveTrainedAt();
    m_zode1ModifiedAt = value;
    emit zode1ModifiedAtChanged();
    if (effectiveTrainedAt() != effective)
        emit effectiveTrainedAtChanged();
}
