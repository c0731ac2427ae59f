/*
 * Checks every AppPaths location against the home folder and the generic data folder, the vault
 * slug, and the modes set by the permission helpers. Two checks need a different environment, so
 * they run their classes in a child process through runClassInChild. The parent passes DZ_CHILD_*
 * variables, and the child copies them into HOME or XDG_* before its first AppPaths call. The
 * child classes skip themselves when run directly, so a normal run passes them without checking.
 */
#include "support/FileAssertions.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChildRun.h"

#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

using Location = const QString &(*)();

// Every location, so a test can read them all.
const QList<Location> &allLocations()
{
    using namespace AppPaths;
    // Built once. locations_data compares its size with the table of expected paths, so a location
    // added to only one of the two makes the test fail.
    static const QList<Location> locations = {
        home, claudeRoot, soulsDir, curriculumDir, learningDir, plansDir, superpowersDir, vaultEmbeddingsDB,
        claudeMd, distilledKnowledgeDir, memoryDir, claudeCodeSessionsDir, docsClaudeRoot, wikiPersonal, wikiWork,
        wikiSystem, botInbox, dazerorApplyInbox, sourceRoot, rodozizUvezirMacRoot, rodozizUvezirMacSource,
        appSupport, appProjectsDir, appConversationsDir, appSessionsDir, claudeCodeArchive, appKnowledgeDir,
        appKnowledgePatternsDir, appKnowledgeAestheticsDir, appKnowledgeHeuristicsDir, macAppPath,
        juryFindingsDir, gapTrackerLog};
    return locations;
}

// Copies a variable only when it is set. It must run before the process first reads any AppPaths
// location.
void applyChildVariable(const char *from, const char *to)
{
    if (qEnvironmentVariableIsSet(from))
        qputenv(to, qgetenv(from));
}

} // namespace

