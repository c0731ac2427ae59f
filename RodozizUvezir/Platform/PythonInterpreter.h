#pragma once

#include <QString>

// Which python runs the agent data tree's scripts (skills, daily briefs).
namespace PythonInterpreter {

// "/usr/bin/python3", unless the endpoint table's python entry names another
// program (a bare name is looked up on PATH).
QString fallbackInterpreter();

// The audio environment's interpreter when a file is there now, else the
// fallback interpreter.
QString venvOrFallback(const QString &venvInterpreter);

} // namespace PythonInterpreter
