#pragma once

#include "support/TestFiles.h"

#include "DesignProjects/ProjectStore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

// A studio folder of its own, removed with the sandbox, and a clock the test
// moves by hand.
struct ProjectSandbox
{
    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2026, 12, 10), QTime(8, 15), Qt::UTC);

    QString root() const { return dir.filePath(QStringLiteral("RodozizUvezir")); }
    QString index() const { return root() + QStringLiteral("/index.json"); }
    QString projectFile(const QUuid &id, const QString &name) const
    {
        return root() + QStringLiteral("/projects/") + id.toString(QUuid::WithoutBraces).toUpper() + '/' + name;
    }

    std::unique_ptr<ProjectStore> store()
    {
        return std::make_unique<ProjectStore>(root(), [this] { return now; });
    }

    void advance(qint64 seconds) { now = now.addSecs(seconds); }

    // Every file and folder under the root with its modification time.
    QMap<QString, QDateTime> listing() const
    {
        QMap<QString, QDateTime> entries;
        QDirIterator it(root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries.insert(it.filePath(), it.fileInfo().lastModified());
        }
        return entries;
    }
};

inline QJsonDocument jsonFile(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path));
}
