/*
 * Sends one feedback note with the whole source bundle to an outside session through three private
 * folders and waits for its reply. submitAndAwait writes a JSON request into the inbox on a worker
 * thread. It then polls the outbox for a file named after the request id until that file's size
 * holds still between two polls, the timeout passes or the cancel token fires. The reply is read
 * on a worker thread with a size limit, and both files are moved into processed. While waiting,
 * isPolling, elapsedSeconds and pendingCount are kept current for the views, and every resumption
 * after an await checks a QPointer first.
 */
#include "DazerorApplyService.h"

#include "Core/AppPaths.h"
#include "Platform/BoundedFile.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/Utf8.h"
#include "Platform/UuidText.h"
#include "Platform/Worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using Dazeror::Expected;
using Dazeror::LaneError;

namespace {

// Fixed values written into each request; the suffix also marks which inbox files count as
// pending.
const QString applyAppName = QStringLiteral("RodozizUvezir");
const QString applyBuildScript = QStringLiteral("scripts/build");
const QString applyRequestSuffix = QStringLiteral(".req.json");

// The markers are joined from pieces so that no source file of the studio
// holds them whole: an answer that returns this file must not be cut short.
const QString applyAnswerRules = QStringLiteral(
    "\n\nEmit ONE OR MORE blocks in this exact shape — nothing else:\n\n"
    "===" "FILE: <relative path under sourceRoot>===\n<complete new file contents>\n===" "END===\n\n"
    "Rules:\n- Wholesale file replacement. No diffs.\n- Each file must be complete and compilable.\n"
    "- No code fences, no commentary outside FILE blocks.\n- Don't move types between files.\n"
    "- Trust existing imports; don't add unused ones.");

// Only the exact text "o" picks the alternative route; any other value, including an empty one,
// takes the default wording.
bool isORoute(const QString &routedTo)
{
    return routedTo == QLatin1String("o");
}

// Moves `from` to `to`, replacing what is there.
bool replaceByRename(const QString &from, const QString &to)
{
    // Uses std::rename, which on POSIX replaces an existing destination in one step; the result is
    // true only for a zero return.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// All errors share the service's domain, so callers tell them apart by code, with cancellation as
// -999.
LaneError applyError(int code, const QString &description)
{
    return {DazerorApplyService::errorDomain, code, description};
}

} // namespace

// These field names form the request file's format; createdAt is written as ISO 8601 text.
QJsonObject DazerorApplyService::Request::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("createdAt"), Iso8601::format(createdAt)},
            {QStringLiteral("appName"), appName},
            {QStringLiteral("appPath"), appPath},
            {QStringLiteral("sourceRoot"), sourceRoot},
            {QStringLiteral("projectRoot"), projectRoot},
            {QStringLiteral("feedback"), feedback},
            {QStringLiteral("routedTo"), routedTo},
            {QStringLiteral("markerX"), markerX},
            {QStringLiteral("markerY"), markerY},
            {QStringLiteral("sourceBundle"), sourceBundle},
            {QStringLiteral("buildScript"), buildScript},
            {QStringLiteral("responseFormat"), responseFormat}};
}

// isORoute picks the routing note, and the same answer rules follow either way, so both routes are
// asked for the same block format.
QString DazerorApplyService::responseFormat(const QString &routedTo)
{
    const QString note = isORoute(routedTo)
        ? QStringLiteral("ROUTED TO: O (Claude's Apprentice) — process this via Zode1 Ollama "
                         "(o-sage:latest or qwen3.6:latest). Or if O isn't available, Claude handles it.")
        : QStringLiteral("ROUTED TO: Claude (the zoruviz) — handle directly via Anthropic API session.");
    return note + applyAnswerRules;
}

QString DazerorApplyService::timeoutDescription(const QString &routedTo, double timeoutSeconds)
{
    // Whole seconds, cut rather than rounded, and a non-finite timeout reads as 0: a timeout of
    // 90.7 gives "90s".
    const qint64 seconds = std::isfinite(timeoutSeconds) ? qint64(std::trunc(timeoutSeconds)) : 0;
    return QStringLiteral("%1 didn't respond within %2s. Is a Claude Code session running and checking the "
                          "RodozizUvezir inbox?")
        .arg(isORoute(routedTo) ? QStringLiteral("O") : QStringLiteral("Claude"))
        .arg(seconds);
}

