/*
 * Checks how AgentRegistry merges agent packages from several sources, how it orders and finds
 * them, and how it reads bundled packages from a resource folder. Each merge call keeps, per id,
 * the package whose source ranks highest, from bundled at 0 up to overlay at 3, and keeps the
 * package already held on a tie. Every merge call emits agentsChanged once. Metadata JSON is
 * checked both ways: it must read strictly and write back only the keys present. The bundled tests
 * point RuntimeResources at the shipped folder or at a temporary copy, then spoil one file at a
 * time to show that only that package is dropped.
 */
#include "support/SignalRecorder.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "DazerorRuntime/AgentRegistry.h"
#include "DazerorRuntime/RuntimeResources.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Dazeror;
using Source = AgentPackage::Source;

// Registers Source with the meta-type system so it can serve as a QTest data column and be read
// with QFETCH.
Q_DECLARE_METATYPE(Dazeror::AgentPackage::Source)

namespace {

// The shipped resources are found relative to the test source folder, which DZ_TEST_SOURCE_DIR
// supplies as a string literal at build time.
const QString shippedResources = QStringLiteral(DZ_TEST_SOURCE_DIR "/../../DazerorRuntime/Resources");

// The display name falls back to the id, and the soul text names both the id and the source. The
// optional member is left empty.
AgentPackage package(const QString &id, Source source, const QString &displayName = {})
{
    AgentPackage::Metadata metadata{id, displayName.isEmpty() ? id : displayName};
    return {id, metadata, "soul of " + id + " from " + rawValue(source), std::nullopt, source};
}

// Lists ids in the registry's own order, so comparisons against it check the sorting too.
QStringList ids(const QList<AgentPackage> &packages)
{
    QStringList list;
    for (const AgentPackage &p : packages)
        list.append(p.id);
    return list;
}

// A copy of the shipped "Agents" folder that a test may spoil.
class AgentsFixture
{
public:
    // For each built-in id, copies that agent's metadata.json and soul.md into Agents/<id> under a
    // temporary folder, then points RuntimeResources at that folder.
    AgentsFixture()
    {
        const QDir shipped(shippedResources + "/Agents");
        for (const QString &id : AgentRegistry::builtInIDs()) {
            QDir().mkpath(path(id));
            for (const QString &file : {QStringLiteral("metadata.json"), QStringLiteral("soul.md")})
                QFile::copy(shipped.filePath(id + '/' + file), path(id + '/' + file));
        }
        RuntimeResources::setRoot(m_dir.path());
    }
    // Clearing the root keeps later tests from reading the temporary folder, which is removed
    // along with m_dir.
    ~AgentsFixture() { RuntimeResources::setRoot({}); }

    QString path(const QString &relative) const { return m_dir.filePath("Agents/" + relative); }
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace

class AgentRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs the source already held with an incoming one. Under the ranks checked in
    // sourcesAndTheirRanks, the higher rank wins and an equal rank keeps the held package.
    void precedence_data()
    {
        QTest::addColumn<Source>("held");
        QTest::addColumn<Source>("incoming");
        QTest::addColumn<Source>("kept");
        QTest::newRow("discovered replaces bundled") << Source::bundled << Source::discovered << Source::discovered;
        QTest::newRow("userInstalled replaces discovered")
            << Source::discovered << Source::userInstalled << Source::userInstalled;
        QTest::newRow("discovered keeps off userInstalled")
            << Source::userInstalled << Source::discovered << Source::userInstalled;
        QTest::newRow("overlay replaces bundled") << Source::bundled << Source::overlay << Source::overlay;
        QTest::newRow("bundled keeps off overlay") << Source::overlay << Source::bundled << Source::overlay;
        QTest::newRow("discovered keeps off overlay") << Source::overlay << Source::discovered << Source::overlay;
        QTest::newRow("equal ranks keep the held one") << Source::discovered << Source::discovered
                                                       << Source::discovered;
    }
    void precedence()
    {
        QFETCH(Source, held);
        QFETCH(Source, incoming);
        QFETCH(Source, kept);
        AgentRegistry registry;
        registry.addDiscovered({package("designer", held), package("reviewer", Source::bundled)});
        const AgentPackage heldPackage = *registry.agent("designer");
        // The held package always comes in through addDiscovered and the incoming one through
        // addOverlay, whatever their sources. A discovered package added through addOverlay still
        // loses to a held userInstalled one, so the rank comes from each package's source, not
        // from the call used.
        registry.addOverlay({package("designer", incoming)});
        // The reviewer package is untouched, so two agents remain.
        QCOMPARE(registry.agents().size(), 2);
        QCOMPARE(registry.agent("designer")->source, kept);
        if (held == incoming)
            QCOMPARE(*registry.agent("designer"), heldPackage);
    }

