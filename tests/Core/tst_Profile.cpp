/*
 * Tests how Profile reads and writes JSON, and how FleetNode and FleetSnapshot read strictly. The
 * reading rows show which malformed values refuse the whole profile with an error. They also show
 * how a display name is derived from the e-mail and which defaults fill in missing keys. Writing
 * is checked by the count of keys and by createdAt keeping only whole seconds. Equality treats
 * maps as unordered and lists as ordered. FleetSnapshotTest checks which node keys are required
 * and that a node's kind is kept even when it is not one of the named kinds.
 */
#include "support/TestMain.h"

#include "JsonObjects.h"

#include "Core/FleetSnapshot.h"
#include "Core/Profile.h"
#include "Platform/Json.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// These eight keys are written only when set. A default profile writes none of them and the full
// profile in writingAndReadingBack writes all of them.
const QStringList optionalKeys{"elevenLabsVoiceId", "openaiVoiceId", "personalVoiceID", "chosenBrainTier",
                               "chosenBrainModelID", "fleetSnapshot", "persona", "ssoProvider"};

// A gpuBox node whose display name is its id, with every optional field left unset.
FleetNode node(const QString &id)
{
    FleetNode n;
    n.id = id;
    n.displayName = id;
    n.kind = FleetNode::gpuBox;
    return n;
}

} // namespace

