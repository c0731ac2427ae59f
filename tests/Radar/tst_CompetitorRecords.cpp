/*
 * Tests how CompetitorDeepDive builds a record. stubFromRegistry uses the registry entry alone,
 * and from adds a snapshot object and its folder date. Missing or mistyped keys take fixed
 * defaults, and some whole lists are emptied by one bad element. Rows also check the threat and
 * stance colours.
 */
#include "RadarRig.h"

#include "support/TestMain.h"

#include "Radar/CompetitorDeepDive.h"

#include <QTest>

namespace {

// Plain string literals: moc loses the class after some raw strings.
QJsonObject recordsJson(const char *text)
{
    // Text that does not parse gives an empty object.
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// One competitor's record from its registry entry and snapshot object: the
// defaults of every missing or mistyped key, and the colours the page draws.
class CompetitorRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // A stub has no snapshot fields. A non-string name falls back to the id, and a missing or
    // non-string id gives no record from either builder.
    void aRegistryEntryAloneGivesAStubWithTheDefaults()
    {
        const auto stub = CompetitorDeepDive::stubFromRegistry(recordsJson("{\"id\": \"acme\"}"));
        QVERIFY(stub);
        QCOMPARE(stub->name, "acme");
        QCOMPARE(stub->vendor, "?");
        QCOMPARE(stub->category, "?");
        QCOMPARE(stub->threatLevel, "medium");
        QVERIFY(!stub->differentiator);
        QVERIFY(!stub->sourceDate);
        QVERIFY(!stub->summary && !stub->stance && !stub->stanceReason);

        QCOMPARE(CompetitorDeepDive::stubFromRegistry(recordsJson("{\"id\": \"acme\", \"name\": 5}"))->name, "acme");
        QVERIFY(!CompetitorDeepDive::stubFromRegistry(recordsJson("{\"name\": \"x\"}")));
        QVERIFY(!CompetitorDeepDive::from(recordsJson("{\"id\": 7}"), {}, "2026-01-01"));
    }

    // The registry's name and threat level win over the snapshot's. Vendor stays "?" though the
    // snapshot has one, and an empty differentiator is kept as a value. A list with one non-string
    // element or a non-list becomes empty. Missing threat severity is "P3", missing opportunity
    // effort is "M", a non-string why is "", and a non-string stance reason is absent.
    void snapshotKeysTakeTheirDefaults()
    {
        const auto record = CompetitorDeepDive::from(
            recordsJson("{\"id\": \"acme\", \"name\": \"Acme\", \"threat_level\": \"low\", \"differentiator_we_have\": \"\"}"),
            recordsJson("{\"name\": \"Other\", \"threat_level\": \"high\", \"vendor\": \"V\", \"summary\": \"s\",\n"
"                            \"what_they_lack\": [\"a\", 1], \"what_they_ship_well\": [\"x\", \"y\"],\n"
"                            \"feature_deltas_since_last_check\": \"not a list\",\n"
"                            \"threats_to_dazeror\": [{\"threat\": \"t\"}, {\"threat\": \"u\", \"severity\": \"P0\", \"why\": \"w\"}],\n"
"                            \"opportunities_for_dazeror\": [{\"opportunity\": \"o\", \"why\": 3}],\n"
"                            \"stance\": \"lead\", \"stance_reason\": 9, \"evidence_links\": [\"https://a\", \"https://b\"]}"),
            "2026-02-03");
        QVERIFY(record);
        QCOMPARE(record->name, "Acme");
        QCOMPARE(record->threatLevel, "low");
        QCOMPARE(record->vendor, "?");
        QCOMPARE(record->differentiator, QString(""));
        QCOMPARE(record->summary, QString("s"));
        QCOMPARE(record->whatTheyLack, QStringList());
        QCOMPARE(record->whatTheyShipWell, QStringList({"x", "y"}));
        QCOMPARE(record->featureDeltas, QStringList());
        QCOMPARE(record->threats.size(), 2);
        QCOMPARE(record->threats[0].label, "t");
        QCOMPARE(record->threats[0].severity, "P3");
        QCOMPARE(record->threats[0].why, "");
        QCOMPARE(record->threats[1].severity, "P0");
        QCOMPARE(record->opportunities.size(), 1);
        QCOMPARE(record->opportunities[0].effort, "M");
        QCOMPARE(record->opportunities[0].why, "");
        QCOMPARE(record->stance, QString("lead"));
        QVERIFY(!record->stanceReason);
        QCOMPARE(record->evidenceLinks, QStringList({"https://a", "https://b"}));
        QCOMPARE(record->sourceDate, QString("2026-02-03"));

        // One non-object element in the threats list empties the whole list.
        const auto mixed = CompetitorDeepDive::from(recordsJson("{\"id\": \"acme\"}"),
                                                    recordsJson("{\"threats_to_dazeror\": [{\"threat\": \"t\"}, \"x\"]}"), "d");
        QVERIFY(mixed->threats.isEmpty());
    }

    // Row ids are made anew on each build, so two builds of the same input never share them, and a
    // threat and an opportunity never share one either.
    void eachBuildGivesFreshRowIDs()
    {
        const QJsonObject entry = recordsJson("{\"id\": \"acme\"}");
        const QJsonObject snapshot =
            recordsJson("{\"threats_to_dazeror\": [{\"threat\": \"t\"}], \"opportunities_for_dazeror\": [{\"opportunity\": \"o\"}]}");
        const auto first = CompetitorDeepDive::from(entry, snapshot, "d");
        const auto second = CompetitorDeepDive::from(entry, snapshot, "d");
        QVERIFY(!first->threats[0].id.isNull());
        QVERIFY(first->threats[0].id != second->threats[0].id);
        QVERIFY(first->opportunities[0].id != second->opportunities[0].id);
        QVERIFY(first->threats[0].id != first->opportunities[0].id);
    }

    // Only exact lowercase levels and stances get a colour, so capitalised values and a missing
    // stance give the grey.
    void colours_data()
    {
        QTest::addColumn<QString>("threat");
        QTest::addColumn<QString>("stance"); // "-" for none
        QTest::addColumn<QColor>("threatColour");
        QTest::addColumn<QColor>("stanceColour");
        const QColor grey = QColor::fromRgb(142, 142, 147);
        QTest::newRow("high/lead") << "high" << "lead" << QColor::fromRgbF(0.93f, 0.2f, 0.2f) << QColor::fromRgbF(0.13f, 0.77f, 0.37f);
        QTest::newRow("medium/match") << "medium" << "match" << QColor::fromRgbF(0.98f, 0.55f, 0.1f) << QColor::fromRgbF(0.85f, 0.69f, 0.21f);
        QTest::newRow("low/concede") << "low" << "concede" << QColor::fromRgbF(0.45f, 0.55f, 0.65f) << QColor::fromRgbF(0.5f, 0.55f, 0.65f);
        QTest::newRow("High/Lead") << "High" << "Lead" << grey << grey;
        QTest::newRow("other/none") << "other" << "-" << grey << grey;
    }

    void colours()
    {
        QFETCH(QString, threat);
        QFETCH(QString, stance);
        // The stance key is left out for "-", so the record has no stance.
        QJsonObject snapshot;
        if (stance != "-")
            snapshot.insert("stance", stance);
        const auto record = CompetitorDeepDive::from({{"id", "x"}, {"threat_level", threat}}, snapshot, "d");
        QTEST(record->threatColor(), "threatColour");
        QTEST(record->stanceColor(), "stanceColour");
    }
};
DZ_TEST(CompetitorRecordsTest)

#include "tst_CompetitorRecords.moc"