class AppPathsTest : public QObject
{
    Q_OBJECT
private slots:
    void locations_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        using namespace AppPaths;
        const QString h = QDir::homePath();
        // The application folder is the generic data location plus "/RodozizUvezir", and all the
        // app* expectations are built on it.
        const QString a = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/RodozizUvezir";
        const QString slug = AppPaths::vaultSlug(h);
        const QList<std::pair<QString, QString>> table = {
            {home(), h},
            {claudeRoot(), h + "/.claude"},
            {soulsDir(), h + "/.claude/data/souls"},
            {curriculumDir(), h + "/.claude/data/lora-train/curriculum"},
            {learningDir(), h + "/.claude/data/lora-train/learning"},
            {plansDir(), h + "/.claude/plans"},
            {superpowersDir(), h + "/.claude/bin/superpowers"},
            {vaultEmbeddingsDB(), h + "/.claude/data/vault-embeddings.db"},
            {claudeMd(), h + "/.claude/CLAUDE.md"},
            {distilledKnowledgeDir(), h + "/.claude/data/lora-train/distilled-knowledge"},
            {juryFindingsDir(), h + "/.claude/data/jury/findings"},
            {gapTrackerLog(), h + "/.claude/data/jury/gap-tracker.jsonl"},
            {memoryDir(), h + "/.claude/projects/" + slug + "/memory"},
            {claudeCodeSessionsDir(), h + "/.claude/projects/" + slug},
            {docsClaudeRoot(), h + "/Documents/Claude"},
            {wikiPersonal(), h + "/Documents/Claude/wiki/pages"},
            {wikiWork(), h + "/Documents/Claude/wiki-work/pages"},
            {wikiSystem(), h + "/Documents/Claude/wiki-system/pages"},
            {botInbox(), h + "/Documents/Claude/bot-inbox"},
            {dazerorApplyInbox(), h + "/Documents/Claude/bot-inbox/dazeror-apply"},
            {sourceRoot(), h + "/source"},
            {rodozizUvezirMacRoot(), h + "/source/RodozizUvezir-mac"},
            {rodozizUvezirMacSource(), h + "/source/RodozizUvezir-mac/RodozizUvezir"},
            {macAppPath(), h + "/Applications/RodozizUvezir.app"},
            {appSupport(), a},
            {appProjectsDir(), a + "/projects"},
            {appConversationsDir(), a + "/conversations"},
            {appSessionsDir(), a + "/sessions"},
            {claudeCodeArchive(), a + "/sessions/claude-code"},
            {appKnowledgeDir(), a + "/knowledge"},
            {appKnowledgePatternsDir(), a + "/knowledge/PatternLibrary"},
            {appKnowledgeAestheticsDir(), a + "/knowledge/AestheticLibrary"},
            {appKnowledgeHeuristicsDir(), a + "/knowledge/Heuristics"},
        };
        // Guards against the expectation table and allLocations() getting out of step.
        QCOMPARE(table.size(), allLocations().size());
        // The row name is only a label: the expected path with as many leading characters dropped
        // as the home path has, for example "/.claude/plans".
        for (const auto &[actual, expected] : table)
            QTest::newRow(qPrintable(expected.mid(h.size()))) << actual << expected;
    }
    void locations()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void vaultSlug()
    {
        // Each slash becomes a dash and "-Documents-Claude" is added, so "/home/me" gives
        // "-home-me-Documents-Claude". A trailing slash adds no extra dash.
        QCOMPARE(AppPaths::vaultSlug("/home/me"), QStringLiteral("-home-me-Documents-Claude"));
        QCOMPARE(AppPaths::vaultSlug("/Users/me/"), QStringLiteral("-Users-me-Documents-Claude"));
    }

    void theProfileLivesInAppSupport()
    {
        QCOMPARE(QFileInfo(ProfileStore::profilePath()).absolutePath(), AppPaths::appSupport());
        // In the parent the data folder is usable, so appSupport must not be the runtime fallback.
        QVERIFY(!AppPaths::appSupportIsFallback());
    }

    void readingAndTighteningMissingItemsCreatesNothing()
    {
        // Reading every location and tightening paths that do not exist must leave the tree under
        // home exactly as it was.
        const QStringList before = treeUnder(QDir::homePath());
        for (const Location location : allLocations())
            QVERIFY(!location().isEmpty());
        AppPaths::tightenPermissions(AppPaths::claudeMd());
        AppPaths::tightenDirPermissions(AppPaths::plansDir());
        QCOMPARE(treeUnder(QDir::homePath()), before);
    }

    // The file starts readable by others. Tightening must leave it at 0600 and the folder at 0700.
    void tighteningSetsOwnerOnlyModes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("secret.json");
        QFile(file).open(QIODevice::WriteOnly);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        AppPaths::tightenPermissions(file);
        QCOMPARE(fileMode(file), 0600);
        AppPaths::tightenDirPermissions(dir.path());
        QCOMPARE(fileMode(dir.path()), 0700);
    }

    void anotherHomeInItsOwnProcess()
    {
        // The child sees HOME as /home/me, whether or not that folder exists.
        const ChildRun run = runClassInChild("AppPathsOtherHomeTest", {{"DZ_CHILD_HOME", "/home/me"}});
        QVERIFY2(run.passed(), qPrintable(run.output));
    }

    // "none" leaves the runtime folder empty. "link" makes the studio path a symlink to another
    // folder. "foreign" creates the studio folder and hands it to another owner.
    void withoutADataFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("runtime folder") << "none";
        QTest::newRow("planted link") << "link";
        QTest::newRow("another user's folder") << "foreign";
    }
    void withoutADataFolder()
    {
        QFETCH(QString, setup);
        QTemporaryDir base;
        // The data home points below a regular file, so it can never be created and AppPaths must
        // fall back to the runtime folder.
        QFile(base.filePath("plain-file")).open(QIODevice::WriteOnly);
        const QString runtime = base.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        // The runtime folder is owner-only, as the fallback expects it to be.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString studio = runtime + "/RodozizUvezir";
        const QString elsewhere = base.filePath("elsewhere");
        if (setup == "link") {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, studio));
        } else if (setup == "foreign") {
            QVERIFY(QDir().mkpath(studio));
            QCOMPARE(::chown(QFile::encodeName(studio).constData(), 65534, 65534), 0);
        }
        // The child is told whether its profile save should succeed, and reports the result
        // through its exit code.
        const ChildRun run = runClassInChild("AppPathsFallbackTest",
                                             {{"DZ_CHILD_DATA_HOME", base.filePath("plain-file/data")},
                                              {"DZ_CHILD_RUNTIME_DIR", runtime},
                                              {"DZ_CHILD_EXPECT", setup == "none" ? "written" : "refused"}});
        QVERIFY2(run.passed(), qPrintable(run.output));
        // Only a folder the studio created itself gets written to, with modes 0700 and 0600. A
        // link or a foreign folder must receive no profile, either at its target or at the studio
        // path.
        if (setup == "none") {
            QCOMPARE(fileMode(studio), 0700);
            QCOMPARE(fileMode(studio + "/profile.json"), 0600);
        } else {
            QVERIFY(!QFile::exists(elsewhere + "/profile.json"));
            QVERIFY(!QFile::exists(studio + "/profile.json"));
        }
    }
};

