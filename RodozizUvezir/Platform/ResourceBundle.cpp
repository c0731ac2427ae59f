/*
 * Finds the resource bundle folder through one shared locator and turns paths relative to the
 * bundle into full paths, URLs and existence checks.
 */
#include "ResourceBundle.h"

#include "DazerorRuntime/BundleLocator.h"

#include <QFileInfo>

namespace ResourceBundle {

namespace {

Dazeror::BundleLocator &locator()
{
    // Built on first use and kept for the whole process; setRoot changes this same instance.
    static Dazeror::BundleLocator folder(
        locationVariable,
        {QStringLiteral("Resources"), QStringLiteral("../Resources"),
         QStringLiteral("../share/RodozizUvezir/Resources")},
        QStringLiteral("Souls"));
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

QUrl url(const QString &relative)
{
    return QUrl::fromLocalFile(path(relative));
}

bool exists(const QString &relative)
{
    const QString full = path(relative);
    // An empty path means no bundle was found, so nothing exists.
    return !full.isEmpty() && QFileInfo::exists(full);
}

void setRoot(const QString &folder)
{
    locator().setRoot(folder);
}

} // namespace ResourceBundle
