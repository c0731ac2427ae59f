/*
 * Works out the studio's fixed locations, each computed in a function-local static on its first
 * call, and prepares the studio's own support folder. supportFolder chooses that folder once: the
 * XDG data home, else a folder under $XDG_RUNTIME_DIR marked as the fallback, else the data home
 * anyway. Reading a location creates nothing; ensureAppSupport does the creating. It checks the
 * fallback with lstat for link, type and owner, and has FileModes make the usual folder private.
 * Locations built on others call their parent's accessor, so each one rests on its parent's
 * first-call result.
 */
#include "AppPaths.h"

#include "Platform/AppIdentity.h"
#include "Platform/Diagnostics.h"
#include "Platform/FileModes.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

namespace {

struct SupportFolder
{
    QString path;
    bool fallback = false;
};

const SupportFolder &supportFolder()
{
    // The lambda runs once, under C++'s guarantee for local statics, so the choice and its log
    // line happen a single time per process.
    static const SupportFolder folder = [] {
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!dataHome.isEmpty() && !FileModes::makeFolders(dataHome))
            return SupportFolder{dataHome + '/' + AppIdentity::folderName, false};
        // Never a shared temporary folder: another user could create it first.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // Only an absolute runtime folder is used, and cleanPath drops a trailing slash:
        // "/run/user/1000/" gives "/run/user/1000/RodozizUvezir".
        if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
            Diagnostics::log(QStringLiteral("AppPaths"),
                             QStringLiteral("no data folder; keeping the studio's files in ") + runtime);
            return SupportFolder{QDir::cleanPath(runtime) + '/' + AppIdentity::folderName, true};
        }
        // Nowhere better: keep the data home, so writes fail and say so.
        const QString base = dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome;
        return SupportFolder{base + '/' + AppIdentity::folderName, false};
    }();
    return folder;
}

