#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Writes a fixture file, making its folder first. A fixture that cannot be
// written would let the test check the wrong thing, so it ends the run.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Where view tests leave their screenshots for a person to look at, beside
// the test programs in the build folder.
inline QString artifactsDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts");
    QDir().mkpath(dir);
    return dir;
}

// Where a test leaves a screenshot for a person to look at, in the
// "screenshots" folder beside the test programs.
inline QString screenshotPath(const QString &name)
{
    const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

// Every entry under root, hidden ones included, as sorted paths.
inline QStringList treeUnder(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    entries.sort();
    return entries;
}

// An object as indented JSON text, the way a fixture file holds it.
inline QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One object per non-empty line of a JSON Lines file (empty for a line that
// is not an object); nothing when the file cannot be read.
inline QList<QJsonObject> jsonLines(const QString &path)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : readFile(path).split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

#ifdef DZ_TEST_SOURCE_DIR
// A golden file of the test folder; empty when it cannot be read.
inline QString golden(const QString &name)
{
    return QString::fromUtf8(readFile(QStringLiteral(DZ_TEST_SOURCE_DIR "/golden/") + name));
}
#endif
