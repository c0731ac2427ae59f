#include "ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ResourceBundle {

namespace {

QString &overriddenRoot()
{
    static QString folder;
    return folder;
}

QString searchRoot()
{
    const QString fromEnvironment = qEnvironmentVariable(locationVariable);
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString appDir = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {appDir + "/Resources", appDir + "/../Resources",
                                     appDir + "/../share/RodozizUvezir/Resources"}) {
        if (QFileInfo(candidate + "/Souls").isDir())
            return QDir(candidate).canonicalPath();
    }
    return {};
}

} // namespace

QString root()
{
    if (!overriddenRoot().isEmpty())
        return overriddenRoot();
    return searchRoot();
}

QString path(const QString &relative)
{
    const QString base = root();
    return base.isEmpty() ? QString() : QDir(base).filePath(relative);
}

QUrl url(const QString &relative)
{
    return QUrl::fromLocalFile(path(relative));
}

bool exists(const QString &relative)
{
    const QString full = path(relative);
    return !full.isEmpty() && QFileInfo::exists(full);
}

void setRoot(const QString &folder)
{
    overriddenRoot() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

} // namespace ResourceBundle