    void theFirstOfTwoEqualPackagesInOneCallStays()
    {
        AgentRegistry registry;
        auto first = package("builder", Source::discovered);
        auto second = package("builder", Source::discovered);
        second.soulMarkdown = "the second";
        // Both packages have the same id and rank and differ only in their soul text. Within one
        // call, the earlier one stays.
        registry.addDiscovered({first, second});
        QCOMPARE(registry.agents(), QList<AgentPackage>({first}));
    }

    void sortedByDisplayNameInCodePointOrderAfterComposition()
    {
        AgentRegistry registry;
        // The two Émile spellings compare equal once composed, and here they stay in the order
        // they were added.
        registry.addOverlay({
            package("emoji", Source::overlay, QString::fromUtf8("\xF0\x9F\x98\x80")),   // U+1F600
            package("fullwidth", Source::overlay, QString::fromUtf8("\xEF\xBC\xA1")), // U+FF21
            package("zed", Source::overlay, "Zed"),
            package("decomposed", Source::overlay, QString::fromUtf8("E\xCC\x81mile")), // E + U+0301
            package("lower", Source::overlay, "adam"),
            package("composed", Source::overlay, QString::fromUtf8("\xC3\x89mile")), // U+00C9
        });
        // Capitals before lower case; "Émile" either way after "Z"; U+FF21 before U+1F600
        // although UTF-16 would put the emoji's surrogates first.
        QCOMPARE(ids(registry.agents()),
                 QStringList({"zed", "lower", "decomposed", "composed", "fullwidth", "emoji"}));
    }

    // agent() matches ids exactly, so a different case or a trailing space finds nothing.
    void findsOnlyTheExactID()
    {
        AgentRegistry registry;
        registry.addDiscovered({package("designer", Source::discovered)});
        QVERIFY(registry.agent("designer"));
        QVERIFY(!registry.agent("Designer"));
        QVERIFY(!registry.agent("designer "));
    }

    void everyMergeRepublishesOnce()
    {
        AgentRegistry registry;
        registry.addDiscovered({package("b", Source::discovered), package("a", Source::discovered)});
        const auto before = registry.agents();
        SignalRecorder recorder(&registry);
        // Even an empty merge emits exactly one agentsChanged and leaves the list as it was.
        registry.addOverlay({});
        QCOMPARE(recorder.names(), QStringList({"agentsChanged"}));
        QCOMPARE(registry.agents(), before);
        // The bundled "a" ranks below the held discovered "a", so nothing changes, yet the signal
        // count still reaches 2.
        registry.addDiscovered({package("a", Source::bundled)});
        QCOMPARE(recorder.count("agentsChanged"), 2);
    }