// Runs only as a child of AppPathsTest: the folder table is fixed per process.
class AppPathsOtherHomeTest : public QObject
{
    Q_OBJECT
private slots:
    // With HOME replaced, paths are built from /home/me. Reading every location must not create
    // /home/me, which is checked by comparing whether it existed before and after.
    void locationsFollowTheHome()
    {
        if (!isChildRunOf("AppPathsOtherHomeTest"))
            QSKIP("started by AppPathsTest in a process of its own");
        applyChildVariable("DZ_CHILD_HOME", "HOME");
        const bool existed = QFileInfo::exists("/home/me");
        QCOMPARE(AppPaths::memoryDir(), QStringLiteral("/home/me/.claude/projects/-home-me-Documents-Claude/memory"));
        QCOMPARE(AppPaths::claudeCodeSessionsDir(),
                 QStringLiteral("/home/me/.claude/projects/-home-me-Documents-Claude"));
        for (const Location location : allLocations())
            location();
        QCOMPARE(QFileInfo(ProfileStore::profilePath()).absolutePath(), AppPaths::appSupport());
        QCOMPARE(QFileInfo::exists("/home/me"), existed);
    }
};

class AppPathsFallbackTest : public QObject
{
    Q_OBJECT
private slots:
    // The data home cannot be created, so appSupport becomes the runtime folder. In the "written"
    // case, a fresh ProfileStore must read the profile back from disk. In the "refused" case, the
    // save reports an error starting with saveFailedPrefix, yet the store still holds the profile
    // it just created.
    void theRuntimeFolderStandsInAndIsTrustedOnlyWhenOurs()
    {
        if (!isChildRunOf("AppPathsFallbackTest"))
            QSKIP("started by AppPathsTest in a process of its own");
        applyChildVariable("DZ_CHILD_DATA_HOME", "XDG_DATA_HOME");
        applyChildVariable("DZ_CHILD_RUNTIME_DIR", "XDG_RUNTIME_DIR");
        QVERIFY(AppPaths::appSupportIsFallback());
        QCOMPARE(AppPaths::appSupport(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/RodozizUvezir");
        ProfileStore store;
        store.createProfile("a@b", "email");
        if (qEnvironmentVariable("DZ_CHILD_EXPECT") == "written") {
            QVERIFY(!store.lastError());
            ProfileStore reader;
            QVERIFY(reader.hasProfile());
        } else {
            QVERIFY(store.lastError());
            QVERIFY2(store.lastError()->startsWith(ProfileStore::saveFailedPrefix), qPrintable(*store.lastError()));
            QVERIFY(store.hasProfile());
        }
    }
};

DZ_TEST(AppPathsTest)
DZ_TEST(AppPathsOtherHomeTest)
DZ_TEST(AppPathsFallbackTest)
#include "tst_AppPaths.moc"
