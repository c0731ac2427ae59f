/*
 * Builds the process options used to run the Ollama tool: the system environment with HOME set to
 * the app's home folder, and that folder as the default working directory.
 */
#include "OllamaToolRun.h"

#include "Core/AppPaths.h"

#include <QProcessEnvironment>

namespace OllamaToolRun {

Process::Options options(std::chrono::milliseconds deadline, const QString &workingDirectory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), AppPaths::home());
    Process::Options options;
    options.timeout = deadline;
    // An empty working directory means the app's home folder.
    options.workingDirectory = workingDirectory.isEmpty() ? AppPaths::home() : workingDirectory;
    options.environment = environment;
    return options;
}

QString places(const QStringList &candidates)
{
    // Joins the candidate locations into one "a or b" phrase for messages.
    return candidates.join(QStringLiteral(" or "));
}

} // namespace OllamaToolRun
