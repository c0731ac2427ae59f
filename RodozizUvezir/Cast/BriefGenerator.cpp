/*
 * Runs the outside generator at most once at a time per label. run rejects an unsafe label, then
 * either joins the run already registered in m_running or launches a new one. launch registers a
 * BriefRun before it first suspends, runs the process with a time-out and its output discarded,
 * checks today's file, and unregisters. It then tells the joiners through run->ended and any
 * listener through finished. Each joiner holds the BriefRun by shared_ptr.
 */
#include "BriefGenerator.h"

#include "Cast/BriefFiles.h"
#include "Platform/Async.h"

#include <QFileInfo>

#include <QCoro/QCoroSignal>

BriefGenerator &BriefGenerator::shared()
{
    static BriefGenerator generator;
    return generator;
}

BriefGenerator::BriefGenerator(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<BriefGenerator::Result> BriefGenerator::run(QString interpreter, QString script, QString label,
                                                        Clock clock)
{
    if (!BriefFiles::isSafeLabel(label))
        co_return Result{};
    // A label with no run in flight gives a null pointer. A joiner receives only `made`, never the
    // launch error.
    if (const std::shared_ptr<BriefRun> running = m_running.value(label))
        co_return co_await awaitRun(running);
    co_return co_await launch(std::move(interpreter), std::move(script), std::move(label), std::move(clock));
}

QCoro::Task<BriefGenerator::Result> BriefGenerator::launch(QString interpreter, QString script, QString label,
                                                           Clock clock)
{
    const auto run = std::make_shared<BriefRun>();
    // The run is registered before the first co_await, so any request made while the process runs
    // finds it and joins it.
    m_running.insert(label, run);
    Process::Options options;
    options.timeout = m_timeout;
    options.terminateGrace = std::chrono::milliseconds(terminateGrace);
    options.discardStandardOutput = true;
    options.discardStandardError = true;
    const QStringList arguments{script, QStringLiteral("--cast"), label};
    const Process::Result ran = co_await Process::run(interpreter, arguments, options);

    Result result;
    if (ran.failedToStart) {
        result.launchError = ran.errorText;
    } else if (ran.succeeded()) {
        // Exit 0 is not enough: the brief must be there to be shown.
        const QFileInfo file(BriefFiles::briefPath(label, BriefFiles::briefDate(clock())));
        result.made = file.isFile() && file.size() > 0;
    }
    // The run is removed before the signals are emitted, so a request made from a finished handler
    // starts a fresh run instead of waiting on one that has already ended.
    m_running.remove(label);
    emit run->ended(result.made);
    emit finished(label, result.made);
    co_return result;
}

// Holds the run, so it is still there when the waiter resumes.
QCoro::Task<BriefGenerator::Result> BriefGenerator::awaitRun(std::shared_ptr<BriefRun> run)
{
    Result joined;
    // Suspends until the next emission of ended and takes its bool.
    joined.made = co_await qCoro(run.get(), &BriefRun::ended);
    co_return joined;
}
