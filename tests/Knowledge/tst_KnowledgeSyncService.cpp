/*
 * Tests KnowledgeSyncService, which copies JSON files from the distilled knowledge folder into the
 * app's knowledge overlay, placing each one below the library folder (PatternLibrary,
 * AestheticLibrary or Heuristics) found in its path. Each test builds a SyncRig with an empty
 * distilled folder, a reset profile store whose learning lane is set as the test needs, and a
 * fixed clock. It then attaches the service to an optional bundled library and the profile store,
 * and lets the event loop run the queued sync. Signals are checked in emission order through
 * SignalRecorder, and library reloads through lastRefreshAtChanged. The assertions cover gating by
 * profile and lane, routing, copies driven by modification time, failure reports in lastError,
 * timer syncs and walks over unusual trees.
 */
#include "KnowledgeTree.h"

#include "support/FileSizeLimit.h"
#include "support/OwnerRights.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/ProfileStore.h"
#include "Knowledge/KnowledgeSyncService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Injected through setClock so that lastSyncAt can be compared for exact equality, whatever the
// real time is when the test runs.
const QDateTime syncTime = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

// Maps a path relative to the distilled folder to an absolute one; the relative part is joined as
// given, with no check.
QString distilled(const QString &relative)
{
    return QDir(AppPaths::distilledKnowledgeDir()).filePath(relative);
}

// The default body "{}" is a valid empty JSON object, so a file counts as a JSON document unless a
// test needs specific content. Callers use the returned value as the written file's path.
QString writeDistilled(const QString &relative, const QByteArray &bytes = "{}")
{
    return KnowledgeTree::write(distilled(relative), bytes);
}

// The file is opened read-write because setFileTime works on an open file. A failure only warns,
// so the test goes on and the later copy assertions show the problem. Tests move a source's time
// forward (for example by 60 s) so that it is newer than its copy even when both were written
// within the same second.
void setTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(time, QFileDevice::FileModificationTime))
        qWarning("cannot set the time of %s", qPrintable(path));
}

// Returns an empty array when the file cannot be opened, so a missing copy compares unequal to any
// expected non-empty bytes.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh distilled folder, overlay and bundle, and a profile store whose
// profile has the learning lane as the test says.
struct SyncRig
{
    // Members are destroyed in reverse order, so sync goes before the profile store that attach
    // was given a pointer to.
    KnowledgeTree tree;
    ProfileStore profiles;
    KnowledgeSyncService sync;

    // Passing an empty learning value leaves the lane unset, which is the "lane absent" case.
    // Passing profile as false skips creating a profile, so no lane exists at all. The distilled
    // folder is removed and recreated so that every test starts from an empty source tree.
    explicit SyncRig(std::optional<bool> learning = true, bool profile = true)
    {
        QDir(AppPaths::distilledKnowledgeDir()).removeRecursively();
        QDir().mkpath(AppPaths::distilledKnowledgeDir());
        profiles.reset();
        if (profile) {
            profiles.createProfile(QStringLiteral("learner@example.org"), QString());
            if (learning)
                profiles.setLane(QStringLiteral("o-learning"), *learning);
        }
        sync.setClock([] { return syncTime; });
    }
    // Clears profiles and the distilled folder so that nothing leaks into the next test's rig.
    ~SyncRig()
    {
        profiles.reset();
        QDir(AppPaths::distilledKnowledgeDir()).removeRecursively();
    }

    // Runs the queued sync.
    void syncNow()
    {
        // manualRefresh only queues the sync, and a single processEvents pass runs it, so the
        // assertions that follow see its result.
        sync.manualRefresh();
        QCoreApplication::processEvents();
    }
};

} // namespace

class KnowledgeSyncTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row turns off exactly one precondition: the profile store, the profile, the lane, the
    // lane's value, or the distilled folder. The folder case removes the folder after the twenty
    // files have been written.
    void nothingHappensUnlessTheLaneIsOn_data()
    {
        QTest::addColumn<bool>("store");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<std::optional<bool>>("learning");
        QTest::addColumn<bool>("folder");
        QTest::newRow("no profile store") << false << true << std::optional(true) << true;
        QTest::newRow("no profile") << true << false << std::optional(true) << true;
        QTest::newRow("lane absent") << true << true << std::optional<bool>() << true;
        QTest::newRow("lane off") << true << true << std::optional(false) << true;
        QTest::newRow("no distilled folder") << true << true << std::optional(true) << false;
    }
    void nothingHappensUnlessTheLaneIsOn()
    {
        QFETCH(bool, store);
        QFETCH(bool, profile);
        QFETCH(std::optional<bool>, learning);
        QFETCH(bool, folder);
        SyncRig rig(learning, profile);
        for (int n = 0; n < 20; ++n)
            writeDistilled(QStringLiteral("PatternLibrary/p%1.json").arg(n));
        if (!folder)
            QDir(AppPaths::distilledKnowledgeDir()).removeRecursively();
        const auto library = loadedLibrary();
        QSignalSpy reloads(library.get(), &BundledKnowledgeService::lastRefreshAtChanged);
        SignalRecorder recorder(&rig.sync);
        // When store is false the service gets a null profile store.
        rig.sync.attach(library.get(), store ? &rig.profiles : nullptr);
        // Runs the sync that attach queues, before the manual one.
        QCoreApplication::processEvents();
        rig.syncNow();
        // Neither the attach sync nor the manual sync may emit any signal.
        QCOMPARE(recorder.names(), QStringList());
        QVERIFY(QDir(AppPaths::appKnowledgePatternsDir()).isEmpty());
        // Gives a late library reload time to arrive, so that a count of zero means none happened.
        QTest::qWait(100);
        QCOMPARE(reloads.size(), 0);
    }

    // Each destination is relative to the parent of the app's knowledge folder. PatternLibrary
    // wins over Heuristics even when Heuristics comes first in the path. Dot files, hidden folders
    // and index.json are copied, and names with quotes and a line break keep those characters. The
    // extension match is case-sensitive, so big.JSON is skipped, and files outside every marker
    // are ignored.
    void filesGoBelowTheFirstMarker_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination"); // empty: not copied
        const QString patterns = QStringLiteral("knowledge/PatternLibrary/");
        QTest::newRow("heuristics") << "x/Heuristics/checks.json" << "knowledge/Heuristics/checks.json";
        QTest::newRow("aesthetics below") << "x/AestheticLibrary/moods/calm.json"
                                          << "knowledge/AestheticLibrary/moods/calm.json";
        QTest::newRow("patterns at the top") << "PatternLibrary/hero/split.json" << patterns + "hero/split.json";
        QTest::newRow("patterns win") << "a/Heuristics/b/PatternLibrary/c.json" << patterns + "c.json";
        QTest::newRow("index file") << "x/PatternLibrary/index.json" << patterns + "index.json";
        QTest::newRow("dot file") << "x/PatternLibrary/.dot.json" << patterns + ".dot.json";
        QTest::newRow("hidden folder") << ".x/PatternLibrary/.h/d.json" << patterns + ".h/d.json";
        QTest::newRow("no marker") << "loose/item.json" << "";
        QTest::newRow("upper-case extension") << "x/PatternLibrary/big.JSON" << "";
        QTest::newRow("text file") << "x/PatternLibrary/notes.txt" << "";
        QTest::newRow("quotes and a line break") << "x/PatternLibrary/a \"q\"\nb.json"
                                                 << patterns + "a \"q\"\nb.json";
    }
    void filesGoBelowTheFirstMarker()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        SyncRig rig;
        // The distinct body lets the copy be identified by its bytes at the destination.
        writeDistilled(source, "{\"id\":\"routed\"}");
        // Decoys that are never copied: a folder named like a JSON file and a link to one.
        QDir().mkpath(distilled("x/PatternLibrary/y.json"));
        // The link's target lies outside every marker folder, so neither the target nor the link
        // adds an import. This keeps totalImports at exactly 0 or 1.
        const QString target = writeDistilled("elsewhere/t.json");
        QFile::link(target, distilled("x/PatternLibrary/l.json"));
        // With no library attached, the sync copies files but has nothing to reload.
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        // Appending the destination, which starts with "knowledge/", to this prefix gives the
        // absolute copy path.
        const QString appSupport = QFileInfo(AppPaths::appKnowledgeDir()).path() + u'/';
        QCOMPARE(rig.sync.totalImports(), destination.isEmpty() ? 0 : 1);
        if (!destination.isEmpty())
            QCOMPARE(contents(appSupport + destination), QByteArray("{\"id\":\"routed\"}"));
        QVERIFY(!QFileInfo::exists(AppPaths::appKnowledgePatternsDir() + "/y.json"));
        QVERIFY(!QFileInfo::exists(AppPaths::appKnowledgePatternsDir() + "/l.json"));
    }

    // The bundle already holds a pattern at the same relative path, and after the sync the
    // overlay's distilled version is the one documents() returns first. The four imports are
    // split, calm, set and not-an-item; "[1]" is still copied but contributes no heuristic.
    // set.json's items array adds two heuristics. The source label is built from distilled_at.
    void theFirstSyncImportsEverythingAndReloadsOnce()
    {
        SyncRig rig;
        rig.tree.bundle("PatternLibrary/hero/split.json", QJsonObject{{"id", "bundled"}});
        writeDistilled("PatternLibrary/hero/split.json", R"({"id":"distilled","distilled_at":"2025-03-01"})");
        writeDistilled("AestheticLibrary/calm.json");
        writeDistilled("Heuristics/set.json", R"({"items":[{"id":"a"},{"id":"b"}]})");
        writeDistilled("Heuristics/not-an-item.json", "[1]");
        const auto library = loadedLibrary();
        // The overlay is empty before the sync, so every overlay count below comes from this sync.
        QCOMPARE(library->overlayPatterns(), 0);
        QSignalSpy reloads(library.get(), &BundledKnowledgeService::lastRefreshAtChanged);
        SignalRecorder recorder(&rig.sync);
        rig.sync.attach(library.get(), &rig.profiles);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sync.lastImportCount(), 4);
        QCOMPARE(rig.sync.totalImports(), 4);
        QCOMPARE(rig.sync.lastSyncAt(), std::optional(syncTime));
        QCOMPARE(recorder.names(),
                 (QStringList{"lastImportCountChanged", "totalImportsChanged", "lastSyncAtChanged"}));
        // The reload arrives asynchronously. After it, a 200 ms wait confirms that four imported
        // files still produce exactly one reload.
        QVERIFY(reloads.wait(20000));
        QTest::qWait(200);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(library->patternsLoaded(), 1);
        QCOMPARE(library->overlayPatterns(), 1);
        QCOMPARE(library->overlayAesthetics(), 1);
        QCOMPARE(library->overlayHeuristics(), 2);
        QCOMPARE(library->documents().first().title, QStringLiteral("distilled"));
        QCOMPARE(library->documents().first().source.label(), QStringLiteral("from O \u00B7 2025-03-01"));
    }

    // A sync with no changed source emits nothing and leaves totalImports at 2. Once a.json is
    // rewritten with a later time, only it is copied, so the total goes from 2 to 3.
    // lastSyncAtChanged is not emitted again because the fixed clock returns the same time.
    void onlyChangedFilesAreCopiedAgain()
    {
        SyncRig rig;
        const QString first = writeDistilled("PatternLibrary/a.json", "{\"v\":1}");
        writeDistilled("PatternLibrary/b.json");
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sync.totalImports(), 2);

        SignalRecorder recorder(&rig.sync);
        rig.syncNow();
        QCOMPARE(recorder.names(), QStringList());
        QCOMPARE(rig.sync.totalImports(), 2);

        // The destination was changed meanwhile: it is replaced, not merged.
        KnowledgeTree::write(AppPaths::appKnowledgePatternsDir() + "/a.json", "{\"v\":1, \"local\":true, \"x\":\"longer\"}");
        KnowledgeTree::write(first, "{\"v\":2}");
        // Moves the source a minute ahead so that it is newer than the locally edited copy written
        // just before.
        setTime(first, QDateTime::currentDateTimeUtc().addSecs(60));
        rig.syncNow();
        QCOMPARE(rig.sync.lastImportCount(), 1);
        QCOMPARE(rig.sync.totalImports(), 3);
        QCOMPARE(contents(AppPaths::appKnowledgePatternsDir() + "/a.json"), QByteArray("{\"v\":2}"));
        QCOMPARE(recorder.names(), (QStringList{"lastImportCountChanged", "totalImportsChanged"}));
    }

    // A copy that fails (a source the studio cannot read, a full disk) leaves
    // the earlier document where it was, says which file failed, and is
    // made at the next sync.
    void aFailedCopyKeepsTheEarlierDocument_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("unreadable source") << true;
        QTest::newRow("disk full") << false;
    }
    // Both rows make the second copy fail and then expect the old bytes, no extra file, a named
    // error and an unchanged total. Restoring the permissions then lets the next sync copy the
    // file without touching its time again.
    void aFailedCopyKeepsTheEarlierDocument()
    {
        QFETCH(bool, unreadable);
        SyncRig rig;
        const QString source = writeDistilled("PatternLibrary/hero/split.json", "{\"v\":1}");
        const QString copy = AppPaths::appKnowledgePatternsDir() + "/hero/split.json";
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        QCOMPARE(contents(copy), QByteArray("{\"v\":1}"));

        const QByteArray second = "{\"v\":2, \"text\":\"a much longer second version of the pattern\"}";
        KnowledgeTree::write(source, second);
        setTime(source, QDateTime::currentDateTimeUtc().addSecs(60));
        if (unreadable) {
            // Clearing all permission bits makes the source unreadable. The test only proceeds
            // when owner.holds() is true.
            QVERIFY(QFile::setPermissions(source, {}));
            OwnerRightsOnly owner;
            QVERIFY(owner.holds());
            rig.syncNow();
        } else {
            // The second body is far longer than 16 bytes, while the first copy is only 7.
            FileSizeLimit full(16);
            rig.syncNow();
        }
        QCOMPARE(contents(copy), QByteArray("{\"v\":1}"));
        // Hidden files are listed too, so any leftover from the failed write would show here next
        // to split.json.
        QCOMPARE(QDir(QFileInfo(copy).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"split.json"});
        QVERIFY(rig.sync.lastError());
        // The message starts with the source's base name and carries a non-empty reason after the
        // prefix.
        QVERIFY2(rig.sync.lastError()->startsWith(QStringLiteral("copy split.json: "))
                     && rig.sync.lastError()->size() > QStringLiteral("copy split.json: ").size(),
                 qPrintable(*rig.sync.lastError()));
        QCOMPARE(rig.sync.totalImports(), 1);

        // The source keeps the time set before the failure, so this copy shows that failed files
        // are retried rather than skipped as already seen.
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner));
        rig.syncNow();
        QCOMPARE(contents(copy), second);
        QCOMPARE(rig.sync.totalImports(), 2);
    }

    // Files with older times than the newest copy, and files whose copy
    // failed, are still copied at the next sync.
    void olderAndFailedFilesAreCopiedLater()
    {
        SyncRig rig;
        const QString newest = writeDistilled("PatternLibrary/new.json");
        // Puts the newest source an hour ahead. Sources older than the newest copy must still be
        // picked up later, as the unpacked.json case checks.
        setTime(newest, QDateTime::currentDateTimeUtc().addSecs(3600));
        // A regular file where the aesthetics' folder "moods" should be.
        KnowledgeTree::write(AppPaths::appKnowledgeAestheticsDir() + "/moods", "blocking");
        writeDistilled("AestheticLibrary/moods/calm.json");
        writeDistilled("AestheticLibrary/ok.json");
        // calm.json cannot be placed while "moods" is a regular file, so only new.json and ok.json
        // are imported.
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sync.totalImports(), 2);
        QVERIFY(rig.sync.lastError());
        QVERIFY2(rig.sync.lastError()->startsWith(QStringLiteral("copy calm.json: ")), qPrintable(*rig.sync.lastError()));
        QVERIFY(rig.sync.lastError()->size() > QStringLiteral("copy calm.json: ").size());
        const std::optional<QString> error = rig.sync.lastError();

        const QString old = writeDistilled("PatternLibrary/unpacked.json");
        // Three years old, which is far older than every file already copied.
        setTime(old, QDateTime::currentDateTimeUtc().addYears(-3));
        QFile::remove(AppPaths::appKnowledgeAestheticsDir() + "/moods");
        rig.syncNow();
        // The two imports are unpacked.json and the retried calm.json, taking the total from 2 to
        // 4.
        QCOMPARE(rig.sync.lastImportCount(), 2);
        QCOMPARE(rig.sync.totalImports(), 4);
        QVERIFY(QFileInfo::exists(AppPaths::appKnowledgePatternsDir() + "/unpacked.json"));
        QVERIFY(QFileInfo::exists(AppPaths::appKnowledgeAestheticsDir() + "/moods/calm.json"));
        // A sync with no failures leaves the earlier error in place instead of clearing it.
        QCOMPARE(rig.sync.lastError(), error);
    }

    void theTimerKeepsSyncing()
    {
        // The lane is off, so the first timer ticks must copy nothing.
        SyncRig rig(false);
        const auto library = loadedLibrary();
        QSignalSpy reloads(library.get(), &BundledKnowledgeService::lastRefreshAtChanged);
        const QString file = writeDistilled("PatternLibrary/a.json");
        rig.sync.setInterval(100ms);
        rig.sync.attach(library.get(), &rig.profiles);
        // About two 100 ms intervals pass with the lane off.
        QTest::qWait(250);
        QCOMPARE(rig.sync.totalImports(), 0);
        // Turning the lane on is picked up by the timer alone, without a manual refresh.
        rig.profiles.setLane(QStringLiteral("o-learning"), true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.sync.totalImports(), 1, 5000);
        // Makes the file newer than its copy so that a later tick imports it again. The second
        // reload comes from that second importing sync.
        setTime(file, QDateTime::currentDateTimeUtc().addSecs(120));
        QTRY_COMPARE_WITH_TIMEOUT(rig.sync.totalImports(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 2, 20000);
    }

    // Its timer syncs while it lives and goes with it: a file distilled
    // afterwards is imported by nobody.
    void destroyedWhileItsTimerRuns()
    {
        // The rig's own service is never attached, so its total stays 0. The second service with a
        // 10 ms interval does the syncing until it is destroyed.
        SyncRig rig;
        auto sync = std::make_unique<KnowledgeSyncService>();
        sync->setInterval(10ms);
        sync->attach(nullptr, &rig.profiles);
        writeDistilled("PatternLibrary/before.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(AppPaths::appKnowledgePatternsDir() + "/before.json"), 5000);
        sync.reset();
        writeDistilled("PatternLibrary/after.json");
        QTest::qWait(300); // thirty of its intervals
        QVERIFY(!QFileInfo::exists(AppPaths::appKnowledgePatternsDir() + "/after.json"));
        QCOMPARE(rig.sync.totalImports(), 0);
    }

    // The tree holds 10,000 files, a path sixty levels deep, a link back to the distilled root,
    // and a name that is not UTF-8. At least 10,001 imports are expected, the deep file keeps its
    // relative path, and the looping link is not copied as a folder.
    void oddTreesEndTheWalk()
    {
        SyncRig rig;
        for (int n = 0; n < 10000; ++n)
            writeDistilled(QStringLiteral("PatternLibrary/many/f%1.json").arg(n));
        QString deep = QStringLiteral("Heuristics");
        for (int n = 0; n < 60; ++n)
            deep += QStringLiteral("/d");
        writeDistilled(deep + "/deep.json");
        QFile::link(AppPaths::distilledKnowledgeDir(), distilled("PatternLibrary/loop"));
        // A name that is not UTF-8: the walk goes on past it.
        const QByteArray oddName =
            QFile::encodeName(AppPaths::distilledKnowledgeDir()) + QByteArray("/PatternLibrary/bad-\xff\xfe.json");
        const QByteArray oddCopy = QFile::encodeName(AppPaths::appKnowledgePatternsDir()) + "/bad-\xff\xfe.json";
        // The file is created through a raw byte path because a QString name cannot carry the
        // invalid UTF-8 bytes.
        const int descriptor = ::open(oddName.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(descriptor >= 0);
        ::close(descriptor);
        // Removes the odd source and its copy however the test ends.
        const auto removeOddFiles = qScopeGuard([&] {
            ::unlink(oddName.constData());
            ::unlink(oddCopy.constData());
        });
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        QVERIFY(rig.sync.totalImports() >= 10001);
        // mid() drops the leading "Heuristics", leaving "/d/d/…", which is appended to the
        // heuristics overlay folder.
        QVERIFY(QFileInfo::exists(AppPaths::appKnowledgeHeuristicsDir() + deep.mid(QStringLiteral("Heuristics").size()) + "/deep.json"));
        QVERIFY(!QFileInfo::exists(AppPaths::appKnowledgePatternsDir() + "/loop"));
    }

    void aDistilledFileInPlaceOfTheFolderStopsQuietly()
    {
        SyncRig rig;
        QDir(AppPaths::distilledKnowledgeDir()).removeRecursively();
        // The distilled path becomes a regular file, and the sync must stop without emitting any
        // signal.
        KnowledgeTree::write(AppPaths::distilledKnowledgeDir(), "not a folder");
        SignalRecorder recorder(&rig.sync);
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        QCOMPARE(recorder.names(), QStringList());
        // Frees the path so that the next rig can recreate the folder there.
        QFile::remove(AppPaths::distilledKnowledgeDir());
    }

    void anOverlayFolderReplacedByAFileIsReported()
    {
        SyncRig rig;
        QDir(AppPaths::appKnowledgeHeuristicsDir()).removeRecursively();
        // The heuristics overlay folder becomes a regular file. p.json is still copied, so one
        // folder's failure does not stop the others, while h.json is reported in lastError.
        KnowledgeTree::write(AppPaths::appKnowledgeHeuristicsDir(), "not a folder");
        writeDistilled("Heuristics/h.json");
        writeDistilled("PatternLibrary/p.json");
        rig.sync.attach(nullptr, &rig.profiles);
        QCoreApplication::processEvents();
        QCOMPARE(rig.sync.totalImports(), 1);
        QVERIFY(rig.sync.lastError() && rig.sync.lastError()->startsWith(QStringLiteral("copy h.json: ")));
    }
};

DZ_TEST(KnowledgeSyncTest)

#include "tst_KnowledgeSyncService.moc"
