/*
 * Tests how TrainedBrainRegistry reads its JSON file under the home directory into a list of
 * brains. Each test writes the file through the helpers below and then calls latestBrains(). The
 * tests cover rejecting any malformed file, keeping one brain per agent, how that brain is chosen,
 * and the display order. cleanup() deletes the file after every test, so each test starts with no
 * file.
 */
#include "support/TestMain.h"

#include "Adapters/TrainedBrainRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Brain = TrainedBrainRegistry::Brain;

namespace {

void writeRegistry(const QByteArray &contents)
{
    // The parent directory is created first so the write also succeeds when the data tree does not
    // exist yet; Truncate stops a shorter write from leaving an old tail behind.
    const QString path = TrainedBrainRegistry::filePath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QByteArray brainsFile(const QJsonArray &brains)
{
    return QJsonDocument(QJsonObject{{"brains", brains}}).toJson();
}

// With no epoch the key is left out of the object entirely, which is a different case from an
// explicit JSON null.
QJsonObject entry(const QString &id, const QString &agent, const QJsonValue &epoch = QJsonValue::Undefined)
{
    QJsonObject object{{"id", id}, {"agent", agent}};
    if (!epoch.isUndefined())
        object.insert("trained_epoch", epoch);
    return object;
}

QStringList idsOf(const QList<Brain> &brains)
{
    QStringList ids;
    for (const Brain &brain : brains)
        ids << brain.id;
    return ids;
}

} // namespace

class TrainedBrainRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QFile::remove(TrainedBrainRegistry::filePath()); }

    void filePathIsInTheAgentDataTree()
    {
        QCOMPARE(TrainedBrainRegistry::filePath(),
                 QDir::homePath() + QStringLiteral("/.claude/data/trained-brains.json"));
    }

    // Most rows pair one valid entry with one bad entry or field of the wrong type, and all of
    // them expect an empty list. So a single flaw rejects the whole file; it is not just that
    // entry that gets skipped.
    void unusableFilesGiveAnEmptyList_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("no brains") << QByteArray("{\"brains\": []}");
        QTest::newRow("garbage") << QByteArray("\xff\xfe not json {");
        QTest::newRow("array") << QByteArray("[{\"id\": \"a\", \"agent\": \"o\"}]");
        QTest::newRow("brains missing") << QByteArray("{\"other\": []}");
        QTest::newRow("brains null") << QByteArray("{\"brains\": null}");
        QTest::newRow("numeric agent") << QByteArray("{\"brains\": [{\"id\": \"a\", \"agent\": \"o\"}, {\"id\": \"b\", \"agent\": 3}]}");
        QTest::newRow("entry without id") << QByteArray("{\"brains\": [{\"id\": \"a\", \"agent\": \"o\"}, {\"agent\": \"designer\"}]}");
        QTest::newRow("entry not an object") << QByteArray("{\"brains\": [{\"id\": \"a\", \"agent\": \"o\"}, \"b\"]}");
        QTest::newRow("fractional epoch") << QByteArray("{\"brains\": [{\"id\": \"a\", \"agent\": \"o\", \"trained_epoch\": 1.5}]}");
        QTest::newRow("latest as text") << QByteArray("{\"brains\": [{\"id\": \"a\", \"agent\": \"o\", \"latest\": \"no\"}]}");
        QTest::newRow("numeric label") << QByteArray("{\"brains\": [{\"id\": \"a\", \"agent\": \"o\", \"label\": 4}]}");
    }

    void unusableFilesGiveAnEmptyList()
    {
        QFETCH(QByteArray, contents);
        writeRegistry(contents);
        QVERIFY(TrainedBrainRegistry::latestBrains().isEmpty());
    }

    void noFileGivesAnEmptyList()
    {
        // This holds only because cleanup() removed whatever the previous test wrote.
        QVERIFY(!QFile::exists(TrainedBrainRegistry::filePath()));
        QVERIFY(TrainedBrainRegistry::latestBrains().isEmpty());
    }

    void severalMegabytesAreReadWhole()
    {
        QJsonArray brains;
        const QString padding(2000, QLatin1Char('x'));
        // There are five agents and epoch i, so each agent keeps its highest i: agent0 ends at
        // 1995 (1995 % 5 == 0) and agent4 at 1999. None of these agents has a set place in the
        // order, so they come back sorted by id.
        for (int i = 0; i < 2000; ++i) {
            QJsonObject brain = entry(QStringLiteral("b%1").arg(i), QStringLiteral("agent%1").arg(i % 5), i);
            brain.insert("label", padding);
            brains.append(brain);
        }
        const QByteArray contents = brainsFile(brains);
        // 2000 labels of 2000 characters each already give 4,000,000 bytes, and the ids and keys
        // push the file past that.
        QVERIFY(contents.size() > 4'000'000);
        writeRegistry(contents);
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()),
                 QStringList({"b1995", "b1996", "b1997", "b1998", "b1999"}));

        // Dropping the closing bytes leaves invalid JSON, which must be rejected rather than read
        // in part.
        writeRegistry(contents.left(contents.size() - 10)); // cut short: unreadable
        QVERIFY(TrainedBrainRegistry::latestBrains().isEmpty());
    }

    void recordsComeBackAsWritten()
    {
        writeRegistry("{\"brains\": [{\"id\": \"o-lora-3\", \"agent\": \"O\", \"label\": \"Third\", \"endpoint\": \"http://h:1\", \"trained_epoch\": 42, \"latest\": true, \"extra\": [1, 2]}, {\"id\": \"c-1\", \"agent\": \"companion\", \"label\": null, \"trained_epoch\": null}]}");
        const QList<Brain> brains = TrainedBrainRegistry::latestBrains();
        QCOMPARE(brains.size(), 2);
        // Brain fields follow this order: id, agent, label, endpoint, trained_epoch, latest. The
        // unknown "extra" key is ignored.
        QCOMPARE(brains[0], (Brain{"o-lora-3", "O", QStringLiteral("Third"), QStringLiteral("http://h:1"), 42, true}));
        // An explicit null, like an absent key, becomes std::nullopt.
        QCOMPARE(brains[1], (Brain{"c-1", "companion", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    }

    void oneBrainPerAgentIgnoringCase()
    {
        // The later entry has the larger epoch, so it wins. Its own spelling of the agent is what
        // comes back.
        writeRegistry(brainsFile({entry("d5", "Designer", 5), entry("d7", "designer", 7)}));
        const QList<Brain> brains = TrainedBrainRegistry::latestBrains();
        QCOMPARE(brains.size(), 1);
        QCOMPARE(brains[0].id, QStringLiteral("d7"));
        QCOMPARE(brains[0].agent, QStringLiteral("designer"));

        // With the order reversed, d7 comes first and keeps the entry, so "Designer" is the
        // spelling returned.
        writeRegistry(brainsFile({entry("d7", "Designer", 7), entry("d5", "designer", 5)}));
        QCOMPARE(TrainedBrainRegistry::latestBrains().value(0).agent, QStringLiteral("Designer"));
    }

    void choosingAmongOneAgentsBrains_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("chosen");

        // An entry marked latest false is never chosen, whatever its epoch; latest true does not
        // outrank epoch but simply stays eligible.
        QJsonObject withdrawn = entry("newest", "o", 99);
        withdrawn.insert("latest", false);
        QJsonObject eligible = entry("older", "o", 3);
        eligible.insert("latest", true);
        QTest::newRow("withdrawn loses despite the largest epoch")
            << brainsFile({withdrawn, eligible, entry("oldest", "o", 1)}) << "older";
        // These rows show that a missing epoch ranks as zero: it beats -1, loses to 1, and ties
        // with 0.
        QTest::newRow("no epoch beats a negative one") << brainsFile({entry("neg", "o", -1), entry("none", "o")}) << "none";
        QTest::newRow("no epoch loses to a positive one") << brainsFile({entry("none", "o"), entry("one", "o", 1)}) << "one";
        // On a tie the first entry in the file stays.
        QTest::newRow("no epoch ties with zero: first stays") << brainsFile({entry("none", "o"), entry("zero", "o", 0)}) << "none";
        QTest::newRow("equal epochs keep the earlier") << brainsFile({entry("first", "o", 4), entry("second", "o", 4)}) << "first";
        QTest::newRow("largest wins wherever it stands")
            << brainsFile({entry("a", "o", 2), entry("b", "o", 9), entry("c", "o", 5)}) << "b";
        // 8.0 counts as a whole epoch, unlike 1.5, which the unusable-file rows reject.
        QTest::newRow("an epoch written 8.0 is whole") << brainsFile({entry("a", "o", 7), entry("b", "o", 8.0)}) << "b";
    }

    void choosingAmongOneAgentsBrains()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, chosen);
        writeRegistry(contents);
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()), QStringList({chosen}));
    }

    void allWithdrawnGivesNothingForThatAgent()
    {
        QJsonObject withdrawn = entry("gone", "builder", 1);
        withdrawn.insert("latest", false);
        // Builder's only brain is withdrawn, so that agent drops out and the other agent is
        // unaffected.
        writeRegistry(brainsFile({withdrawn, entry("c", "companion")}));
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()), QStringList({"c"}));
    }

    void displayOrder()
    {
        // The agents o, companion, designer and builder come first in that fixed order, matched
        // ignoring case ("Companion"). Every other brain follows.
        writeRegistry(brainsFile({entry("b-1", "builder"), entry("zeta-brain", "zed"), entry("o-1", "o"),
                                  entry("Alpha-brain", "alpha"), entry("c-1", "Companion"), entry("d-1", "designer")}));
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()),
                 QStringList({"o-1", "c-1", "d-1", "b-1", "Alpha-brain", "zeta-brain"}));

        // The rest go by id, not by agent, and ignore letter case.
        writeRegistry(brainsFile({entry("beta", "aaa"), entry("Alpha", "zzz"), entry("gamma", "mmm")}));
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()), QStringList({"Alpha", "beta", "gamma"}));
    }

    // Nothing is cached: the second call must see the rewritten file.
    void fileIsReadAfreshOnEveryCall()
    {
        writeRegistry(brainsFile({entry("first", "o")}));
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()), QStringList({"first"}));
        writeRegistry(brainsFile({entry("second", "o")}));
        QCOMPARE(idsOf(TrainedBrainRegistry::latestBrains()), QStringList({"second"}));
    }
};

DZ_TEST(TrainedBrainRegistryTest)
#include "tst_TrainedBrainRegistry.moc"