// The base folder is the given root, or the default apply-inbox folder when that is empty, with
// "inbox-dazeror-design" joined on. The three queue folders sit under it.
DazerorApplyService::DazerorApplyService(const QString &inboxRoot, QObject *parent)
    : QObject(parent)
    , m_inboxBase(QDir(inboxRoot.isEmpty() ? AppPaths::dazerorApplyInbox() : inboxRoot)
                      .filePath(QStringLiteral("inbox-dazeror-design")))
{
    // Ticks once a second while running. Each tick adds one to elapsedSeconds, which
    // startElapsedTimer resets.
    m_elapsedTimer.setInterval(1000);
    connect(&m_elapsedTimer, &QTimer::timeout, this, [this] {
        ++m_elapsedSeconds;
        emit elapsedSecondsChanged();
    });
}

QString DazerorApplyService::inboxDir() const
{
    return m_inboxBase + QStringLiteral("/inbox");
}

QString DazerorApplyService::outboxDir() const
{
    return m_inboxBase + QStringLiteral("/outbox");
}

QString DazerorApplyService::processedDir() const
{
    return m_inboxBase + QStringLiteral("/processed");
}

void DazerorApplyService::ensureDirs()
{
    // Until the first submission sets this, refreshPendingCount does not look into the inbox, so
    // pendingCount stays 0.
    m_queueAccessEnabled = true;
    // Requests carry the whole source tree and answers are built and run:
    // only the user's own processes may read or place them.
    FileModes::ensurePrivateDir(m_inboxBase);
    for (const QString &dir : {inboxDir(), outboxDir(), processedDir()})
        FileModes::ensurePrivateDir(dir);
}

