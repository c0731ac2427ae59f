#include "Async.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>

namespace Process {

QCoro::Task<Result> run(QString program, QStringList arguments, Options options)
{
    Result result;
    if (options.cancel.isCancelled()) {
        result.outcome = Outcome::Cancelled;
        result.errorText = QStringLiteral("cancelled");
        co_return result;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
    if (options.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);

    process.start();
    // A failed start ends the Starting state as surely as a good one does.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.error() == QProcess::FailedToStart) {
        result.errorText = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        result.failedToStart = true;
        co_return result;
    }
    if (!options.standardInput.isEmpty())
        process.write(options.standardInput);
    process.closeWriteChannel();

    bool timedOut = false;
    bool cancelled = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &process, [&] {
        timedOut = true;
        process.kill();
    });
    deadline.start(options.timeout);
    options.cancel.onCancel(&process, [&] {
        cancelled = true;
        process.kill();
    });

    if (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::finished);
    deadline.stop();

    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.exitCode = process.exitCode();
    if (cancelled) {
        result.outcome = Outcome::Cancelled;
        result.errorText = QStringLiteral("cancelled");
    } else if (timedOut) {
        result.outcome = Outcome::TimedOut;
        result.errorText = QStringLiteral("%1 timed out").arg(program);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = Outcome::Failed;
        result.errorText = QStringLiteral("%1 crashed").arg(program);
    } else {
        result.outcome = Outcome::Finished;
    }
    co_return result;
}

} // namespace Process
