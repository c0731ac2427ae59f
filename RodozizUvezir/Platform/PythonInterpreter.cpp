/*
 * Chooses the python that runs scripts: a virtual environment's interpreter when its file exists,
 * otherwise a configured or built-in one.
 */
#include "PythonInterpreter.h"

#include "Platform/Endpoints.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace PythonInterpreter {

QString fallbackInterpreter()
{
    static const QString builtIn = QStringLiteral("/usr/bin/python3");
    const QString configured = Endpoints::value(Endpoints::pythonTool);
    // An unset entry and an entry still at the table's default both mean the built-in path.
    if (configured.isEmpty() || configured == Endpoints::defaults().value(Endpoints::pythonTool))
        return builtIn;
    if (QFileInfo(configured).isAbsolute())
        return configured;
    const QString found = QStandardPaths::findExecutable(configured);
    // A bare name that is not found on PATH is returned unchanged.
    return found.isEmpty() ? configured : found;
}

QString venvOrFallback(const QString &venvInterpreter)
{
    return QFileInfo::exists(venvInterpreter) ? venvInterpreter : fallbackInterpreter();
}

} // namespace PythonInterpreter
