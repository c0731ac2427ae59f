/*
 * Builds the ordered list of places where the ollama executable may be, picks the first one that
 * is an executable file, and writes the message shown when none is. The same `candidates` list is
 * the default for both find and notFoundText, so the message names the places that were actually
 * searched.
 */
#include "OllamaTool.h"

#include "Platform/Endpoints.h"
#include "Platform/FileModes.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace OllamaTool {

namespace {

const QString toolName = QStringLiteral("ollama");

// Only absolute folders: a relative PATH entry would depend on the working folder.
QStringList pathCandidates()
{
    QStringList found;
    // Empty PATH entries are skipped, and the separator is the platform's own.
    for (const QString &folder : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            found << QDir::cleanPath(folder) + QLatin1Char('/') + toolName;
    }
    return found;
}

QString place(const QString &candidate)
{
    const QFileInfo info(candidate);
    // A candidate whose file name is "ollama" is shown by its folder: "/opt/local/bin/ollama"
    // becomes "/opt/local/bin".
    return info.fileName() == toolName ? info.path() : candidate;
}

} // namespace

QStringList candidates()
{
    QStringList list;
    const QString configured = Endpoints::value(Endpoints::ollamaTool);
    if (!configured.isEmpty())
        list << (QDir::isAbsolutePath(configured) ? configured : QStandardPaths::findExecutable(configured));
    list << QStringLiteral("/usr/local/bin/ollama") << QStringLiteral("/opt/homebrew/bin/ollama")
         << QStringLiteral("/opt/local/bin/ollama") << pathCandidates();
    list.removeAll(QString());
    // removeDuplicates keeps each first occurrence, so the configured path stays ahead of the same
    // path found later.
    list.removeDuplicates();
    return list;
}

QString find(const QStringList &candidates)
{
    const auto found = std::find_if(candidates.cbegin(), candidates.cend(), FileModes::isExecutableFile);
    return found == candidates.cend() ? QString() : *found;
}

QString notFoundText(const QStringList &candidates)
{
    QStringList places;
    for (const QString &candidate : candidates)
        places << place(candidate);
    places.removeDuplicates();
    QString where = places.join(QStringLiteral(", "));
    if (places.size() > 1) {
        // Replaces only the last separator: "a, b, c" becomes "a, b or c".
        const qsizetype last = where.lastIndexOf(QStringLiteral(", "));
        where.replace(last, 2, QStringLiteral(" or "));
    }
    // Reached only when the caller passes an empty list.
    if (places.isEmpty())
        return QStringLiteral("Couldn't find the `ollama` binary. Is Ollama installed?");
    return QStringLiteral("Couldn't find the `ollama` binary at %1. Is Ollama installed?").arg(where);
}

} // namespace OllamaTool
