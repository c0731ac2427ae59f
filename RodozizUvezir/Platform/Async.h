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
};

QCoro::Task<Result> run(QString program, QStringList arguments, Options options = {});

} // namespace Process
