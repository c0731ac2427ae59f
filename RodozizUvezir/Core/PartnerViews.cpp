/*
 * Resolves a QML type name to its file in the module's resource folder, using a name-to-path table
 * built by one recursive scan. has() and url() both read that table.
 */
#include "PartnerViews.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace {

constexpr char moduleFolder[] = ":/qt/qml/RodozizUvezir";

// Type name → file, read once: the module's files never change at run time.
const QHash<QString, QString> &moduleViews()
{
    // A name found in two subfolders keeps whichever path the iterator visits last.
    static const QHash<QString, QString> views = [] {
        QHash<QString, QString> found;
        QDirIterator files(QLatin1String(moduleFolder), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The key is the file name without its last suffix, e.g. ".../Foo.qml" → "Foo".
            found.insert(QFileInfo(path).completeBaseName(), path);
        }
        return found;
    }();
    return views;
}

} // namespace

QUrl PartnerViews::url(const QString &typeName) const
{
    const QString path = moduleViews().value(typeName);
    if (path.isEmpty())
        return {};
    // The path already begins with ":/", so this gives "qrc:/qt/qml/RodozizUvezir/…/Foo.qml".
    return QUrl(QStringLiteral("qrc") + path);
}

QObject *PartnerViews::findChild(QObject *root, const QString &objectName) const
{
    // A null root gives null, and Qt searches recursively by default.
    return root ? root->findChild<QObject *>(objectName) : nullptr;
}
