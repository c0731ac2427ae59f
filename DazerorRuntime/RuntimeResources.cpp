/*
 * Forwards each resource-folder query to one BundleLocator, built on first use from the
 * environment variable and two candidate folders: the folder name itself and its copy under
 * ../share/DazerorRuntime.
 */
#include "RuntimeResources.h"

#include "BundleLocator.h"

namespace Dazeror::RuntimeResources {

namespace {

BundleLocator &locator()
{
    static BundleLocator folder(locationVariable,
                                {QString::fromLatin1(folderName),
                                 QStringLiteral("../share/DazerorRuntime/") + QString::fromLatin1(folderName)});
    return folder;
}

} // namespace

QString root()
{
    return locator().root();
}

QString path(const QString &relative)
{
    return locator().path(relative);
}

void setRoot(const QString &folder)
{
    locator().setRoot(folder);
}

} // namespace Dazeror::RuntimeResources
