#pragma once

#include <QString>
#include <QStringList>

// Where the `ollama` command-line tool is, for every part of the studio that
// runs it: the endpoint table's `ollamaTool` (a bare name there is looked up
// on PATH), then the places Ollama's installers use, then every folder of PATH.
namespace OllamaTool {

// The paths looked at, in that order, each once.
QStringList candidates();
// The first candidate that is an executable file; empty when none is.
QString find(const QStringList &candidates = OllamaTool::candidates());
// The failure a user reads, naming the places searched: a candidate called
// "ollama" by its folder, any other by its full path.
QString notFoundText(const QStringList &candidates = OllamaTool::candidates());

} // namespace OllamaTool
