/*
 * Tests CompetitorRadarService's refresh. The first refresh runs on its own after construction, so
 * tests wait for the status line to change. Later refresh() calls have finished by the time they
 * return. A refresh reads the system registry, finds each id's snapshot in the newest sweep folder
 * with a usable object, and adds the user registry. It then orders the merged entries by threat
 * level and name.
 */
#include "RadarRig.h"

#include "support/TestMain.h"

#include <QTest>

#include <sys/stat.h>

using namespace RadarRig;

namespace {

// The name is only set when given, so entries without one test the default of using the id.
QJsonObject refreshEntry(const QString &id, const QString &threat, const QString &name = {})
{
    QJsonObject entry{{"id", id}, {"threat_level", threat}};
    if (!name.isEmpty())
        entry.insert("name", name);
    return entry;
}

} // namespace

// A refresh merges the outside script's registry, the newest usable snapshot
// of each competitor and the user's own entries into one ordered list.
class CompetitorRadarRefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearRadar(); }

    // Every row must leave the service showing "registry missing". The last row shows that one
    // non-object element is enough, even beside a valid object.
    void unusableRegistriesShowRegistryMissing_data()
    {
        QTest::addColumn<QByteArray>("registry"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("not json");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no competitors") << QByteArray("{}");
        QTest::newRow("a non-object element") << QByteArray(R"({"competitors": [{}, 1]})");
    }

    void unusableRegistriesShowRegistryMissing()
    {
        QFETCH(QByteArray, registry);
        writeUserRegistry({QJsonObject{{"id", "mine"}}});
        writeRegistry({QJsonObject{{"id", "acme"}}});
        CompetitorRadarService service;
        QCOMPARE(service.statusLine(), "Competitor radar \u00B7 not loaded yet");
        QTRY_VERIFY(firstRefreshDone(service));
        // Two rows after the first load: one system entry and one user entry.
        QCOMPARE(service.entries()->rowCount(), 2);
        const QDateTime loadedAt = service.lastRefreshed();
        QVERIFY(loadedAt.isValid());

        if (registry.isEmpty())
            QFile::remove(AppPaths::competitorRegistry());
        else
            writeRegistryBytes(registry);
        service.refresh();
        // An unusable system registry also hides the user entries, and it keeps the earlier
        // refresh time and empties the system ids.
        QCOMPARE(service.statusLine(), "Competitor radar \u00B7 registry missing");
        QCOMPARE(service.entries()->rowCount(), 0);
        QCOMPARE(service.lastRefreshed(), loadedAt);
        QVERIFY(!service.isRefreshing());
        QVERIFY(service.systemRegistryIDs().isEmpty());
    }

    // The status line counts all entries, then those with threat level "high", then those with no
    // snapshot. After the refresh, a and b are high, and only a has a snapshot, leaving two
    // without.
    void statusLineCounts()
    {
        writeRegistry({});
        CompetitorRadarService service;
        QTRY_COMPARE(service.statusLine(), "Tracking 0 \u00B7 0 high-threat \u00B7 0 no-snapshot-yet");

        writeRegistry({refreshEntry("a", "high"), refreshEntry("b", "high"), refreshEntry("c", "low")});
        writeSnapshot("2026-02-01", "a", {{"summary", "s"}});
        service.refresh();
        QCOMPARE(service.statusLine(), "Tracking 3 \u00B7 2 high-threat \u00B7 2 no-snapshot-yet");
    }

    // Acme gets the newer folder's snapshot, but its name and threat level still come from the
    // registry, and the name falls back to the id. Beta's newer file is an array, so the older
    // snapshot is used. Plain files and a symlink under snapshots are not treated as sweep
    // folders.
    void theNewestUsableSnapshotIsUsed()
    {
        writeRegistry({refreshEntry("acme", "high"), refreshEntry("beta", "low"), refreshEntry("gone", "low")});
        writeSnapshot("2026-02-01", "acme", {{"summary", "old"}});
        writeSnapshot("2026-02-03", "acme", {{"summary", "new"}, {"name", "Other"}, {"threat_level", "low"}});
        writeSnapshot("2026-02-01", "beta", {{"summary", "older beta"}});
        writeFile(radarFile("snapshots/2026-02-03/beta.json"), "[]");
        writeSnapshot("2026-02-01", "gone", {{"summary", "kept"}});
        writeFile(radarFile("snapshots/readme.txt"), "{}");
        writeFile(radarFile("snapshots/zzz-file"), "{}");
        // A link to a file is no sweep folder, and an unreadable folder is passed over.
        QVERIFY(QFile::link(radarFile("snapshots/readme.txt"), radarFile("snapshots/zzzz-link")));
        writeSnapshot("2026-09-09", "gone", {{"summary", "unreadable"}});
        ::chmod(qPrintable(radarFile("snapshots/2026-09-09")), 0);

        // Permissions are restored only after the first refresh has seen the unreadable folder, so
        // the next init can delete it.
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        ::chmod(qPrintable(radarFile("snapshots/2026-09-09")), 0700);
        const CompetitorDeepDive *acme = entryOf(service, "acme");
        QCOMPARE(acme->summary, QString("new"));
        QCOMPARE(acme->sourceDate, QString("2026-02-03"));
        QCOMPARE(acme->name, "acme");
        QCOMPARE(acme->threatLevel, "high");
        QCOMPARE(entryOf(service, "beta")->summary, QString("older beta"));
        // Root can read a folder with mode 0, so the fallback is only checked for other users.
        if (::geteuid() != 0)
            QCOMPARE(entryOf(service, "gone")->sourceDate, QString("2026-02-01"));
    }

    // "high" comes first, then "medium", then "low", then any other level, and within each group
    // the order is by name ignoring case. Levels must match exactly, so "High" sorts with the
    // others: "apex" before "Zed".
    void ordering()
    {
        writeRegistry({refreshEntry("other", "other", "Zed"), refreshEntry("cap", "High", "apex"),
                       refreshEntry("low", "low", "L"), refreshEntry("aardvark", "low", "aardvark"),
                       refreshEntry("zeta", "high", "zeta"), refreshEntry("beta", "high", "Beta"),
                       refreshEntry("alpha", "high", "alpha"), refreshEntry("medium", "medium", "M")});
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        QCOMPARE(entryIDs(service), QStringList({"alpha", "beta", "zeta", "medium", "aardvark", "low", "cap", "other"}));
    }

    // A user entry replaces a system entry with the same id. Within one registry a later duplicate
    // wins, and entries without a string id are dropped. systemRegistryIDs lists only the system
    // registry's ids.
    void userEntriesJoinAndLaterEntriesWin()
    {
        writeRegistry({refreshEntry("acme", "low", "System Acme"), refreshEntry("twice", "low", "First"),
                       refreshEntry("twice", "low", "Second"), QJsonObject{{"name", "no id"}}});
        writeUserRegistry({refreshEntry("acme", "high", "My Acme"), refreshEntry("mine", "medium", "Mine"),
                           QJsonObject{{"id", 4}}});
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        QCOMPARE(entryIDs(service), QStringList({"acme", "mine", "twice"}));
        QCOMPARE(entryOf(service, "acme")->name, "My Acme");
        QCOMPARE(entryOf(service, "twice")->name, "Second");
        QCOMPARE(service.systemRegistryIDs(), QSet<QString>({"acme", "twice"}));

        // A user registry that is not an array of objects adds nothing.
        writeFile(AppPaths::userCompetitorRegistry(), R"({"competitors": [{"id": "mine"}, 2]})");
        service.refresh();
        // One non-object element makes the whole user registry be ignored, so both rows are system
        // entries at low threat, ordered by name: "Second" before "System Acme".
        QCOMPARE(entryIDs(service), QStringList({"twice", "acme"}));
        QCOMPARE(entryOf(service, "acme")->name, "System Acme");
    }

    void anIDThatLeavesTheRadarRootGetsAStub()
    {
        // Ids with parent-directory parts or a backslash are kept as rows, but no snapshot is
        // looked up for them.
        writeRegistry({refreshEntry("../../x", "high"), refreshEntry("..", "low"), refreshEntry("a\\b", "low")});
        // Where the id would lead, were it used as a path: objects the page must not show.
        writeFile(AppPaths::claudeRoot() + "/x.json", R"({"summary": "outside"})");
        writeFile(radarFile("x.json"), R"({"summary": "outside"})");
        // A sweep folder must exist, or the snapshot lookup would not run at all.
        writeSnapshot("2026-01-01", "placeholder", {});
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        QCOMPARE(service.entries()->rowCount(), 3);
        for (const QString id : {"../../x", "..", "a\\b"}) {
            QVERIFY(!entryOf(service, id)->sourceDate);
            QVERIFY(!entryOf(service, id)->summary);
        }
    }

    // A registry over 25 MB is still read, and the entry without an id is dropped, leaving three
    // rows. The long id is kept, and the deeply nested snapshot does not count, so that entry has
    // no source date.
    void badInputIsPassedOver()
    {
        QJsonArray competitors;
        const QString longID(10 * 1024, QChar('i'));
        competitors.append(refreshEntry(longID, "low"));
        competitors.append(refreshEntry("deep", "low"));
        competitors.append(refreshEntry("bytes", "low"));
        competitors.append(QJsonObject{{"name", "no id"}});
        // About 50 MB of padding the radar does not read.
        const QString padding(1024 * 1024, QChar('p'));
        QJsonObject registry{{"competitors", competitors}};
        for (int i = 0; i < 25; ++i)
            registry.insert(QStringLiteral("pad%1").arg(i), padding);
        writeRegistryBytes(QJsonDocument(registry).toJson(QJsonDocument::Compact));
        QVERIFY(QFileInfo(AppPaths::competitorRegistry()).size() > 25 * 1024 * 1024);
        writeFile(radarFile("snapshots/2026-01-01/deep.json"), QByteArray(1000, '[') + QByteArray(1000, ']'));
        writeFile(radarFile("snapshots/2026-01-01/bytes.json"), "{\"summary\": \"\xff\xfe\xc3\"}");

        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        QCOMPARE(service.entries()->rowCount(), 3);
        QVERIFY(!entryOf(service, "deep")->sourceDate);
        QVERIFY(entryOf(service, longID));
    }
};
DZ_TEST(CompetitorRadarRefreshTest)

#include "tst_CompetitorRadarRefresh.moc"
