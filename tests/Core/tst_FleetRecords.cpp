/*
 * Tests how scan records become what the fleet page reads, and how a stored fleet snapshot
 * survives profile saves. The helpers build nodes: nodeOf gives a reachable node whose display
 * name is its id, and the two fixtures add hardware or network fields on top of it. The
 * specSummary rows pin how a node's one-line summary is chosen. The bridge JSON is compared as an
 * exact string, so key order and escaping are fixed. The last test writes a profile file to disk
 * before it constructs ProfileStore, so the store reads that file when it is built.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Core/FleetSnapshot.h"
#include "Core/ProfileStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Each node starts reachable, with its id as its display name, so a test sets only the fields it
// checks.
FleetNode nodeOf(const QString &id, const QString &kind)
{
    FleetNode node;
    node.id = id;
    node.displayName = id;
    node.kind = kind;
    node.reachable = true;
    return node;
}

FleetNode workstationNode()
{
    // The tier string is the reverse of the expected bridge "spec". The spec "17 GB · Ryzen 7"
    // therefore comes from ramGB (17.18 rounds to 17) and cpu, not from tier.
    FleetNode node = nodeOf("this-mac", FleetNode::thisMac);
    node.displayName = "ws";
    node.cpu = "Ryzen 7";
    node.ramGB = 17.18;
    node.tier = "Ryzen 7 · 17 GB";
    return node;
}

FleetNode ollamaRouter()
{
    // Its address is set, yet the bridge expects "spec":"Ollama" and "gpu":true for it. The Ollama
    // flag wins over the address in the summary.
    FleetNode node = nodeOf("127.0.0.2", FleetNode::gpuBox);
    node.displayName = "Router · 127.0.0.2";
    node.ipAddress = "127.0.0.2";
    node.macAddress = "02:00:00:00:00:02";
    node.runsOllama = true;
    return node;
}

// A fixed whole-second UTC instant, so a snapshot read back from its stored string compares equal
// to the one written.
const QDateTime scannedAt = QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC);

} // namespace

// What the fleet page and the consent sheet read off the scan's records.
class FleetRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows change one node in place, so each row keeps every field set by the rows above it.
    void specSummary_data()
    {
        QTest::addColumn<FleetNode>("node");
        QTest::addColumn<QString>("summary");

        FleetNode node = nodeOf("n", FleetNode::thisMac);
        node.ramGB = 17.18;
        node.gpuName = "Intel UHD 770";
        node.cpu = "Ryzen 7";
        QTest::newRow("memory and GPU") << node << "17 GB · Intel UHD 770";
        // 16.5 rounds to 17, not 16, so the rounding goes away from zero rather than to even.
        node.ramGB = 16.5;
        QTest::newRow("a half rounds away from zero") << node << "17 GB · Intel UHD 770";
        // The GPU name is cleared but cpu is still set from above, so the summary falls back to
        // the CPU.
        node.gpuName = "";
        QTest::newRow("an empty GPU name gives the CPU") << node << "17 GB · Ryzen 7";

        FleetNode lan = nodeOf("192.0.2.9", FleetNode::lanDevice);
        lan.ipAddress = "192.0.2.9";
        QTest::newRow("a LAN node shows its address") << lan << "192.0.2.9";
        // The address is still set, yet the summary shows "Ollama" instead.
        lan.runsOllama = true;
        QTest::newRow("with Ollama, not its address") << lan << "Ollama";
        QTest::newRow("nothing at all") << nodeOf("x", FleetNode::unknown) << "";
    }
    void specSummary()
    {
        QFETCH(FleetNode, node);
        QTEST(node.specSummary(), "summary");
    }

    void bridgeJSONKeepsTheKeysInThePagesOrder()
    {
        // The three values are the nodes, the scan time and the consent flag.
        FleetSnapshot snapshot{{workstationNode(), ollamaRouter()}, scannedAt, true};
        // An exact string comparison, so the key order id, name, kind, spec, reachable, gpu and
        // the compact form are both part of the contract.
        QCOMPARE(snapshot.bridgeJSON(),
                 QStringLiteral(R"([{"id":"this-mac","name":"ws","kind":"thisMac","spec":"17 GB · Ryzen 7","reachable":true,"gpu":false},)"
                                R"({"id":"127.0.0.2","name":"Router · 127.0.0.2","kind":"gpuBox","spec":"Ollama","reachable":true,"gpu":true}])"));
        // thisMac() yields the node whose kind is thisMac. Once the nodes are replaced below, no
        // node has that kind and it is empty.
        QCOMPARE(snapshot.thisMac(), workstationNode());
        QCOMPARE(snapshot.deviceCount(), 2);
        QCOMPARE(snapshot.reachableCount(), 2);
        QCOMPARE(snapshot.gpuPeerCount(), 1);

        // Stored kinds the scan never writes reach the page as they are.
        snapshot.nodes = {nodeOf("a", "appleDevice"), nodeOf("q", "quantumBox")};
        // Only the second node goes unreachable, so reachableCount drops from 2 to 1.
        snapshot.nodes[1].reachable = false;
        // The JSON is parsed back rather than compared as text, because only the kinds are checked
        // here.
        const QJsonArray page = QJsonDocument::fromJson(snapshot.bridgeJSON().toUtf8()).array();
        QCOMPARE(page.at(0)["kind"].toString(), QStringLiteral("appleDevice"));
        QCOMPARE(page.at(1)["kind"].toString(), QStringLiteral("quantumBox"));
        QVERIFY(!snapshot.thisMac());
        QCOMPARE(snapshot.reachableCount(), 1);
        QCOMPARE(snapshot.gpuPeerCount(), 0);
    }

    void bridgeJSONEscapesNames()
    {
        FleetNode node = nodeOf("n", FleetNode::lanDevice);
        // The name mixes quotes, a backslash, a newline, a control character and non-ASCII
        // letters.
        node.displayName = QStringLiteral("Ann\u2019s \"big\" box\\1\n\u0001 é");
        const QString json = FleetSnapshot{{node}, scannedAt, true}.bridgeJSON();
        const QString escaped = QStringLiteral("\"name\":\"Ann\u2019s \\\"big\\\" box\\\\1\\n\\u0001 é\"");
        QVERIFY2(json.contains(escaped), qPrintable(json));
        // Parsing the JSON must give back the exact display name.
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8()).array().at(0)["name"].toString(), node.displayName);
    }

    void theEmptySnapshotHasNothing()
    {
        // empty() hands out a shared snapshot by const reference. Its scannedAt is a fixed valid
        // time in year 1, not a null QDateTime.
        const FleetSnapshot &empty = FleetSnapshot::empty();
        QCOMPARE(empty.bridgeJSON(), QStringLiteral("[]"));
        QVERIFY(!empty.thisMac());
        QCOMPARE(empty.deviceCount(), 0);
        QCOMPARE(empty.reachableCount(), 0);
        QCOMPARE(empty.gpuPeerCount(), 0);
        QVERIFY(!empty.consented);
        QCOMPARE(empty.scannedAt, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    }

    // A stored kind from elsewhere survives every save until a consented
    // scan replaces the snapshot.
    void aStoredUnknownKindIsWrittenBackUntilAScanReplacesIt()
    {
        // "quantumBox" is not one of FleetNode's named kinds, yet it must round-trip unchanged.
        FleetNode odd = nodeOf("10.9.9.9", "quantumBox");
        odd.ipAddress = "10.9.9.9";
        const QJsonObject oddJson = odd.toJson();
        const QJsonObject snapshotJson{{"nodes", QJsonArray{oddJson}},
                                       {"scannedAt", "2025-03-01T09:30:00Z"},
                                       {"consented", true}};
        // The profile directory has to exist before the file is written into it.
        AppPaths::ensureAppSupport();
        writeFile(ProfileStore::profilePath(),
                  QJsonDocument(QJsonObject{{"email", "ann@example.org"},
                                            {"didSeeFleetScan", true},
                                            {"didConsentToFleetScan", true},
                                            {"fleetSnapshot", snapshotJson}})
                      .toJson());
        // Rereads the file on every call, so each comparison sees what the last save wrote.
        const auto storedSnapshot = [] {
            return QJsonDocument::fromJson(readFile(ProfileStore::profilePath())).object().value("fleetSnapshot");
        };

        // Constructing the store loads the profile written above.
        ProfileStore store;
        QVERIFY(store.hasProfile());
        QCOMPARE(store.profile()->fleetSnapshot->nodes.first().kind, QStringLiteral("quantumBox"));
        // setLocalOnly saves the profile. The stored snapshot must still equal the original JSON
        // object, unknown kind included.
        store.setLocalOnly(true);
        QVERIFY(!store.lastError());
        QCOMPARE(storedSnapshot(), QJsonValue(snapshotJson));
        // Skipping the scan saves again but leaves the earlier snapshot as it was.
        store.skipFleetScan();
        QCOMPARE(storedSnapshot(), QJsonValue(snapshotJson));

        const FleetSnapshot scan{{workstationNode()}, scannedAt, true};
        // Only a recorded scan replaces the stored snapshot.
        store.recordFleetScan(scan);
        QCOMPARE(storedSnapshot(), QJsonValue(scan.toJson()));
        // A fresh store reads the new snapshot back equal to the one recorded.
        QCOMPARE(ProfileStore().profile()->fleetSnapshot, scan);
    }
};

DZ_TEST(FleetRecordsTest)
#include "tst_FleetRecords.moc"
