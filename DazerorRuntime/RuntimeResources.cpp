#include "RuntimeResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Dazeror::RuntimeResources {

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
    if (!QCoreApplication::instance())
        return {};
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(folderName);
    for (const QString &candidate : {appDir + u'/' + name, appDir + "/../share/DazerorRuntime/" + name}) {
        if (QFileInfo(candidate).isDir())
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

void setRoot(const QString &folder)
{
    overriddenRoot() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

} // namespace Dazeror::RuntimeResources
