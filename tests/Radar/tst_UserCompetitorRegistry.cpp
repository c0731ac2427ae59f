/*
 * Tests how CompetitorRadarService adds and removes the user's own competitors on the real
 * registry file. The tests cover the file's layout and key order, its fields and owner-only
 * permissions, how URL fields are built, and refusals that leave the bytes untouched. They also
 * cover replacement by id with unknown keys kept, backups of unreadable files, failed writes that
 * change neither the file nor the service, and exact text round trips. Each slot starts from
 * init's cleared radar and a system registry holding "acme-sys". Tests that compare timestamps fix
 * the service clock first, so the "updated" stamp and backup name are known.
 */
#include "RadarRig.h"

#include "support/FileSizeLimit.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QTest>

using namespace RadarRig;

namespace {

// The fixed moment fixRegistryClock hands out; the tests expect it as "2026-03-01T07:45:12Z" in
// "updated" and as "20260301T074512Z" in backup names.
const QDateTime registryClockTime(QDate(2026, 3, 1), QTime(7, 45, 12), Qt::UTC);

void fixRegistryClock(CompetitorRadarService &service)
{
    // Every time the service asks for the current time it gets registryClockTime, so two writes in
    // one test stamp the same value.
    service.setClock([] { return registryClockTime; });
}

QJsonArray userEntries()
{
    // QJsonValue::toArray gives an empty array when "competitors" is missing or not an array, so
    // at(0) on that result is only meaningful after an add.
    return userRegistry().value("competitors").toArray();
}

} // namespace