void DazerorApplyService::refreshPendingCount()
{
    int count = 0;
    // Hidden and system entries are counted too, but only names ending in the request suffix;
    // timed-out requests moved into processed are outside this folder.
    if (m_queueAccessEnabled && QFileInfo(inboxDir()).isDir()) {
        const QStringList names = QDir(inboxDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        count = int(std::count_if(names.cbegin(), names.cend(),
                                  [](const QString &name) { return name.endsWith(applyRequestSuffix); }));
    }
    if (count == m_pendingCount)
        return;
    m_pendingCount = count;
    emit pendingCountChanged();
}

void DazerorApplyService::startElapsedTimer()
{
    // Stopping first makes the restarted timer begin a full second from now, not part-way through
    // an old tick.
    m_elapsedTimer.stop();
    if (m_elapsedSeconds != 0) {
        m_elapsedSeconds = 0;
        emit elapsedSecondsChanged();
    }
    m_elapsedTimer.start();
}

void DazerorApplyService::setPolling(bool polling)
{
    if (m_isPolling == polling)
        return;
    m_isPolling = polling;
    emit isPollingChanged();
}

void DazerorApplyService::endPolling()
{
    setPolling(false);
    m_elapsedTimer.stop();
    // Counts the inbox again so that a request just moved out no longer shows as pending.
    refreshPendingCount();
}

QCoro::Task<Expected<QString>> DazerorApplyService::submitAndAwait(QString feedback, QString routedTo, double markerX,
                                                                  double markerY, QString sourceBundle,
                                                                  QString sourceRoot, QString projectRoot,
                                                                  double timeout, double pollInterval,
                                                                  Dazeror::CancelToken cancel)
{
    // Runs on every submission, so folders removed between runs are made again with private modes.
    ensureDirs();
    Request request;
    // The id names both files: the request "<id>.req.json" in the inbox and the answer
    // "<id>.res.md" expected in the outbox.
    request.id = UuidText::canonical(QUuid::createUuid());
    request.createdAt = m_clock();
    request.appName = applyAppName;
    // The studio the checkout's build produces, which is started again after a good build.
    request.appPath = QDir(projectRoot).filePath(QStringLiteral("build/bin/RodozizUvezir"));
    request.sourceRoot = sourceRoot;
    request.projectRoot = projectRoot;
    request.feedback = feedback;
    request.routedTo = routedTo;
    request.markerX = markerX;
    request.markerY = markerY;
    request.sourceBundle = sourceBundle;
    request.buildScript = applyBuildScript;
    request.responseFormat = responseFormat(routedTo);

    const QString requestName = request.id + applyRequestSuffix;
    const QString answerName = request.id + QStringLiteral(".res.md");
    const QString requestPath = QDir(inboxDir()).filePath(requestName);
    const QString answerPath = QDir(outboxDir()).filePath(answerName);
    // Guards every step after an await, since the service may be destroyed while the coroutine is
    // suspended.
    QPointer<DazerorApplyService> self(this);
    // The request carries the whole checkout: it is written away from the window.
    auto writing = Worker::run([requestPath, request]() -> std::optional<QString> {
        QString error;
        if (Json::writeFileAtomically(requestPath, request.toJson(), &error))
            return std::nullopt;
        return error;
    });
    const std::optional<QString> writeError = co_await writing;
    // A destroyed service is reported as a cancellation, without touching its members.
    if (!self)
        co_return applyError(cancelledCode, QStringLiteral("cancelled"));
    if (writeError) {
        co_return applyError(requestNotWrittenCode,
                             QStringLiteral("could not write the request %1: %2").arg(requestName, *writeError));
    }

    // Counted after the write so that the new request shows as pending while waiting.
    refreshPendingCount();
    setPolling(true);
    startElapsedTimer();
    // endStep checks self, so it does nothing once the service is gone.
    const auto endStep = [self] {
        if (self)
            self->endPolling();
    };

    // Converts seconds to whole milliseconds, rounded and never negative: 0.5 gives 500 ms and a
    // NaN gives 0.
    const auto pollStep = std::chrono::milliseconds(
        std::max<qint64>(0, qint64(std::llround(std::isfinite(pollInterval) ? pollInterval * 1000 : 0))));
    QElapsedTimer clock;
    clock.start();
    // An answer is taken once its size holds still between two polls, so a
    // writer that appends in parts is never read half-way.
    qint64 lastSeenSize = -1;
    bool answered = false;
    // The timeout counts from the start of polling, after the request has been written. A NaN
    // timeout never enters the loop and ends as timed out.
    while (double(clock.elapsed()) / 1000.0 < timeout) {
        const QFileInfo answer(answerPath);
        if (answer.exists()) {
            const qint64 size = answer.size();
            if (size == lastSeenSize) {
                answered = true;
                break;
            }
            lastSeenSize = size;
        }
        // cancellableSleep gives false when the token fires during the wait; a token set as the
        // sleep ends is also caught by the second check.
        const bool slept = co_await Dazeror::cancellableSleep(pollStep, cancel);
        if (!slept || cancel.isCancelled()) {
            endStep();
            co_return applyError(cancelledCode, QStringLiteral("cancelled"));
        }
        if (!self)
            co_return applyError(cancelledCode, QStringLiteral("cancelled"));
    }

    if (!answered) {
        // The request leaves the inbox under a ".req.timeout.json" name, so it no longer counts as
        // pending.
        replaceByRename(requestPath, QDir(processedDir()).filePath(request.id + QStringLiteral(".req.timeout.json")));
        endStep();
        co_return applyError(timedOutCode, timeoutDescription(routedTo, timeout));
    }

    // Read away from the window, and only as a regular file of a bounded
    // size: a pipe in its place is never waited on.
    auto reading = Worker::run([answerPath] { return BoundedFile::read(answerPath, maxAnswerBytes); });
    const BoundedFile::Read read = co_await reading;
    if (!self)
        co_return applyError(cancelledCode, QStringLiteral("cancelled"));
    // Only a complete read of strict UTF-8 becomes text. The messages below tell apart a decode
    // failure, an answer over the 64 MiB limit and any other read failure.
    std::optional<QString> text = read.ok() ? Utf8::strictlyDecoded(read.bytes) : std::nullopt;
    if (!text) {
        endStep();
        co_return applyError(answerUnreadableCode,
                             read.ok() ? QStringLiteral("the answer %1 is not UTF-8 text").arg(answerName)
                             : read.outcome == BoundedFile::Read::tooLarge
                                 ? QStringLiteral("the answer %1 is larger than 64 MiB").arg(answerName)
                                 : QStringLiteral("could not read the answer %1").arg(answerName));
    }
    // Both files move into processed under their own names. The removals after the moves take out
    // either file if its move failed, so neither stays in the queue.
    replaceByRename(requestPath, QDir(processedDir()).filePath(requestName));
    replaceByRename(answerPath, QDir(processedDir()).filePath(answerName));
    QFile::remove(requestPath);
    QFile::remove(answerPath);
    // Stamped with the service's clock, which setClock can replace.
    m_lastResponseAt = m_clock();
    emit lastResponseAtChanged();
    endStep();
    co_return *text;
}