class ProfileTest : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("displayName"); // checked when readable
        // "a@b" gives "a", "@x" gives "x" and "plain" is kept whole. An empty e-mail or "@@" gives
        // "user".
        QTest::newRow("e-mail only") << QByteArray(R"({"email":"a@b"})") << true << "a";
        QTest::newRow("starts with @") << QByteArray(R"({"email":"@x"})") << true << "x";
        QTest::newRow("no @") << QByteArray(R"({"email":"plain"})") << true << "plain";
        QTest::newRow("empty e-mail") << QByteArray(R"({"email":""})") << true << "user";
        QTest::newRow("only @s") << QByteArray(R"({"email":"@@"})") << true << "user";
        // A stored display name is kept even when empty, with nothing derived from the e-mail.
        QTest::newRow("stored empty name") << QByteArray(R"({"email":"a@b","displayName":""})") << true << "";
        // An unknown persona name reads as no persona, but a persona of the wrong type refuses the
        // profile.
        QTest::newRow("unknown persona") << QByteArray(R"({"email":"a@b","persona":"wizard"})") << true << "a";
        QTest::newRow("persona as number") << QByteArray(R"({"email":"a@b","persona":3})") << false << "";
        QTest::newRow("null tier") << QByteArray(R"({"email":"a@b","chosenBrainTier":null})") << true << "a";
        // The tier must be an integer number, though null reads as no tier.
        QTest::newRow("tier as text") << QByteArray(R"({"email":"a@b","chosenBrainTier":"2"})") << false << "";
        QTest::newRow("fractional tier") << QByteArray(R"({"email":"a@b","chosenBrainTier":2.5})") << false << "";
        // Preferences missing any of their keys are refused. The next row shows the full key set.
        QTest::newRow("incomplete preferences")
            << QByteArray(R"({"email":"a@b","agentPreferences":{"designer":{"voice":"","examples":[]}}})") << false << "";
        QTest::newRow("preferences with a number in a list")
            << QByteArray(R"({"email":"a@b","agentPreferences":{"o":{"voice":"","focus":[1],"examples":[],
                             "negativeExamples":[],"customInstructions":""}}})")
            << false << "";
        // Unlike LLM's modifiedAt, createdAt refuses a fraction of a second.
        QTest::newRow("fractional date") << QByteArray(R"({"email":"a@b","createdAt":"2025-03-01T09:30:00.5Z"})")
                                         << false << "";
        // The snapshot lacks "consented", and that one nested error refuses the whole profile.
        QTest::newRow("snapshot without consent")
            << QByteArray(R"({"email":"a@b","fleetSnapshot":{"nodes":[],"scannedAt":"2025-03-01T09:30:00Z"}})") << false
            << "";
        QTest::newRow("lane flag as text") << QByteArray(R"({"email":"a@b","connectedLanes":{"free":"yes"}})") << false
                                           << "";
        QTest::newRow("flag as number") << QByteArray(R"({"email":"a@b","localOnly":1})") << false << "";
        // Unknown top-level keys are ignored.
        QTest::newRow("unknown key") << QByteArray(R"({"email":"a@b","unknownKey":1})") << true << "a";
        QTest::newRow("no e-mail") << QByteArray(R"({})") << false << "";
        QTest::newRow("e-mail as number") << QByteArray(R"({"email":5})") << false << "";
    }
    void reading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, displayName);
        QString error;
        const auto profile = Profile::fromJson(parse(json), &error);
        // Every refusal must also fill in the error text.
        QCOMPARE(profile.has_value(), readable);
        if (readable)
            QCOMPARE(profile->displayName, displayName);
        else
            QVERIFY(!error.isEmpty());
    }

    void readingAppliesNoClampsAndKeepsUnknownPersonaAbsent()
    {
        // Empty strings and unusual numbers are kept as read, and no fallback or range limit is
        // applied.
        const auto profile = Profile::fromJson(parse(R"({"email":"a@b","localBrainName":"","llmSortMode":"",
            "adapterManifestURL":"","voiceModeSilenceThreshold":10,"adapterUpdateIntervalMinutes":1,
            "persona":"wizard","chosenBrainTier":null})"));
        QVERIFY(profile);
        QCOMPARE(profile->localBrainName, QString());
        QCOMPARE(profile->llmSortMode, QString());
        QCOMPARE(profile->adapterManifestURL, QString());
        QCOMPARE(profile->voiceModeSilenceThreshold, 10.0);
        QCOMPARE(profile->adapterUpdateIntervalMinutes, 1);
        QVERIFY(!profile->persona);
        QVERIFY(!profile->chosenBrainTier);
    }

    void defaultsOfAnEmailOnlyReadAndOfConstruction()
    {
        // With no createdAt, the read uses the current time, so it must land within two seconds of
        // this.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto read = Profile::fromJson(parse(R"({"email":"a@b"})"));
        QVERIFY(read);
        QVERIFY(std::abs(read->createdAt.secsTo(before)) <= 2);
        QCOMPARE(read->localBrainName, QStringLiteral("Local Brain"));
        QCOMPARE(read->voiceModeSilenceThreshold, 1.5);
        QCOMPARE(read->llmSortMode, QStringLiteral("latest"));
        QCOMPARE(read->adapterUpdateIntervalMinutes, 15);
        QCOMPARE(read->adapterManifestURL, Profile::defaultAdapterManifestURL());
        QVERIFY(!Profile::defaultAdapterManifestURL().isEmpty());
        QVERIFY(read->agentPreferences.isEmpty() && read->connectedLanes.isEmpty() && read->seenCoachMarks.isEmpty());

        const QJsonObject flags = read->toJson();
        const QStringList trueFlags{"voiceGuidance",         "autoSpeakAgentMessages", "voiceModeEnabled",
                                    "adapterUpdatesEnabled", "soulEditingHints",       "didSeeConnectionDiagram",
                                    "didSeeCastIntro"};
        // Every bool written by a default profile is true only if it is one of these seven flags.
        for (auto it = flags.begin(); it != flags.end(); ++it) {
            if (it->isBool())
                QVERIFY2(it->toBool() == trueFlags.contains(it.key()), qPrintable(it.key()));
        }
        for (const QString &key : optionalKeys)
            QVERIFY2(!flags.contains(key), qPrintable(key));

        // An empty display name is derived from the e-mail. Construction leaves the two intro
        // flags false where a read sets them true, so they are set before comparing.
        Profile made("a@b", "", read->createdAt);
        QCOMPARE(made.displayName, QStringLiteral("a"));
        QVERIFY(!made.didSeeConnectionDiagram && !made.didSeeCastIntro);
        made.didSeeConnectionDiagram = made.didSeeCastIntro = true;
        QCOMPARE(made, *read);
    }

    void writingAndReadingBack()
    {
        // Subtracting 321 ms gives a creation time with a fraction of a second for the write to
        // drop.
        Profile profile("ann@example.com", "Ann", QDateTime::currentDateTimeUtc().addMSecs(-321));
        profile.personalVoiceID = "pv";
        profile.chosenBrainModelID = "qwen";
        profile.elevenLabsVoiceId = "el";
        profile.openaiVoiceId = "alloy";
        profile.chosenBrainTier = 2;
        profile.persona = Persona::power;
        profile.ssoProvider = "email";
        FleetSnapshot snapshot{{node("box")}, QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC), true};
        profile.fleetSnapshot = snapshot;
        // The repeated "a" is kept, since lists are compared in order with duplicates.
        profile.agentPreferences.insert("designer", AgentPreferences{"v", {"grids"}, {"a", "a"}, {"b"}, "be brief"});
        profile.connectedLanes.insert("free", true);

        const QJsonObject written = profile.toJson();
        // All 37 keys are written once every optional is set.
        QCOMPARE(written.size(), 37);
        for (const QString &key : optionalKeys)
            QVERIFY2(written.contains(key), qPrintable(key));
        // createdAt is written to whole seconds in UTC with a trailing Z.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(written.value("createdAt").toString())
                    .hasMatch());
        QCOMPARE(written.value("persona").toString(), QStringLiteral("power"));
        QCOMPARE(written.value("fleetSnapshot").toObject().value("scannedAt").toString(),
                 QStringLiteral("2025-03-01T09:30:00Z"));

        auto reread = Profile::fromJson(written);
        QVERIFY(reread);
        // Only the fraction of a second is lost.
        QVERIFY(*reread != profile);
        QCOMPARE(reread->createdAt.time().msec(), 0);
        reread->createdAt = profile.createdAt;
        QCOMPARE(*reread, profile);
    }

    void equalityComparesMapsAsMapsAndListsInOrder()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC);
        // Maps filled in different orders compare equal, while the same examples in another order
        // do not.
        Profile a("a@b", "", now), b("a@b", "", now);
        a.connectedLanes.insert("free", true);
        a.connectedLanes.insert("local", false);
        b.connectedLanes.insert("local", false);
        b.connectedLanes.insert("free", true);
        QCOMPARE(a, b);
        a.agentPreferences["o"].examples = {"x", "y"};
        b.agentPreferences["o"].examples = {"y", "x"};
        QVERIFY(a != b);
    }

    void personas()
    {
        QStringList rows;
        // Each persona is flattened to raw value, name, emoji and subtitle, in the order of
        // allCases().
        for (const Persona persona : Persona::allCases())
            rows << QStringList{persona.rawValue(), persona.displayName(), persona.emoji(), persona.subtitle()}.join('|');
        QCOMPARE(rows, QStringList({
                           u"student|Student|\U0001F393|Free AI \u00B7 fastest path \u00B7 no card"_qs,
                           u"professional|Professional|\U0001F4BC|Documents \u00B7 slides \u00B7 local folders"_qs,
                           u"explorer|Explorer|\U0001F9ED|Just looking around"_qs,
                           u"power|Power user|\u26A1\uFE0F|All surfaces \u00B7 expert mode"_qs,
                       }));
        QCOMPARE(Persona(Persona::student).setupSections(), QSet<QString>({"lanes-free", "voice", "privacy"}));
        QCOMPARE(Persona(Persona::explorer).setupSections(), QSet<QString>({"lanes-free", "privacy"}));
        QCOMPARE(Persona(Persona::professional).setupSections(),
                 QSet<QString>({"lanes-frontier", "lanes-free", "voice", "folders", "privacy"}));
        // The power persona has eight setup sections, one of them adapter updates.
        QCOMPARE(Persona(Persona::power).setupSections().size(), 8);
        QVERIFY(Persona(Persona::power).setupSections().contains("adapter-updates"));
        QCOMPARE(Persona::fromRawValue("explorer"), Persona::explorer);
        QVERIFY(!Persona::fromRawValue("Student"));
    }
};

