/*
 * Builds candidate paths for a cast or bundled resource and returns the first one present on disk.
 * The two bundle roots come from the program's folder unless a test has overridden them in a
 * process-wide store. resourceCandidates and castCandidates list the paths in search order, and
 * the URL functions hand those lists to firstExisting.
 */
#include "CastMedia.h"

#include "Platform/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace CastMedia {

namespace {

struct Roots
{
    QString besideExecutable;
    QString moduleBundle;
};

Roots &overrides()
{
    // A function-local store shared by all calls; an empty field means the default place beside
    // the program.
    static Roots roots;
    return roots;
}

QString programFolder()
{
    // Without an application object there is no program folder, and both default roots come out
    // empty.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// A file below `root`, or nothing when the root is unknown or absent.
QString candidateBelow(const QString &root, const QString &subdir, const QString &name, const QString &ext)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    // Root "/r", subdir "Cast/designer", name "avatar" and ext "png" give
    // "/r/Cast/designer/avatar.png".
    return QDir::cleanPath(root + u'/' + subdir + u'/' + name + u'.' + ext);
}

QUrl firstExisting(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        // Empty entries stand for roots that were skipped; QFileInfo::exists also accepts a folder
        // of that name.
        if (!path.isEmpty() && QFileInfo::exists(path))
            return QUrl::fromLocalFile(path);
    }
    return {};
}

} // namespace

QString agentFolder(const QString &agentID)
{
    return QLatin1String(castFolder) + u'/' + agentID;
}

QString besideExecutableRoot()
{
    if (!overrides().besideExecutable.isEmpty())
        return overrides().besideExecutable;
    const QString program = programFolder();
    return program.isEmpty() ? QString() : program + u'/' + QLatin1String(bundleFolderName);
}

QString moduleBundleRoot()
{
    if (!overrides().moduleBundle.isEmpty())
        return overrides().moduleBundle;
    const QString program = programFolder();
    // For a program in "/opt/app/bin" this is "/opt/app/RodozizUvezir_RodozizUvezir.bundle".
    return program.isEmpty() ? QString() : QDir::cleanPath(program + QStringLiteral("/../") + bundleFolderName);
}

void setBesideExecutableRoot(const QString &folder)
{
    overrides().besideExecutable = folder;
}

void setModuleBundleRoot(const QString &folder)
{
    overrides().moduleBundle = folder;
}

QStringList resourceCandidates(const QString &subdir, const QString &name, const QString &ext)
{
    const QString bundle = ResourceBundle::root();
    return {candidateBelow(bundle, subdir, name, ext), candidateBelow(bundle, subdir, name, ext),
            candidateBelow(besideExecutableRoot(), subdir, name, ext)};
}

QStringList castCandidates(const QString &agentID, const QString &name, const QString &ext)
{
    const QString subdir = agentFolder(agentID);
    const QString module = moduleBundleRoot();
    // Five candidates in all: the module root's two, then the three of resourceCandidates.
    return QStringList{candidateBelow(module, subdir, name, ext), candidateBelow(module, subdir, name, ext)}
           + resourceCandidates(subdir, name, ext);
}

QUrl bundledResourceURL(const QString &subdir, const QString &name, const QString &ext)
{
    return firstExisting(resourceCandidates(subdir, name, ext));
}

QUrl castURL(const QString &agentID, const QString &name, const QString &ext)
{
    return firstExisting(castCandidates(agentID, name, ext));
}

QUrl agentResourceURL(const QString &agentID, const QString &name, const QString &ext)
{
    return bundledResourceURL(agentFolder(agentID), name, ext);
}

} // namespace CastMedia
