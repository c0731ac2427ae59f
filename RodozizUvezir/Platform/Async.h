#pragma once

#include "DazerorRuntime/CancelToken.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

using Dazeror::CancelToken;
using Dazeror::cancellableSleep;

// How an awaited operation ended. Cancelled is never reported as a time-out,
// nor a time-out as cancelled.
enum class Outcome { Finished, TimedOut, Cancelled, Failed };

// Runs outside commands with an argument list; nothing passes through a shell.
namespace Process {

struct Result
{
    Outcome outcome = Outcome::Failed;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;
    // The program could not be launched at all; errorText says why.
    bool failedToStart = false;
    // Standard output passed the run's limit, which ended the run.
    bool outputTooLarge = false;

    // The command ran to its end and exited with status 0.
    bool succeeded() const { return outcome == Outcome::Finished && exitCode == 0; }
};

struct Options
{
    std::chrono::milliseconds timeout{30'000};
    CancelToken cancel;
    QByteArray standardInput;
    QString workingDirectory;
    // Standard error joins standard output, in the order written.
    bool mergeChannels = false;
    // When set, replaces the inherited environment.
    std::optional<QProcessEnvironment> environment;
    // Standard error goes to the null device as it is written, so a chatty
    // child costs the studio nothing.
    bool discardStandardError = false;
    // Standard output goes to the null device as well: for a child whose
    // output nobody reads, however much it writes. The result holds none.
    bool discardStandardOutput = false;
    // When set, a time-out first asks the group to end (SIGTERM) and kills it
    // only when it is still there after this long; otherwise it kills at once.
    std::optional<std::chrono::milliseconds> terminateGrace;
    // Passing this ends the run (failed, outputTooLarge); nothing above it is kept.
    std::optional<qint64> maxStandardOutputBytes;
    // Keeps only the last bytes of standard output, for a long chatty run
    // whose end says what went wrong. The run goes on past it.
    std::optional<qint64> keepLastStandardOutputBytes;
};

// "standard output larger than 1 MiB"
QString outputTooLargeText(qint64 maxBytes);

// Runs the program in a process group of its own: a time-out or a cancel ends
// the whole group, so what the child started goes with it. A child that ends
// by itself leaves the rest of its group alone.
QCoro::Task<Result> run(QString program, QStringList arguments, Options options = {});

} // namespace Process