class FleetSnapshotTest : public QObject
{
    Q_OBJECT
private slots:
    void nodeWritesRequiredKeysAndOnlyPresentOptionals()
    {
        // These six keys are always written. The list is sorted by keys(), not in write order.
        FleetNode minimal = node("a");
        QCOMPARE(minimal.toJson().keys(),
                 QStringList({"displayName", "hasANE", "id", "kind", "reachable", "runsOllama"}));
        FleetNode full = minimal;
        full.cpu = "x86";
        full.cpuCores = 16;
        full.ramGB = 64;
        full.gpuName = "gpu";
        full.gpuCores = 40;
        full.vramGB = 24;
        full.storageGB = 1000;
        full.tier = "big";
        full.ipAddress = "192.168.1.20";
        full.macAddress = "aa:bb";
        // The six required keys plus the ten optionals set above make 16.
        QCOMPARE(full.toJson().size(), 16);
        QCOMPARE(FleetNode::fromJson(full.toJson()), full);
    }

    void readingIsStrictButKeepsUnknownKinds()
    {
        // An unknown kind is kept as it is, and a null ramGB reads as absent.
        const auto strange = FleetNode::fromJson(parse(R"({"id":"a","displayName":"A","kind":"toaster",
            "reachable":true,"hasANE":false,"runsOllama":false,"ramGB":null})"));
        QVERIFY(strange);
        QCOMPARE(strange->kind, QStringLiteral("toaster"));
        QVERIFY(!strange->ramGB);
        // A missing runsOllama, or cpuCores given as text, refuses the node.
        QVERIFY(!FleetNode::fromJson(parse(R"({"id":"a","displayName":"A","kind":"router","reachable":true,
            "hasANE":false})")));
        QVERIFY(!FleetNode::fromJson(parse(R"({"id":"a","displayName":"A","kind":"router","reachable":true,
            "hasANE":false,"runsOllama":false,"cpuCores":"8"})")));

        QString error;
        QVERIFY(!FleetSnapshot::fromJson(parse(R"({"nodes":[{"id":"a"}],"scannedAt":"2025-03-01T09:30:00Z",
            "consented":true})"), &error));
        // A bad node's error names its index in the list.
        QVERIFY2(error.contains("nodes[0]"), qPrintable(error));
        // scannedAt is required, while a consent of false is still readable.
        QVERIFY(!FleetSnapshot::fromJson(parse(R"({"nodes":[],"consented":true})")));
        QVERIFY(FleetSnapshot::fromJson(parse(R"({"nodes":[],"scannedAt":"2025-03-01T09:30:00Z","consented":false})")));
    }
};

DZ_TEST(ProfileTest)
DZ_TEST(FleetSnapshotTest)
#include "tst_Profile.moc"
