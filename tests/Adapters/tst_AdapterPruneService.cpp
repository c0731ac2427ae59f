/*
 * Tests for a service that removes older date-stamped adapter snapshot tags from this machine's
 * model host by running `ollama rm`. AdapterPrunePlanTest checks the static planning functions
 * alone: which tags go for each known prefix, the bytes each removal is thought to free, and how
 * the summary reads. AdapterPruneServiceTest runs the whole service against fake HTTP servers for
 * this machine's host and a LAN host, a temporary model catalog file and a fake `ollama` tool, all
 * rebuilt by init for each test. Each service test first has the catalog list its tags and only
 * then attaches the service, then checks tool calls, summary and error state, catalog refreshes
 * and the pruned notification.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Adapters/AdapterPruneService.h"
#include "Core/AppPaths.h"
#include "Core/NotificationNames.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ResourceBundle.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Builds a local-lane model whose id is "x:" plus the name; the mac host is the default, so the
// model counts as being on this machine, and memoryGB stays empty unless a test gives one.
LLM llm(const QString &name, LLMHost host = LLMHost::mac, std::optional<double> memoryGB = {})
{
    return LLM(QStringLiteral("x:") + name, name, LLMLane::local, host, QStringLiteral("k"), false, memoryGB);
}

// Wraps each name as a model on this machine with no memory need.
QList<LLM> onThisMachine(const QStringList &names)
{
    QList<LLM> models;
    for (const QString &name : names)
        models << llm(name);
    return models;
}

// Three (or more) date-stamped tags of one prefix: "<prefix>2025010N-0900<tag>".
QStringList stamped(const QString &prefix, int count = 3, const QString &tag = QStringLiteral(":latest"))
{
    QStringList names;
    // Days run from 1 upwards and are padded to two digits, so stamped("p-") gives
    // "p-20250101-0900:latest", then ...0102 and ...0103. Index 0 therefore always sorts lowest.
    for (int day = 1; day <= count; ++day)
        names << prefix + QStringLiteral("202501") + QString::number(day).rightJustified(2, QLatin1Char('0'))
                     + QStringLiteral("-0900") + tag;
    return names;
}

// Gives every entry the same modified_at and size. The freed totals the tests expect never use
// this listed size: a tag with no memory need still counts as 0.5 GB, not 4.68 GB.
QJsonObject snapshotListing(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"modified_at", "2025-01-10T08:00:00Z"}, {"size", qint64(4683087332)}});
    return {{"models", models}};
}

} // namespace

// Which tags go, what they are thought to free, and how that reads.
class AdapterPrunePlanTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row is checked with a keep count of 2.
    void tagsToRemove_data()
    {
        QTest::addColumn<QList<LLM>>("models");
        QTest::addColumn<QStringList>("removed");
        const QStringList builder = stamped("dazerorbuilder-mac-");
        // Three names with keep 2 leave one to remove, and builder[0], the 20250101 snapshot, is
        // the lowest.
        QTest::newRow("three of a prefix: the lowest goes") << onThisMachine(builder) << QStringList{builder[0]};
        QTest::newRow("two stay") << onThisMachine(builder.mid(1)) << QStringList();
        QList<LLM> lan;
        for (const QString &name : builder)
            lan << llm(name, LLMHost::ollamaLocal);
        QTest::newRow("on a LAN host") << lan << QStringList();
        // An empty tag gives names with no colon part; such names are not counted, so nothing
        // goes.
        QTest::newRow("names without a tag") << onThisMachine(stamped("dazerorbuilder-mac-", 3, QString()))
                                             << QStringList();
        const QStringList mixedCase = stamped("RodozizUvezirer-mac-");
        // The prefix matches the lowercase table whatever its letter case, and the removed name
        // comes back in its own case.
        QTest::newRow("prefix in other letter case") << onThisMachine(mixedCase) << QStringList{mixedCase[0]};
        const QStringList data = stamped("dazerordata-designer-mac-");
        // "dazerordata-designer-mac-" is in the prefix table, while "dazerordesigner-mac-" in the
        // next row is not, so all four of those stay.
        QTest::newRow("the fifth prefix") << onThisMachine(data) << QStringList{data[0]};
        QTest::newRow("the designer's own adapters stay")
            << onThisMachine(stamped("dazerordesigner-mac-", 4)) << QStringList();
        // The whole name decides, as it stands: "a" sorts above "C" and "B".
        QTest::newRow("order by the names as they are")
            << onThisMachine({"dazerorbuilder-mac-B:latest", "dazerorbuilder-mac-a:latest", "dazerorbuilder-mac-C:latest"})
            << QStringList{"dazerorbuilder-mac-B:latest"};
        // Reviewer names come first in the input, yet builder[0] is reported first, so output
        // follows trainedPrefixes order. The names "", ":" and "qwen2.5:7b" match no prefix and
        // are left alone.
        const QStringList reviewer = stamped("dazerorreviewer-mac-");
        QTest::newRow("prefix by prefix, in the table's order")
            << onThisMachine(reviewer + builder + QStringList{"", ":", "qwen2.5:7b"})
            << QStringList{builder[0], reviewer[0]};
    }
    void tagsToRemove()
    {
        QFETCH(QList<LLM>, models);
        QFETCH(QStringList, removed);
        // Uses 2, the same value that keepPerAgent returns.
        QCOMPARE(AdapterPruneService::tagsToRemove(models, 2), removed);
    }

    void keepsAsManyAsAsked()
    {
        // Removed newest first, as they are sorted.
        const QStringList four = stamped("dazerorcompanion-mac-", 4);
        // With four names and keep 1, three go, starting from the one just below the newest. With
        // keep 0 the newest, four[3], goes first.
        QCOMPARE(AdapterPruneService::tagsToRemove(onThisMachine(four), 1), (QStringList{four[2], four[1], four[0]}));
        QCOMPARE(AdapterPruneService::tagsToRemove(onThisMachine(four), 0),
                 (QStringList{four[3], four[2], four[1], four[0]}));
    }

    // A catalog memory need converts at 1,000,000,000 bytes per GB, so 4.2 becomes 4,200,000,000.
    // Without a usable need, the fallback is 500,000,000.
    void estimateSize_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QList<LLM>>("models");
        QTest::addColumn<qint64>("bytes");
        const QString tag = QStringLiteral("dazerorbuilder-mac-20250101-0900:latest");
        QTest::newRow("the catalog's memory need") << tag << QList<LLM>{llm(tag, LLMHost::mac, 4.2)}
                                                   << qint64(4'200'000'000);
        QTest::newRow("the same name elsewhere counts not")
            << tag << QList<LLM>{llm(tag, LLMHost::ollamaLocal, 4.2), llm(tag)} << qint64(500'000'000);
        // A need that is NaN, negative or infinite is treated as missing and gives the fallback.
        QTest::newRow("a need that is not a number") << tag << QList<LLM>{llm(tag, LLMHost::mac, std::nan(""))}
                                                     << qint64(500'000'000);
        QTest::newRow("a negative need") << tag << QList<LLM>{llm(tag, LLMHost::mac, -3)} << qint64(500'000'000);
        QTest::newRow("an infinite need")
            << tag << QList<LLM>{llm(tag, LLMHost::mac, std::numeric_limits<double>::infinity())}
            << qint64(500'000'000);
        // A ":14B" tag is matched whatever its case and is put at 9 GB even with no catalog entry.
        // The designer prefix in the next row is put at 0.1 GB.
        QTest::newRow("a 14b tag, any case") << "dazerorbuilder-mac-x:14B" << QList<LLM>() << qint64(9'000'000'000);
        QTest::newRow("the designer's prefix") << "rodozizuvezirer-mac-x:latest" << QList<LLM>() << qint64(100'000'000);
        // Models named "" or ":" never match the tag.
        QTest::newRow("names of nothing") << tag << QList<LLM>{llm(""), llm(":")} << qint64(500'000'000);
    }
    void estimateSize()
    {
        QFETCH(QString, tag);
        QFETCH(QList<LLM>, models);
        QFETCH(qint64, bytes);
        QCOMPARE(AdapterPruneService::estimateSize(tag, models), bytes);
    }

    void summary()
    {
        // Bytes are shown in GB (divided by 1e9) with one decimal, so 27e9 reads "27.0". A count
        // of 1 takes the singular "snapshot".
        QCOMPARE(AdapterPruneService::summary(1, 500'000'000), QStringLiteral("Pruned 1 old training snapshot · freed 0.5 GB"));
        QCOMPARE(AdapterPruneService::summary(2, 4'700'000'000), QStringLiteral("Pruned 2 old training snapshots · freed 4.7 GB"));
        QCOMPARE(AdapterPruneService::summary(3, 27'000'000'000), QStringLiteral("Pruned 3 old training snapshots · freed 27.0 GB"));
    }

    void fixedValues()
    {
        // The prefixes are lowercase, and their order is also the order in which tagsToRemove
        // reports prefixes.
        QCOMPARE(AdapterPruneService::trainedPrefixes(),
                 (QStringList{"rodozizuvezirer-mac-", "dazerorbuilder-mac-", "dazerorcompanion-mac-",
                              "dazerorreviewer-mac-", "dazerordata-designer-mac-"}));
        AdapterPruneService service;
        QCOMPARE(service.keepPerAgent(), 2);
        QCOMPARE(AdapterPruneService::defaultRemoveDeadline, std::chrono::seconds(60));
    }
};

// Runs against this machine's catalog played by a fake server (a LAN host by
// another) and a fake `ollama`.
class AdapterPruneServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // This server plays this machine's host (Endpoints::ollamaMac) and m_lan plays the LAN
        // host (Endpoints::ollamaWindows). Both endpoints are overridden before the catalog and
        // service are built.
        m_mac = std::make_unique<FakeHttpServer>();
        m_lan = std::make_unique<FakeHttpServer>();
        TempHome::overrideEndpoint(Endpoints::ollamaMac, m_mac->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, m_lan->baseUrl().toString());
        // The model catalog gives one tag a memory need.
        m_bundle = std::make_unique<QTemporaryDir>();
        // Only builder's 20250101 snapshot gets a memory need, 4.2 GB; every other tag falls back
        // to the size rules.
        writeFile(m_bundle->filePath("ModelCatalog.json"),
                  R"([{"id": "dazerorbuilder-mac-20250101-0900:latest", "display_name": "Builder snapshot",
                       "required_memory_gb": 4.2}])");
        ResourceBundle::setRoot(m_bundle->path());
        // The cached catalog file is deleted before the catalog service is built, so each test
        // starts without it.
        QFile::remove(QDir(AppPaths::appSupport()).filePath("cached-model-catalog.json"));
        m_tools = std::make_unique<FakeTools>();
        // Installs a fake `ollama` with its default behaviour and points Endpoints::ollamaTool at
        // it.
        installTool([](FakeTools::Tool &) {});
        m_catalog = std::make_unique<OllamaCatalogService>();
        // Linked by each test once the catalog knows its models, so the
        // catalog's announcement of them starts no run.
        m_service = std::make_unique<AdapterPruneService>();
        m_posts.clear();
        // Every pruned post's info is collected into m_posts. The observer is registered with
        // m_service as its owner.
        NotificationCenter::shared().addObserver(NotificationNames::dazerorAdaptersPruned, m_service.get(),
                                                 [this](const QVariantMap &info) { m_posts << info; });
    }
    void cleanup()
    {
        // The service is destroyed before the catalog it was attached to, and the fake servers go
        // last.
        m_service.reset();
        m_catalog.reset();
        m_tools.reset();
        ResourceBundle::setRoot({});
        m_mac.reset();
        m_lan.reset();
    }

    // The expected GB come from estimateSize. builder[0] has the catalog's 4.2 GB need, an
    // unlisted builder tag gives 0.5, the designer prefix 0.1 and a 14b tag 9.0. Two agents add up
    // as 4.2 + 0.5 = 4.7.
    void prunes_data()
    {
        QTest::addColumn<QStringList>("here");
        QTest::addColumn<QStringList>("lan");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("summary");
        const QStringList builder = stamped("dazerorbuilder-mac-");
        QTest::newRow("three snapshots; the lowest has a memory need")
            << builder << QStringList() << QStringList{builder[0]}
            << "Pruned 1 old training snapshot · freed 4.2 GB";
        const QStringList unknown = stamped("dazerorbuilder-mac-", 4).mid(1);
        QTest::newRow("three snapshots, no memory need")
            << unknown << QStringList() << QStringList{unknown[0]} << "Pruned 1 old training snapshot · freed 0.5 GB";
        QTest::newRow("two snapshots") << builder.mid(1) << QStringList() << QStringList() << QString();
        // The snapshots exist only on the LAN host, and here there is only a tag with no known
        // prefix, so nothing goes.
        QTest::newRow("snapshots on a LAN host") << QStringList{"qwen2.5:7b"} << builder << QStringList() << QString();
        const QStringList designer = stamped("RodozizUvezirer-mac-");
        QTest::newRow("the designer's, any case")
            << designer << QStringList() << QStringList{designer[0]} << "Pruned 1 old training snapshot · freed 0.1 GB";
        const QStringList data = stamped("dazerordata-designer-mac-");
        QTest::newRow("the fifth prefix")
            << data << QStringList() << QStringList{data[0]} << "Pruned 1 old training snapshot · freed 0.5 GB";
        const QStringList big = stamped("dazerorbuilder-mac-", 3, ":14b");
        QTest::newRow("14b snapshots") << big << QStringList() << QStringList{big[0]}
                                       << "Pruned 1 old training snapshot · freed 9.0 GB";
        const QStringList reviewer = stamped("dazerorreviewer-mac-");
        QTest::newRow("two agents") << builder + reviewer << QStringList() << QStringList{builder[0], reviewer[0]}
                                    << "Pruned 2 old training snapshots · freed 4.7 GB";
    }
    void prunes()
    {
        QFETCH(QStringList, here);
        QFETCH(QStringList, lan);
        QFETCH(QStringList, removed);
        QFETCH(QString, summary);
        listAndLink(here, lan);
        // Requests made by the initial refresh are counted first, so the later check sees only the
        // refresh the run itself causes.
        const qsizetype probes = m_mac->requestsTo("/api/tags").size();

        QCoro::waitFor(m_service->runOnce(QStringLiteral("app startup")));

        QList<QStringList> expectedCalls;
        for (const QString &tag : removed)
            expectedCalls << QStringList{"rm", tag};
        // Each removal is one `ollama rm <tag>` call, made in the order tagsToRemove returns.
        QCOMPARE(m_tools->calls("ollama"), expectedCalls);
        for (const FakeTools::CallPlace &place : m_tools->callPlaces("ollama"))
            QCOMPARE(place.home, AppPaths::home());
        QCOMPARE(m_service->lastPruneSummary(), summary);
        // A run that removes nothing leaves the summary null, which is not the same as an empty
        // string.
        QCOMPARE(m_service->lastPruneSummary().isNull(), summary.isNull());
        QVERIFY(m_service->lastError().isNull());
        QVERIFY(!m_service->isPruning());
        // lastPruneAt is set only by a run that removed at least one tag.
        QCOMPARE(m_service->lastPruneAt().isValid(), !removed.isEmpty());
        // Only a run that removed something refreshes the catalog and tells.
        QCOMPARE(m_mac->requestsTo("/api/tags").size(), probes + (removed.isEmpty() ? 0 : 1));
        QCOMPARE(m_posts.size(), removed.isEmpty() ? 0 : 1);
    }

    void thePostSaysWhatWasFreedAndWhy()
    {
        listAndLink(stamped("dazerorbuilder-mac-", 4).mid(1));
        QCoro::waitFor(m_service->runOnce(QStringLiteral("app startup")));
        // The post carries the count, the estimated bytes (0.5 GB for an unlisted day-2 tag) and
        // the reason passed to runOnce.
        QCOMPARE(m_posts, (QList<QVariantMap>{{{"deleted", 1}, {"freedBytes", qint64(500'000'000)}, {"reason", "app startup"}}}));
    }

    // An earlier summary goes when nothing is due or the tool is missing,
    // and stays when every removal failed.
    void summaryAndErrorsOverSeveralRuns()
    {
        listAndLink(stamped("dazerorbuilder-mac-"));
        const auto run = [this] { QCoro::waitFor(m_service->runOnce(QStringLiteral("app startup"))); };
        run();
        const QString pruned = m_service->lastPruneSummary();
        QVERIFY(!pruned.isNull());

        // The listing still shows three snapshots, so the run tries again. Every rm exits with 1,
        // the error counts the failed tags, the earlier summary stays, and no second post is made.
        installTool([](FakeTools::Tool &tool) { tool.exitWith(1); });
        run();
        QCOMPARE(m_service->lastError(), QStringLiteral("ollama rm failed for all 1 tags"));
        QCOMPARE(m_service->lastPruneSummary(), pruned);
        QCOMPARE(m_posts.size(), 1);

        // A candidate path that does not exist gives an error naming that path and clears the
        // summary.
        m_service->setToolCandidates({QStringLiteral("/nowhere/bin/ollama")});
        run();
        QCOMPARE(m_service->lastError(), QStringLiteral("ollama CLI not found at /nowhere/bin/ollama — install Ollama first"));
        QVERIFY(m_service->lastPruneSummary().isNull());

        installTool([](FakeTools::Tool &) {});
        // Points the candidates back at the working fake tool, so this run prunes again and sets a
        // new summary.
        m_service->setToolCandidates({QDir(m_tools->binDir()).filePath("ollama")});
        run();
        QVERIFY(!m_service->lastPruneSummary().isNull());
        // Now only two snapshots are listed. After the refresh the run finds nothing due, and both
        // the summary and the error are cleared.
        m_mac->on("GET", "/api/tags").respondJson(snapshotListing(stamped("dazerorbuilder-mac-").mid(1)));
        QCoro::waitFor(m_catalog->refresh());
        run();
        QVERIFY(m_service->lastPruneSummary().isNull());
        QVERIFY(m_service->lastError().isNull());
    }

    void aHungRemovalEndsAtTheDeadline()
    {
        listAndLink(stamped("dazerorbuilder-mac-"));
        // The tool sleeps 60 s, but the 1 s deadline ends the removal. The 20 s bound shows the
        // run did not wait for the tool, and the hung removal counts as failed.
        installTool([](FakeTools::Tool &tool) { tool.sleepFor(60); });
        m_service->setRemoveDeadline(1s);
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(m_service->runOnce(QStringLiteral("app startup")));
        QVERIFY(clock.elapsed() < 20000);
        QVERIFY(!m_service->isPruning());
        QCOMPARE(m_service->lastError(), QStringLiteral("ollama rm failed for all 1 tags"));
    }

    // A new adapter's post starts a run of its own, but not during a run.
    void newAdapterPostsDuringARunAreDropped()
    {
        listAndLink(stamped("dazerorbuilder-mac-"));
        // The fake tool blocks until "go" is opened, which keeps the first run in progress while
        // the second post arrives.
        installTool([](FakeTools::Tool &tool) { tool.waitFor(QStringLiteral("go")); });
        NotificationCenter::shared().post(NotificationNames::dazerorTrainedAdapterUpdated, {{"agentID", "builder"}});
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isPruning(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_tools->calls("ollama").size(), 1, 10000);

        NotificationCenter::shared().post(NotificationNames::dazerorTrainedAdapterUpdated, {{"agentID", "builder"}});
        // Gives the second post time to be delivered while the run is still pruning.
        QTest::qWait(200);
        m_tools->open(QStringLiteral("go"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isPruning(), 10000);
        // Leaves time for any run the second post might have started. Still only one rm call and
        // one post, with the first run's reason.
        QTest::qWait(500);
        QCOMPARE(m_tools->calls("ollama").size(), 1);
        QCOMPARE(m_posts.size(), 1);
        QCOMPARE(m_posts.constFirst().value("reason").toString(), QStringLiteral("new adapter arrived"));
    }

    // The refresh after a run may itself announce a newer adapter; the run
    // that answers finds nothing to remove, so no loop forms.
    void theCatalogsOwnPostAfterARunEndsThere()
    {
        // The two responses are served one after another. The second adds the newer 20250104
        // snapshot and drops the two oldest, so the refresh after the run announces a new adapter.
        m_mac->on("GET", "/api/tags")
            .respondJson(snapshotListing(stamped("dazerorbuilder-mac-")))
            .respondJson(snapshotListing(stamped("dazerorbuilder-mac-", 4).mid(2)));
        m_lan->on("GET", "/api/tags").respondJson(snapshotListing({}));
        QCoro::waitFor(m_catalog->refresh());
        m_service->attach(m_catalog.get());
        int announcements = 0;
        // Registered after the first refresh, so only announcements made after the run are
        // counted.
        NotificationCenter::shared().addObserver(NotificationNames::dazerorTrainedAdapterUpdated, m_service.get(),
                                                 [&](const QVariantMap &) { ++announcements; });
        QCoro::waitFor(m_service->runOnce(QStringLiteral("app startup")));
        QCOMPARE(announcements, 1);
        QTest::qWait(1000);
        QVERIFY(!m_service->isPruning());
        QCOMPARE(m_tools->calls("ollama").size(), 1);
        QCOMPARE(m_posts.size(), 1);
        // One refresh is from setup and one follows the run. The run answering the announcement
        // sees two snapshots, removes nothing and so does not refresh again.
        QCOMPARE(m_mac->requestsTo("/api/tags").size(), 2);
        QCOMPARE(announcements, 1);
    }

    void withoutACatalogNothingHappens()
    {
        // Never attached to a catalog, so runOnce removes nothing and sets neither an error nor a
        // summary.
        AdapterPruneService alone;
        QCoro::waitFor(alone.runOnce(QStringLiteral("app startup")));
        QVERIFY(m_tools->calls("ollama").isEmpty());
        QVERIFY(alone.lastError().isNull() && alone.lastPruneSummary().isNull());
    }

private:
    // Queues both listings, refreshes, and only then attaches, so the refresh's own announcement
    // starts no run.
    void listAndLink(const QStringList &here, const QStringList &lan = {})
    {
        m_mac->on("GET", "/api/tags").respondJson(snapshotListing(here));
        m_lan->on("GET", "/api/tags").respondJson(snapshotListing(lan));
        QCoro::waitFor(m_catalog->refresh());
        m_service->attach(m_catalog.get());
    }

    template<typename Shape>
    void installTool(Shape shape)
    {
        // Each call adds a new fake tool; the endpoint then follows the latest one installed.
        FakeTools::Tool &tool = m_tools->add(QStringLiteral("ollama"));
        shape(tool);
        TempHome::overrideEndpoint(Endpoints::ollamaTool, tool.install());
    }

    std::unique_ptr<FakeHttpServer> m_mac, m_lan;
    std::unique_ptr<QTemporaryDir> m_bundle;
    std::unique_ptr<FakeTools> m_tools;
    std::unique_ptr<OllamaCatalogService> m_catalog;
    std::unique_ptr<AdapterPruneService> m_service;
    // Info maps from dazerorAdaptersPruned posts, cleared in init.
    QList<QVariantMap> m_posts;
};

// Both test classes are registered; the moc include is needed because the Q_OBJECT classes are
// declared in this .cpp file.
DZ_TEST(AdapterPrunePlanTest)
DZ_TEST(AdapterPruneServiceTest)
#include "tst_AdapterPruneService.moc"
