#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>

// Every view the studio ships, as lints read it: the path from the project's
// root and the file's text. Web resources are pages, not views, and stay out.
struct StudioQmlFile
{
    QString relative;
    QString text;
};

inline QList<StudioQmlFile> studioQmlFiles()
{
    const QDir root(QStringLiteral(DZ_TEST_SOURCE_DIR "/../.."));
    QList<StudioQmlFile> files;
    for (const char *folder : {"RodozizUvezir", "DazerorRuntimeUI"}) {
        QDirIterator it(root.filePath(QLatin1String(folder)), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (relative.startsWith(QLatin1String("RodozizUvezir/Resources/")))
                continue;
            QFile file(path);
            files.append({relative, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString()});
        }
    }
    return files;
}
