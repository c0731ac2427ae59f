/*
 * Runs a program as a coroutine and collects its standard output, standard error and exit code,
 * sorting the result into finished, failed, timed out or cancelled. The child leads its own
 * process group, so a timeout, a cancel or an over-long output ends the child together with
 * anything it started. Standard output is read as it arrives and checked against the size limit,
 * or cut down to the kept tail. After the start, standard input is written and closed, then the
 * deadline and the cancel hook are armed. Only then does the coroutine wait for the exit.
 */
#include "Async.h"

#include "ByteText.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <csignal>
#include <unistd.h>

namespace Process {

namespace {

// The child leads a group of its own (in the studio's session, so a terminal
// it was started from still reaches it); everything it starts joins that
// group unless it leaves on purpose.
void leadOwnGroup()
{
    ::setpgid(0, 0);
}

// Ends the child and everything in its group at once. The group outlives a
// child that has already been reaped as long as any member lives, and its id
// is not handed out again meanwhile.
void killGroup(QProcess &process)
{
    // The child leads its group, so its pid is also the group id and the negative pid signals
    // every member.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    // QProcess's own kill still reaches the child when no pid is known.
    process.kill();
}

void terminateGroup(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGTERM);
}

} // namespace

QString outputTooLargeText(qint64 maxBytes)
{
    return QStringLiteral("standard output larger than ") + ByteText::binary(maxBytes);
}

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
    // Runs in the child before the program replaces it, so the group exists before the child can
    // start anything.
    process.setChildProcessModifier(leadOwnGroup);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
    if (options.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else if (options.discardStandardError)
        process.setStandardErrorFile(QProcess::nullDevice());
    if (options.discardStandardOutput && !options.mergeChannels)
        process.setStandardOutputFile(QProcess::nullDevice());

    // Read as it arrives, so a limit holds while the child still writes.
    QByteArrayList output;
    qint64 outputBytes = 0;
    const auto takeOutput = [&] {
        const QByteArray piece = process.readAllStandardOutput();
        // Once over the limit, later pieces are still read, which empties the pipe, and then
        // dropped.
        if (result.outputTooLarge || piece.isEmpty())
            return;
        // With a limit of 1000 and 900 bytes held, a 200-byte piece gives 1100 and ends the run;
        // exactly 1000 is allowed.
        if (options.maxStandardOutputBytes && outputBytes + piece.size() > *options.maxStandardOutputBytes) {
            result.outputTooLarge = true;
            output.clear();
            killGroup(process);
            return;
        }
        outputBytes += piece.size();
        output.append(piece);
        if (options.keepLastStandardOutputBytes) {
            // Only whole pieces are dropped, so at least the kept number of bytes stays: keep 100
            // with pieces 60, 60, 60 drops one piece and leaves 120.
            while (output.size() > 1 && outputBytes - output.constFirst().size() >= *options.keepLastStandardOutputBytes) {
                outputBytes -= output.constFirst().size();
                output.removeFirst();
            }
        }
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, takeOutput);

    process.start();
    // A failed start ends the Starting state as surely as a good one does.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    // A failed start returns at once, so no timer or cancel hook is armed for a child that never
    // ran.
    if (process.error() == QProcess::FailedToStart) {
        result.errorText = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        result.failedToStart = true;
        co_return result;
    }
    if (!options.standardInput.isEmpty())
        process.write(options.standardInput);
    // Closing the write channel gives the child end-of-file on standard input even when nothing
    // was written.
    process.closeWriteChannel();

    bool timedOut = false;
    bool cancelled = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer graceEnd;
    graceEnd.setSingleShot(true);
    QObject::connect(&graceEnd, &QTimer::timeout, &process, [&] { killGroup(process); });
    QObject::connect(&deadline, &QTimer::timeout, &process, [&] {
        timedOut = true;
        // Without a grace period the deadline kills at once; with one, SIGTERM goes first and
        // SIGKILL follows when the grace runs out.
        if (!options.terminateGrace) {
            killGroup(process);
            return;
        }
        terminateGroup(process);
        graceEnd.start(*options.terminateGrace);
    });
    deadline.start(options.timeout);
    options.cancel.onCancel(&process, [&] {
        cancelled = true;
        killGroup(process);
    });

    // The child may have exited already, for example when the output limit killed it, and then the
    // finished signal has already gone by.
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(&process, &QProcess::finished);
    deadline.stop();
    graceEnd.stop();

    // Picks up output that arrived after the last readyRead signal.
    takeOutput();
    if (!result.outputTooLarge)
        result.standardOutput = output.size() == 1 ? output.constFirst() : output.join();
    if (options.keepLastStandardOutputBytes && result.standardOutput.size() > *options.keepLastStandardOutputBytes)
        result.standardOutput = result.standardOutput.right(*options.keepLastStandardOutputBytes);
    if (!options.discardStandardError)
        result.standardError = process.readAllStandardError();
    result.exitCode = process.exitCode();
    // Cancel comes first, then timeout, then oversized output, then a crash, because the kills for
    // the first three make the child end abnormally too.
    if (cancelled) {
        result.outcome = Outcome::Cancelled;
        result.errorText = QStringLiteral("cancelled");
    } else if (timedOut) {
        result.outcome = Outcome::TimedOut;
        result.errorText = QStringLiteral("%1 timed out").arg(program);
    } else if (result.outputTooLarge) {
        result.outcome = Outcome::Failed;
        result.errorText = outputTooLargeText(*options.maxStandardOutputBytes);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = Outcome::Failed;
        result.errorText = QStringLiteral("%1 crashed").arg(program);
    } else {
        result.outcome = Outcome::Finished;
    }
    co_return result;
}

} // namespace Process