QString join(const QString &base, const char *relative)
{
    // No cleaning is done, so relative may hold several segments such as "data/souls".
    return base + '/' + QLatin1String(relative);
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The fallback folder lives in a folder the system gives the user; still, it
// must be a real folder of ours and not a link planted elsewhere.
bool ensureTrustedFolder(const QString &path, QString *error)
{
    // lstat, not stat, so a symbolic link is inspected itself rather than followed.
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return fail(error, QStringLiteral("cannot inspect %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        // EEXIST is tolerated because something may appear between the first lstat and mkdir; the
        // second lstat then checks whatever is actually there.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return fail(error, QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (::lstat(native.constData(), &info) != 0)
            return fail(error, QStringLiteral("cannot inspect %1").arg(path));
    }
    if (S_ISLNK(info.st_mode))
        return fail(error, QStringLiteral("%1 is a symbolic link").arg(path));
    if (!S_ISDIR(info.st_mode))
        return fail(error, QStringLiteral("%1 is not a folder").arg(path));
    // The folder must belong to the effective user running the studio.
    if (info.st_uid != ::geteuid())
        return fail(error, QStringLiteral("%1 belongs to another user").arg(path));
    // Applied even to a folder that already existed, so wider modes left by earlier runs are taken
    // away.
    if (::chmod(native.constData(), 0700) != 0)
        return fail(error, QStringLiteral("cannot make %1 private").arg(path));
    return true;
}

} // namespace

// Each location becomes an accessor with its own static, set on first call; parents are reached
// through their accessors, so the order in which the statics are built never matters.
#define DZ_LOCATION(name, expression)                                                              \
    const QString &name()                                                                          \
    {                                                                                              \
        static const QString location = expression;                                               \
        return location;                                                                           \
    }

DZ_LOCATION(home, QDir::cleanPath(QDir::homePath()))
DZ_LOCATION(claudeRoot, join(home(), ".claude"))
DZ_LOCATION(soulsDir, join(claudeRoot(), "data/souls"))
DZ_LOCATION(curriculumDir, join(claudeRoot(), "data/lora-train/curriculum"))
DZ_LOCATION(learningDir, join(claudeRoot(), "data/lora-train/learning"))
DZ_LOCATION(plansDir, join(claudeRoot(), "plans"))
DZ_LOCATION(superpowersDir, join(claudeRoot(), "bin/superpowers"))
DZ_LOCATION(vaultEmbeddingsDB, join(claudeRoot(), "data/vault-embeddings.db"))
DZ_LOCATION(claudeMd, join(claudeRoot(), "CLAUDE.md"))
DZ_LOCATION(distilledKnowledgeDir, join(claudeRoot(), "data/lora-train/distilled-knowledge"))
DZ_LOCATION(claudeCodeSessionsDir, join(claudeRoot(), "projects") + '/' + vaultSlug(home()))
DZ_LOCATION(memoryDir, join(claudeCodeSessionsDir(), "memory"))

DZ_LOCATION(docsClaudeRoot, join(home(), "Documents/Claude"))
DZ_LOCATION(wikiPersonal, join(docsClaudeRoot(), "wiki/pages"))
DZ_LOCATION(wikiWork, join(docsClaudeRoot(), "wiki-work/pages"))
DZ_LOCATION(wikiSystem, join(docsClaudeRoot(), "wiki-system/pages"))
DZ_LOCATION(botInbox, join(docsClaudeRoot(), "bot-inbox"))
DZ_LOCATION(dazerorApplyInbox, join(botInbox(), "dazeror-apply"))

DZ_LOCATION(sourceRoot, join(home(), "source"))
DZ_LOCATION(rodozizUvezirMacRoot, join(sourceRoot(), "RodozizUvezir-mac"))
DZ_LOCATION(rodozizUvezirMacSource, join(rodozizUvezirMacRoot(), "RodozizUvezir"))
DZ_LOCATION(macAppPath, join(home(), "Applications/RodozizUvezir.app"))
DZ_LOCATION(generatedImagesDir, join(home(), "Downloads/cast-deliverables/images"))

DZ_LOCATION(appSupport, supportFolder().path)
DZ_LOCATION(appProjectsDir, join(appSupport(), "projects"))
DZ_LOCATION(appConversationsDir, join(appSupport(), "conversations"))
DZ_LOCATION(appSessionsDir, join(appSupport(), "sessions"))
DZ_LOCATION(claudeCodeArchive, join(appSessionsDir(), "claude-code"))
DZ_LOCATION(appKnowledgeDir, join(appSupport(), "knowledge"))
DZ_LOCATION(appKnowledgePatternsDir, join(appKnowledgeDir(), "PatternLibrary"))
DZ_LOCATION(appKnowledgeAestheticsDir, join(appKnowledgeDir(), "AestheticLibrary"))
DZ_LOCATION(appKnowledgeHeuristicsDir, join(appKnowledgeDir(), "Heuristics"))

#undef DZ_LOCATION

QString vaultSlug(const QString &homePath)
{
    // "/home/me/" is cleaned to "/home/me" before the vault path is added, giving
    // "/home/me/Documents/Claude"; the slashes become "-home-me-Documents-Claude", and dropping
    // the first character and prefixing "-" keeps that form.
    QString path = QDir::cleanPath(homePath) + QStringLiteral("/Documents/Claude");
    path.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QLatin1Char('-') + path.mid(1);
}

bool appSupportIsFallback()
{
    return supportFolder().fallback;
}

bool ensureAppSupport(QString *error)
{
    // Only the fallback gets the strict lstat checks; the data-home folder is left to FileModes.
    if (appSupportIsFallback())
        return ensureTrustedFolder(appSupport(), error);
    // Everything the studio keeps is private, so the folder is too, however it was made.
    if (!FileModes::ensurePrivateDir(appSupport()))
        return fail(error, QStringLiteral("cannot create %1").arg(appSupport()));
    return true;
}

void tightenPermissions(const QString &filePath)
{
    // Both tighten functions forward to FileModes unchanged.
    FileModes::tightenFile(filePath);
}

void tightenDirPermissions(const QString &dirPath)
{
    FileModes::tightenDir(dirPath);
}

} // namespace AppPaths
