#pragma once

#include "support/TestFiles.h"

#include "Core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <sys/time.h>

// Folder trees the tests lay out under the temporary home. Each fixture
// starts from an empty folder and takes it away again at the end.
class FolderFixture
{
public:
    explicit FolderFixture(const QString &name)
        : m_root(AppPaths::home() + QLatin1Char('/') + name)
    {
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
    }
    ~FolderFixture() { QDir(m_root).removeRecursively(); }
    FolderFixture(const FolderFixture &) = delete;
    FolderFixture &operator=(const FolderFixture &) = delete;

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? m_root : m_root + QLatin1Char('/') + relative;
    }

    // Files in `folder` (relative to the root), each holding `text`.
    void files(const QString &folder, const QStringList &names, const QByteArray &text = "a note\n") const
    {
        QDir().mkpath(path(folder));
        for (const QString &name : names)
            writeFile(path(folder) + QLatin1Char('/') + name, text);
    }
    void folder(const QString &relative) const { QDir().mkpath(path(relative)); }
    void link(const QString &relative, const QString &target) const
    {
        QFile::link(target, path(relative));
    }
    // The modification time of an item, in seconds after 2025-01-01.
    void touch(const QString &relative, int seconds) const
    {
        const timeval times[2] = {{1735689600 + seconds, 0}, {1735689600 + seconds, 0}};
        ::utimes(QFile::encodeName(path(relative)).constData(), times);
    }

private:
    QString m_root;
};
