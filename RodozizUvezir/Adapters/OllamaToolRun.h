#pragma once

#include "Platform/Async.h"

#include <QString>
#include <QStringList>

#include <chrono>

// How the adapters run the `ollama` tool: the studio's environment with HOME
// set to the user's home (the tool keeps its keys and models there), a
// working folder of the run's own and a deadline.
namespace OllamaToolRun {

Process::Options options(std::chrono::milliseconds deadline, const QString &workingDirectory = QString());

// The places looked at, for a failure text: "/usr/local/bin/ollama or /opt/homebrew/bin/ollama".
QString places(const QStringList &candidates);

} // namespace OllamaToolRun