    void metadataReadsStrictlyAndWritesOnlyWhatIsPresent_data()
    {
        // id and displayName are required strings. Optional keys must have their own type or be
        // null, unknown keys are ignored, and only a JSON object is accepted.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("required only") << QByteArray(R"({"id":"a","displayName":"A"})") << true;
        // An ordinary literal: a "#" inside a raw string derails moc.
        QTest::newRow("every key") << QByteArray("{\"id\":\"a\",\"displayName\":\"A\",\"role\":\"r\",\"tier\":\"t\","
                                                 "\"recommendedModelID\":\"m\",\"recommendedAdapter\":\"ad\","
                                                 "\"accentHex\":\"#fff\",\"ragEnabled\":false}")
                                      << true;
        QTest::newRow("null optional") << QByteArray(R"({"id":"a","displayName":"A","role":null})") << true;
        QTest::newRow("unknown key") << QByteArray(R"({"id":"a","displayName":"A","mood":3})") << true;
        QTest::newRow("no displayName") << QByteArray(R"({"id":"a"})") << false;
        QTest::newRow("no id") << QByteArray(R"({"displayName":"A"})") << false;
        QTest::newRow("id a number") << QByteArray(R"({"id":1,"displayName":"A"})") << false;
        QTest::newRow("ragEnabled a text") << QByteArray(R"({"id":"a","displayName":"A","ragEnabled":"yes"})")
                                           << false;
        QTest::newRow("role a number") << QByteArray(R"({"id":"a","displayName":"A","role":7})") << false;
        QTest::newRow("an array") << QByteArray(R"([{"id":"a","displayName":"A"}])") << false;
        QTest::newRow("not JSON") << QByteArray("id: a") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void metadataReadsStrictlyAndWritesOnlyWhatIsPresent()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        // Any rejected input gives an empty optional.
        const auto metadata = AgentPackage::Metadata::fromJson(json);
        QCOMPARE(metadata.has_value(), accepted);
        if (!metadata)
            return;
        // Written back, it reads as the same value, with no null or unknown keys.
        const QJsonObject written = metadata->toJson();
        QCOMPARE(AgentPackage::Metadata::fromJsonObject(written), metadata);
        QVERIFY(!written.contains("mood"));
        // A null role reads as no role, so it is not written back.
        QCOMPARE(written.contains("role"), metadata->role.has_value());
    }

    // Each source round-trips through its raw text. A text that is not a raw value, such as
    // "Overlay", gives nothing.
    void sourcesAndTheirRanks()
    {
        QCOMPARE(precedenceRank(Source::bundled), 0);
        QCOMPARE(precedenceRank(Source::discovered), 1);
        QCOMPARE(precedenceRank(Source::userInstalled), 2);
        QCOMPARE(precedenceRank(Source::overlay), 3);
        for (const Source source : {Source::bundled, Source::userInstalled, Source::discovered, Source::overlay})
            QVERIFY(sourceFromRaw(rawValue(source)) == source);
        QVERIFY(!sourceFromRaw("Overlay"));
    }
};

class BundledAgentsTest : public QObject
{
    Q_OBJECT
private slots:
    void theShippedPackagesLoad()
    {
        // The root is cleared right after loading, and the registry still holds what it read.
        // Every shipped soul starts with a heading of its display name, and the list comes out in
        // display-name order.
        RuntimeResources::setRoot(shippedResources);
        AgentRegistry registry;
        registry.loadBundled();
        RuntimeResources::setRoot({});
        QStringList names;
        for (const AgentPackage &p : registry.agents()) {
            names.append(p.metadata.displayName);
            QCOMPARE(p.source, Source::bundled);
            QVERIFY(!p.adapterURL);
            QVERIFY(p.soulMarkdown.startsWith("# " + p.metadata.displayName));
        }
        QCOMPARE(names, QStringList({"Builder", "Companion", "Designer", "Reviewer"}));
        QCOMPARE(ids(registry.agents()), QStringList({"builder", "companion", "designer", "reviewer"}));
    }

    void aSpoiledPackageIsSkippedAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: make `file` a folder instead
        QTest::addColumn<QStringList>("loaded");
        // Each row spoils one file of the reviewer package while the other three still load. The
        // last row shows that the package id comes from its folder: metadata naming "critic" still
        // loads as "reviewer".
        const QStringList withoutReviewer{"builder", "companion", "designer"};
        QTest::newRow("no displayName") << "reviewer/metadata.json" << QByteArray(R"({"id":"reviewer"})")
                                        << withoutReviewer;
        QTest::newRow("ragEnabled a text")
            << "reviewer/metadata.json" << QByteArray(R"({"id":"reviewer","displayName":"R","ragEnabled":"yes"})")
            << withoutReviewer;
        QTest::newRow("metadata of the wrong shape") << "reviewer/metadata.json" << QByteArray("[1, 2]")
                                                     << withoutReviewer;
        QTest::newRow("metadata not JSON") << "reviewer/metadata.json" << QByteArray("{\"id\": ") << withoutReviewer;
        QTest::newRow("metadata unreadable") << "reviewer/metadata.json" << QByteArray() << withoutReviewer;
        QTest::newRow("soul not UTF-8") << "reviewer/soul.md" << QByteArray("# Reviewer\ncaf\xe9\n")
                                        << withoutReviewer;
        QTest::newRow("soul unreadable") << "reviewer/soul.md" << QByteArray() << withoutReviewer;
        QTest::newRow("another id inside")
            << "reviewer/metadata.json" << QByteArray(R"({"id":"critic","displayName":"Reviewer"})")
            << QStringList({"builder", "companion", "designer", "reviewer"});
    }
    void aSpoiledPackageIsSkippedAlone()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, loaded);
        AgentsFixture fixture;
        // The copied file is removed first, so a row with empty content can put a folder in its
        // place and make the file unreadable.
        QVERIFY(QFile::remove(fixture.path(file)));
        if (content.isEmpty())
            QVERIFY(QDir().mkpath(fixture.path(file)));
        else
            writeFile(fixture.path(file), content);

        AgentRegistry registry;
        registry.loadBundled();
        QCOMPARE(ids(registry.agents()), loaded);
    }

    void aMissingSoulSkipsThatAgent()
    {
        AgentsFixture fixture;
        // Without a soul file at all, only the companion package is dropped.
        QVERIFY(QFile::remove(fixture.path("companion/soul.md")));
        AgentRegistry registry;
        registry.loadBundled();
        QCOMPARE(ids(registry.agents()), QStringList({"builder", "designer", "reviewer"}));
    }

    // With no Agents folder, loadBundled emits nothing and leaves the held packages alone, unlike
    // a merge call, which always emits.
    void withoutAnAgentsFolderNothingHappens()
    {
        QTemporaryDir empty;
        RuntimeResources::setRoot(empty.path());
        AgentRegistry registry;
        registry.addDiscovered({package("designer", Source::discovered)});
        SignalRecorder recorder(&registry);
        registry.loadBundled();
        RuntimeResources::setRoot({});
        QVERIFY(recorder.names().isEmpty());
        QCOMPARE(ids(registry.agents()), QStringList({"designer"}));
    }

    void aSecondLoadKeepsTheFirstPackages()
    {
        AgentsFixture fixture;
        AgentRegistry registry;
        registry.loadBundled();
        const auto first = registry.agents();
        // Both loads produce bundled packages, so the equal rank keeps the ones loaded first
        // despite the rewritten soul.
        writeFile(fixture.path("designer/soul.md"), "# Designer\nrewritten\n");
        registry.loadBundled();
        QCOMPARE(registry.agents(), first);
    }

    void theEnvironmentNamesTheResourceFolder()
    {
        AgentsFixture fixture;
        // With no root set, root() falls back to the folder named by the environment variable
        // locationVariable. The variable is unset at once so later tests do not see it.
        RuntimeResources::setRoot({});
        qputenv(RuntimeResources::locationVariable, fixture.root().toUtf8());
        const QString found = RuntimeResources::root();
        qunsetenv(RuntimeResources::locationVariable);
        QCOMPARE(found, fixture.root());
    }
};

DZ_TEST(AgentRegistryTest)
DZ_TEST(BundledAgentsTest)
#include "tst_AgentRegistry.moc"
