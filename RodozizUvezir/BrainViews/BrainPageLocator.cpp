/*
 * Resolves a brain page name to an existing file in the resource bundle, trying the Brain folder
 * first and then, unless BrainFolderOnly is given, the top level.
 */
#include "BrainPageLocator.h"

#include "Platform/ResourceBundle.h"

#include <QFileInfo>

namespace BrainPageLocator {

QString find(const QString &name, Candidates candidates)
{
    QStringList relative{QStringLiteral("Brain/%1.html").arg(name)};
    if (candidates == Candidates::BrainFolderAndTopLevel)
        relative.append(QStringLiteral("%1.html").arg(name));
    for (const QString &candidate : relative) {
        const QString path = ResourceBundle::path(candidate);
        // An empty path, or a folder of that name, is passed over for the next candidate.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QUrl url(const QString &name, Candidates candidates)
{
    const QString path = find(name, candidates);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace BrainPageLocator
