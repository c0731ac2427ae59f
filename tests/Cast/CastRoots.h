#pragma once

#include "support/TestFiles.h"

#include "Cast/AgentAvatar.h"
#include "Cast/CastMedia.h"
#include "Platform/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The cast's media fixtures kept with these tests.
inline QString castFixture(const QString &name)
{
    return QStringLiteral(DZ_TEST_SOURCE_DIR "/fixtures/") + name;
}

inline QByteArray castFixtureBytes(const QString &name)
{
    QFile file(castFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing cast fixture %s", qPrintable(name));
    return file.readAll();
}

// Three throw-away lookup roots for one test: the resource bundle R (which
// also shows the real bundle's other folders, so icons and souls stay), the
// bundle beside the executable C and the module bundle M. Everything goes
// back, and the portrait cache is emptied, when it ends.
class CastRoots
{
public:
    enum Root { bundle, besideExecutable, moduleBundle };

    CastRoots()
    {
        const QString real = ResourceBundle::root();
        QDir().mkpath(path(bundle));
        QDir().mkpath(path(besideExecutable));
        QDir().mkpath(path(moduleBundle));
        if (!real.isEmpty()) {
            for (const QFileInfo &entry : QDir(real).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                if (entry.fileName() != QLatin1String("Cast"))
                    QFile::link(entry.absoluteFilePath(), path(bundle) + u'/' + entry.fileName());
            }
        }
        ResourceBundle::setRoot(path(bundle));
        CastMedia::setBesideExecutableRoot(path(besideExecutable));
        CastMedia::setModuleBundleRoot(path(moduleBundle));
        AgentAvatar::clearPortraitCache();
    }

    ~CastRoots()
    {
        ResourceBundle::setRoot(QString());
        CastMedia::setBesideExecutableRoot(QString());
        CastMedia::setModuleBundleRoot(QString());
        AgentAvatar::clearPortraitCache();
    }

    QString path(Root root) const
    {
        static const char *names[] = {"R", "C", "M"};
        return m_dir.filePath(QLatin1String(names[root]));
    }

    // A file at `relative` below a root ("Cast/designer/avatar.png").
    QString put(Root root, const QString &relative, const QByteArray &bytes = QByteArrayLiteral("x"))
    {
        const QString file = path(root) + u'/' + relative;
        writeFile(file, bytes);
        return file;
    }
    QString putFixture(Root root, const QString &relative, const QString &fixture)
    {
        return put(root, relative, castFixtureBytes(fixture));
    }
    QString putFolder(Root root, const QString &relative)
    {
        const QString folder = path(root) + u'/' + relative;
        QDir().mkpath(folder);
        return folder;
    }

    // Takes a root away entirely.
    void remove(Root root) { QDir(path(root)).removeRecursively(); }

private:
    QTemporaryDir m_dir;
};