// Adding and removing the user's own competitors on the real file.
class UserCompetitorRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QtTest runs init before every slot; refusalsWriteNothing depends on "acme-sys" being in
        // the system registry written here.
        clearRadar();
        writeRegistry({QJsonObject{{"id", "acme-sys"}, {"name", "System"}}});
    }

    void anAddWritesOneSortedObject()
    {
        CompetitorRadarService service;
        // Waits through the event loop for the first refresh, so the stub checked at the end can
        // only come from the refresh the add sets off.
        QTRY_VERIFY(firstRefreshDone(service));
        QVERIFY(service.addUserCompetitor("acme", "Acme", "Acme Inc", "", "high", QString("https://acme.example"),
                                          std::nullopt, std::nullopt));
        const QByteArray bytes = userRegistryBytes();
        // Top-level keys sit on their own line indented four spaces.
        QVERIFY(bytes.contains("\n    \"competitors\""));
        // QJsonObject comparison ignores key order, so only these byte offsets prove the keys are
        // written sorted: competitors, updated, version.
        QVERIFY(bytes.indexOf("\"competitors\"") < bytes.indexOf("\"updated\""));
        QVERIFY(bytes.indexOf("\"updated\"") < bytes.indexOf("\"version\""));
        const QJsonObject registry = userRegistry();
        QCOMPARE(registry.value("version"), QJsonValue(1));
        // UTC to the whole second with a trailing Z and no fraction.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)").match(registry.value("updated").toString()).hasMatch());
        // The empty category becomes "custom", the missing query still yields a news_query built
        // from the name, and no edge means no differentiator_we_have key.
        QCOMPARE(registry.value("competitors").toArray(),
                 QJsonArray({QJsonObject{{"category", "custom"},
                                         {"id", "acme"},
                                         {"name", "Acme"},
                                         {"threat_level", "high"},
                                         {"urls", QJsonObject{{"news_query", "Acme update 2026"}, {"product", "https://acme.example"}}},
                                         {"vendor", "Acme Inc"}}}));
        // All group and other read/write bits must be clear on the written file.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QVERIFY(!(QFileInfo(AppPaths::userCompetitorRegistry()).permissions() & others));
        // The write's refresh brings the entry in as a stub.
        QTRY_VERIFY(entryOf(service, "acme"));
        // No snapshot exists for "acme", so the refreshed entry has no source date.
        QVERIFY(!entryOf(service, "acme")->sourceDate);
    }

    // Rows separate absent ("-", mapped to nullopt) from empty strings; empty values are treated
    // like absent and produce no "urls" key.
    void urlsAndEdge_data()
    {
        QTest::addColumn<QString>("product"); // "-" for absent
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QJsonValue>("urls"); // undefined for no key
        QTest::newRow("query alone") << "-" << "acme news" << "-" << QJsonValue(QJsonObject{{"news_query", "acme news"}});
        QTest::newRow("both") << "p" << "q" << "-" << QJsonValue(QJsonObject{{"news_query", "q"}, {"product", "p"}});
        QTest::newRow("neither") << "-" << "-" << "-" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty values") << "" << "" << "" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("edge") << "-" << "-" << "local-first" << QJsonValue(QJsonValue::Undefined);
    }

    void urlsAndEdge()
    {
        QFETCH(QString, product);
        QFETCH(QString, query);
        QFETCH(QString, edge);
        QFETCH(QJsonValue, urls);
        // Turns the "-" marker into nullopt and passes every other string, including "", as given.
        const auto given = [](const QString &value) { return value == "-" ? std::nullopt : std::optional<QString>(value); };
        CompetitorRadarService service;
        // A non-empty category such as "ai-ide" is stored unchanged rather than replaced by
        // "custom".
        QVERIFY(service.addUserCompetitor("acme", "Acme", "V", "ai-ide", "low", given(product), given(query), given(edge)));
        const QJsonObject entry = userEntries().at(0).toObject();
        QCOMPARE(entry.value("urls"), urls);
        QCOMPARE(entry.value("category"), QJsonValue("ai-ide"));
        // The differentiator key exists only in the row whose edge is non-empty.
        QCOMPARE(entry.contains("differentiator_we_have"), edge == "local-first");
    }

    void refusalsWriteNothing()
    {
        // Seeds an existing user file so the byte comparisons check that refusals leave it alone.
        writeUserRegistry({QJsonObject{{"id", "old"}}});
        const QByteArray before = userRegistryBytes();
        CompetitorRadarService service;
        // An id already in the system registry is refused before any write.
        QVERIFY(!service.addUserCompetitor("acme-sys", "System", "V", "custom", "low", {}, {}, {}));
        QCOMPARE(service.lastAddRefusal(), CompetitorRadarService::AddRefusal::systemRegistryID);
        QVERIFY(!service.addUserCompetitor("blank", "", "V", "custom", "low", {}, {}, {}));
        QCOMPARE(service.lastAddRefusal(), CompetitorRadarService::AddRefusal::blankName);
        QCOMPARE(userRegistryBytes(), before);
        // Removing an id that is not present returns false and leaves the file byte-for-byte
        // unchanged.
        QVERIFY(!service.removeUserCompetitor("absent"));
        QCOMPARE(userRegistryBytes(), before);
    }

    void sameIDReplacesAndUnknownKeysSurvive()
    {
        // The raw file carries an unknown top-level key and unknown entry keys that an add must
        // carry over.
        writeFile(AppPaths::userCompetitorRegistry(),
                  R"({"version": 1, "script_state": {"k": 1},
                      "competitors": [{"id": "acme", "name": "Old"}, {"id": "keep", "name": "K", "urls": {"x": "y"}, "notes": 1}]})");
        CompetitorRadarService service;
        fixRegistryClock(service);
        QVERIFY(service.addUserCompetitor("acme", "New", "V", "custom", "low", {}, {}, {}));
        QJsonArray entries = userEntries();
        // Replacing drops the old "acme" and appends the new one, so "keep" moves to index 0 and
        // "New" ends up at index 1.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).toObject().value("notes"), QJsonValue(1));
        QCOMPARE(entries.at(1).toObject().value("name"), QJsonValue("New"));
        QCOMPARE(userRegistry().value("script_state"), QJsonValue(QJsonObject{{"k", 1}}));
        // The add restamps "updated" from the fixed clock.
        QCOMPARE(userRegistry().value("updated"), QJsonValue("2026-03-01T07:45:12Z"));

        // A snapshot for "keep" makes it show in the service after refresh, and lets the test
        // check that removal leaves snapshots on disk.
        writeSnapshot("2026-01-01", "keep", {{"summary", "s"}});
        service.refresh();
        QVERIFY(entryOf(service, "keep"));
        // Rewrites the file with different top-level values, so the remove must read the current
        // file rather than a cached copy.
        writeFile(AppPaths::userCompetitorRegistry(),
                  QJsonDocument(QJsonObject{{"version", 7}, {"script_state", 2}, {"updated", "then"}, {"competitors", entries}}).toJson());
        QVERIFY(service.removeUserCompetitor("keep"));
        // Checked without QTRY: the remove drops the entry from the service at once.
        QVERIFY(!entryOf(service, "keep"));
        // Top-level keys from the file on disk survive a remove, while "updated" is restamped.
        QCOMPARE(userRegistry().value("version"), QJsonValue(7));
        QCOMPARE(userRegistry().value("script_state"), QJsonValue(2));
        QCOMPARE(userRegistry().value("updated"), QJsonValue("2026-03-01T07:45:12Z"));
        QCOMPARE(userEntries().size(), 1);
        // Removing a competitor does not delete its snapshots.
        QVERIFY(QFileInfo::exists(radarFile("snapshots/2026-01-01/keep.json")));
    }

    void anUnreadableRegistryIsKeptBesideBeforeAnAdd_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QJsonValue>("kept"); // a top-level key the add keeps
        // Rows: a top-level array, invalid JSON with a trailing comma, and an object whose
        // competitors are not objects; only the last has a key "k" that survives.
        QTest::newRow("array") << QByteArray(R"([{"id": "x"}])") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("typo") << QByteArray(R"({"competitors": [{"id": "x"},]})") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("competitors not objects") << QByteArray(R"({"competitors": [1], "k": 2})") << QJsonValue(2);
    }

    void anUnreadableRegistryIsKeptBesideBeforeAnAdd()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QJsonValue, kept);
        writeFile(AppPaths::userCompetitorRegistry(), bytes);
        CompetitorRadarService service;
        fixRegistryClock(service);
        QVERIFY(service.addUserCompetitor("acme", "Acme", "V", "custom", "low", {}, {}, {}));
        // The backup sits beside the registry, named with ".bak-" and the fixed clock's compact
        // UTC stamp.
        QFile backup(AppPaths::userCompetitorRegistry() + ".bak-20260301T074512Z");
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), bytes);
        // Nothing from the unreadable file carries into the new list; it holds only "acme".
        QCOMPARE(userEntries().size(), 1);
        QCOMPARE(userEntries().at(0).toObject().value("id"), QJsonValue("acme"));
        QCOMPARE(userRegistry().value("k"), kept);
        // A remove on such a file finds nothing.
        writeFile(AppPaths::userCompetitorRegistry(), bytes);
        QVERIFY(!service.removeUserCompetitor("x"));
        // A remove that finds nothing neither rewrites nor backs up the file.
        QCOMPARE(userRegistryBytes(), bytes);
    }

    void aFailedWriteChangesNothing()
    {
        // Larger than the limit below, which the captured lines stay within.
        writeUserRegistry({QJsonObject{{"id", "keep"}, {"name", "Keep"}, {"notes", QString(2000, 'n')}},
                           QJsonObject{{"id", "gone"}}});
        const QByteArray before = userRegistryBytes();
        CompetitorRadarService service;
        QTRY_VERIFY(entryOf(service, "keep"));
        StdoutCapture capture;
        bool added = true;
        bool removed = true;
        QString addError;
        {
            // Both calls run while the limit is in force; the registry is over 1000 bytes, so both
            // writes fail, and the limit ends with the block before output is read.
            FileSizeLimit limit(1000);
            added = service.addUserCompetitor("acme", "Acme", "V", "custom", "low", {}, {}, {});
            // Read straight after the add, before the remove's failure can overwrite it.
            addError = service.lastWriteError();
            removed = service.removeUserCompetitor("gone");
        }
        const QString output = capture.text();
        QVERIFY(!added);
        QVERIFY(!removed);
        QCOMPARE(service.lastAddRefusal(), CompetitorRadarService::AddRefusal::writeFailed);
        QVERIFY(!addError.isEmpty());
        QVERIFY2(output.contains("[radar] persistUserRegistry failed: " + addError), qPrintable(output + " / " + addError));
        // Exactly one failure line for the add and one for the remove.
        QCOMPARE(output.count("[radar] persistUserRegistry failed: "), 2);
        QCOMPARE(userRegistryBytes(), before);
        // The service's entries are as before: "gone" is still present and "acme" was never added.
        QCOMPARE(entryIDs(service), QStringList({"gone", "keep", "acme-sys"}));
    }

    void textsRoundTripUnchanged()
    {
        // Holds a quote, a backslash, a newline, an emoji and a NUL character, all of which JSON
        // writing and reading must keep intact.
        const QString odd = QString::fromUtf8("quote \" back\\slash\nline 🙂 ") + QChar(u'\0') + "end";
        CompetitorRadarService service;
        QVERIFY(service.addUserCompetitor("odd", odd, odd, "custom", "low", std::nullopt, odd, odd));
        const QJsonObject entry = userEntries().at(0).toObject();
        QCOMPARE(entry.value("name").toString(), odd);
        QCOMPARE(entry.value("vendor").toString(), odd);
        QCOMPARE(entry.value("urls").toObject().value("news_query").toString(), odd);
        QCOMPARE(entry.value("differentiator_we_have").toString(), odd);
        QTRY_VERIFY(entryOf(service, "odd"));
        // The service's refreshed entry carries the same raw text as the file.
        QCOMPARE(entryOf(service, "odd")->name, odd);
    }
};
DZ_TEST(UserCompetitorRegistryTest)

#include "tst_UserCompetitorRegistry.moc"
