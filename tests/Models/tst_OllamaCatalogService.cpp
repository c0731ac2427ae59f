/*
 * Tests model ordering, provider keys, rotation-adapter names, cloud classification,
 * trained-adapter announcements and catalog refreshes against fake HTTP servers. The ordering,
 * key, name and cloud checks call static functions and make no requests. The catalog tests get a
 * fresh CatalogFixture in init, which writes a two-entry bundle and aims all four Ollama endpoints
 * at an address that never answers. Each test then opts hosts in with pointAt before it refreshes,
 * and refresh blocks until the service's coroutine ends. Announcements are caught through the
 * shared NotificationCenter while detection or a refresh runs.
 */
#include "CatalogFixture.h"

#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Models/OllamaCatalogService.h"
#include "Models/TrainedAdapterNames.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;
using SortMode = OllamaModelOrder::SortMode;

namespace {

// A fixed instant, so the relative dates built from it (yesterday, lastYear) do not depend on when
// the tests run.
const QDateTime today = QDateTime(QDate(2025, 6, 10), QTime(12, 0), Qt::UTC);

// Builds an LLM whose id is the host key, a colon and the name; for example host mac and name "a"
// give "mac:a". Time and memory default to unknown, so sort rows can test how unknown values are
// placed.
LLM model(LLMHost host, const QString &name, std::optional<QDateTime> time = {}, std::optional<double> memory = {},
          bool trained = false)
{
    return LLM(OllamaModelOrder::hostKey(host) + ':' + name, name, LLMLane::local, host, QStringLiteral("k"), trained,
               memory, time);
}

// Keeps list order, so a QCOMPARE of the result checks ordering and not just membership.
QStringList ids(const QList<LLM> &models)
{
    QStringList result;
    for (const LLM &each : models)
        result << each.id;
    return result;
}

// Every model in the answer shares one size and one modification time. The default time is the
// same instant that modificationTimes calls `whole`.
QByteArray catalogTagsBody(const QStringList &names, const QString &modifiedAt = QStringLiteral("2025-06-01T10:20:30Z"))
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"size", 2019393189}, {"modified_at", modifiedAt}});
    return QJsonDocument(QJsonObject{{"models", models}}).toJson(QJsonDocument::Compact);
}

// The pointer refers into the given list and is null when no id matches. Callers that are not sure
// the id is present check it with QVERIFY before they dereference it.
const LLM *findByID(const QList<LLM> &models, const QString &id)
{
    const auto found = std::find_if(models.begin(), models.end(), [&](const LLM &each) { return each.id == id; });
    return found == models.end() ? nullptr : &*found;
}

// Every "dazeror.trainedAdapterUpdated" as "agent|new|previous".
class AnnouncementLog : public QObject
{
public:
    // The observer is registered with this object as its context. Each test builds its own log, so
    // posts holds only what was announced while that log existed.
    AnnouncementLog()
    {
        NotificationCenter::shared().addObserver(NotificationNames::dazerorTrainedAdapterUpdated, this,
                                                 [this](const QVariantMap &info) {
                                                     posts << QStringList({info.value("agentID").toString(),
                                                                           info.value("newModelName").toString(),
                                                                           info.value("previousModelName").toString()})
                                                                  .join('|');
                                                 });
    }
    // Kept in arrival order, so a comparison also checks the order of announcements.
    QStringList posts;
};

} // namespace

class OllamaModelOrderTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row lists the ids in the order sorted must return. In the first row the mac model
    // "llama3.2:3b" from last year comes before yesterday's stamped adapter, because plain names
    // come first on this machine. The windows model comes last even though it is newest, because
    // host rank is applied before time.
    void sortModes_data()
    {
        QTest::addColumn<SortMode>("mode");
        QTest::addColumn<QList<LLM>>("input");
        QTest::addColumn<QStringList>("expected");
        using H = LLMHost;
        const QDateTime yesterday = today.addDays(-1);
        const QDateTime lastYear = today.addYears(-1);
        QTest::newRow("latest: host rank, then plain before rotation on this machine")
            << SortMode::latest
            << QList<LLM>{model(H::mac, "rodozizuvezirer-mac-20250107-1432", yesterday),
                          model(H::mac, "llama3.2:3b", lastYear), model(H::ollamaLocal, "qwen2.5:7b", today)}
            << QStringList{"mac:llama3.2:3b", "mac:rodozizuvezirer-mac-20250107-1432", "windows:qwen2.5:7b"};
        // peer3 falls in the lower host rank with non-Ollama hosts, but it still comes before
        // them. The host key for anthropic is "other".
        QTest::newRow("latest: third LAN machine ranks with non-Ollama hosts")
            << SortMode::latest
            << QList<LLM>{model(H::ollamaPeer3, "x", today), model(H::ollamaLocal, "y", lastYear),
                          model(H::anthropic, "z")}
            << QStringList{"windows:y", "peer3:x", "other:z"};
        // Timed models go newest first. Untimed models follow them, ordered by name.
        QTest::newRow("latest: newer first, untimed by name")
            << SortMode::latest
            << QList<LLM>{model(H::mac, "b"), model(H::mac, "a"), model(H::mac, "old", lastYear),
                          model(H::mac, "new", today)}
            << QStringList{"mac:new", "mac:old", "mac:a", "mac:b"};
        // Name order is case-sensitive: "B" sorts before "a".
        QTest::newRow("latest: capitals before small letters")
            << SortMode::latest << QList<LLM>{model(H::mac, "b"), model(H::mac, "a"), model(H::mac, "B")}
            << QStringList{"mac:B", "mac:a", "mac:b"};
        // Models with a larger required memory come first. Models with unknown memory go after all
        // sized ones and are ordered by name among themselves.
        QTest::newRow("largest: bigger first, unknown last")
            << SortMode::largest
            << QList<LLM>{model(H::mac, "m8", {}, 8), model(H::mac, "unknown-b"), model(H::mac, "unknown-a"),
                          model(H::ollamaPeer3, "m20", {}, 20)}
            << QStringList{"peer3:m20", "mac:m8", "mac:unknown-a", "mac:unknown-b"};
        // Both the name and the memory are equal, so the expected order is just the input order;
        // the sort must be stable.
        QTest::newRow("largest: same name on two hosts keeps input order")
            << SortMode::largest
            << QList<LLM>{model(H::ollamaLocal, "same", {}, 4), model(H::mac, "same", {}, 4)}
            << QStringList{"windows:same", "mac:same"};
        // In fastest mode a trained adapter leads, even one on a LAN machine ahead of a local
        // plain model.
        QTest::newRow("fastest: trained first")
            << SortMode::fastest
            << QList<LLM>{model(H::mac, "plain"), model(H::ollamaDera2, "adapter", {}, {}, true)}
            << QStringList{"dera2:adapter", "mac:plain"};
        // For fastest ordering only a ":cloud" tag counts as cloud. The "-cloud" model with 900 GB
        // therefore precedes the ":cloud" one with 1 GB, even though isCloudModel treats both tags
        // as cloud.
        QTest::newRow("fastest: only \":cloud\" counts as a cloud name")
            << SortMode::fastest
            << QList<LLM>{model(H::mac, "nemotron-3-super:cloud", {}, 1), model(H::mac, "kimi-k2:1t-cloud", {}, 900)}
            << QStringList{"mac:kimi-k2:1t-cloud", "mac:nemotron-3-super:cloud"};
        // In fastest mode a smaller known memory goes first and unknown memory goes last, the
        // reverse of largest.
        QTest::newRow("fastest: smaller first, unknown last")
            << SortMode::fastest << QList<LLM>{model(H::mac, "unknown"), model(H::mac, "four", {}, 4)}
            << QStringList{"mac:four", "mac:unknown"};
        // A peer3 model with no time and no memory still precedes a google model, whose key is
        // "other".
        QTest::newRow("fastest: third LAN machine before cloud APIs")
            << SortMode::fastest << QList<LLM>{model(H::google, "g"), model(H::ollamaPeer3, "p")}
            << QStringList{"peer3:p", "other:g"};
    }
    // Calls the static sorted directly, so no service and no network are involved.
    void sortModes()
    {
        QFETCH(SortMode, mode);
        QFETCH(QList<LLM>, input);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(OllamaCatalogService::sorted(input, mode)), expected);
    }

    // Every mode must round-trip through its raw value, and allModes must yield latest, largest,
    // fastest in that order.
    void sortModeTexts()
    {
        QStringList raws, labels;
        for (SortMode mode : OllamaModelOrder::allModes()) {
            raws << OllamaModelOrder::rawValue(mode);
            labels << OllamaModelOrder::label(mode);
            QCOMPARE(*OllamaModelOrder::fromRawValue(raws.last()), mode);
        }
        QCOMPARE(raws, QStringList({"latest", "largest", "fastest"}));
        QCOMPARE(labels, QStringList({"Latest", "Largest", "Fastest"}));
        // fromRawValue is case-sensitive: the label text "Latest" is not accepted as a raw value.
        QVERIFY(!OllamaModelOrder::fromRawValue("Latest"));
    }

    // Host ids match case-sensitively. Only mac has an underscore-led key; a capitalised or empty
    // id falls back to "ollama_unknown".
    void providerKeys_data()
    {
        QTest::addColumn<QString>("hostID");
        QTest::addColumn<QString>("key");
        QTest::newRow("mac") << "mac" << "_mac_local";
        QTest::newRow("windows") << "windows" << "ollama_local";
        QTest::newRow("dera2") << "dera2" << "ollama_dera2";
        QTest::newRow("peer3") << "peer3" << "ollama_peer3";
        QTest::newRow("capital") << "Mac" << "ollama_unknown";
        QTest::newRow("empty") << "" << "ollama_unknown";
    }
    void providerKeys()
    {
        QFETCH(QString, hostID);
        QFETCH(QString, key);
        QCOMPARE(OllamaCatalogService::providerKey(hostID), key);
    }

    // Accepted names have a known lower-case prefix, then an eight-digit date and a four-digit
    // time. A ":tag" or further "-pieces" may follow. Each rejected row drops or breaks one of
    // those parts, uses another prefix or uses capitals.
    void rotationAdapters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rotation");
        QTest::newRow("designer stamp") << "rodozizuvezirer-mac-20250107-1432" << true;
        QTest::newRow("with tag") << "rodozizuvezirer-mac-20250107-1432:latest" << true;
        QTest::newRow("more pieces") << "rodozizuvezirer-mac-20250107-1432-q4" << true;
        QTest::newRow("builder stamp") << "dazerorbuilder-mac-20250107-1432" << true;
        QTest::newRow("no stamp") << "rodozizuvezirer-mac" << false;
        QTest::newRow("short date") << "rodozizuvezirer-mac-2025-1432" << false;
        QTest::newRow("no time") << "rodozizuvezirer-mac-20250107" << false;
        // The date must be all digits; a letter in place of a digit rejects the name.
        QTest::newRow("letter in date") << "dazerorbuilder-mac-2025O107-1432" << false;
        QTest::newRow("trained brain prefix") << "o-designer-mac-20250107-1432" << false;
        QTest::newRow("capitals") << "RodozizUvezirer-mac-20250107-1432" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("colons only") << ":::" << false;
    }
    void rotationAdapters()
    {
        QFETCH(QString, name);
        QFETCH(bool, rotation);
        QCOMPARE(OllamaCatalogService::isRotationAdapter(name), rotation);
    }

    // Ties the prefix table to the rotation check, so changing either one without the other fails
    // here.
    void adapterPrefixes()
    {
        QCOMPARE(TrainedAdapterNames::adapterPrefix("designer"), QStringLiteral("rodozizuvezirer-mac"));
        QCOMPARE(TrainedAdapterNames::adapterPrefix("builder"), QStringLiteral("dazerorbuilder-mac"));
        // Every designer adapter the prefix names is one the rotation test accepts.
        QVERIFY(OllamaCatalogService::isRotationAdapter(TrainedAdapterNames::adapterPrefix("designer") + "-20250107-1432"));
    }
};

// Which listed models the cloud serves rather than this machine.
class CloudModelTest : public QObject
{
    Q_OBJECT
private slots:
    // A model on the ollamaCloud host is always cloud. On other hosts the tag after the colon must
    // be "cloud" or end in "-cloud". The word cloud elsewhere in the name, or a name with no tag,
    // is not enough.
    void cloudModelsAreTheCloudHostsAndTheCloudTags_data()
    {
        QTest::addColumn<LLMHost>("host");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cloud");
        QTest::newRow("-cloud tag") << LLMHost::mac << "kimi-k2:1t-cloud" << true;
        QTest::newRow("cloud tag") << LLMHost::mac << "nemotron-3-super:cloud" << true;
        QTest::newRow("installed") << LLMHost::mac << "qwen2.5:7b" << false;
        QTest::newRow("cloud in the name only") << LLMHost::mac << "cloudy-cloud:latest" << false;
        QTest::newRow("no tag") << LLMHost::mac << "gpt-oss-cloud" << false;
        QTest::newRow("cloud host") << LLMHost::ollamaCloud << "anything:1b" << true;
    }
    void cloudModelsAreTheCloudHostsAndTheCloudTags()
    {
        QFETCH(LLMHost, host);
        QFETCH(QString, name);
        // QTEST compares the result with the current row's "cloud" column.
        QTEST(OllamaCatalogService::isCloudModel(model(host, name)), "cloud");
    }
};

class TrainedAdapterDetectionTest : public QObject
{
    Q_OBJECT
private slots:
    void announcesNewerModels_data()
    {
        QTest::addColumn<QList<LLM>>("previous");
        QTest::addColumn<QList<LLM>>("current");
        QTest::addColumn<QStringList>("posts");
        using H = LLMHost;
        const QString stamp0900 = "rodozizuvezirer-mac-20250101-0900";
        const QString stamp1432 = "rodozizuvezirer-mac-20250107-1432";
        QTest::newRow("first sight at launch")
            << QList<LLM>{} << QList<LLM>{model(H::mac, "dazerorbuilder-mac-20250107-1432")}
            << QStringList{"builder|dazerorbuilder-mac-20250107-1432|<none>"};
        QTest::newRow("newer stamp")
            << QList<LLM>{model(H::mac, stamp0900)} << QList<LLM>{model(H::mac, stamp0900), model(H::mac, stamp1432)}
            << QStringList{"designer|" + stamp1432 + "|" + stamp0900};
        QTest::newRow("same name on another host")
            << QList<LLM>{model(H::mac, stamp1432)} << QList<LLM>{model(H::ollamaLocal, stamp1432)} << QStringList{};
        QTest::newRow("prefix gone") << QList<LLM>{model(H::mac, stamp1432)} << QList<LLM>{} << QStringList{};
        QTest::newRow("prefix back") << QList<LLM>{} << QList<LLM>{model(H::mac, stamp1432)}
                                     << QStringList{"designer|" + stamp1432 + "|<none>"};
        QTest::newRow(":latest stays the greatest")
            << QList<LLM>{model(H::mac, "rodozizuvezirer-mac:latest")}
            << QList<LLM>{model(H::mac, "rodozizuvezirer-mac:latest"), model(H::mac, stamp1432)} << QStringList{};
        QTest::newRow("data designer only")
            << QList<LLM>{} << QList<LLM>{model(H::mac, "o-data-designer-mac-20250107-1432")}
            << QStringList{"data-designer|o-data-designer-mac-20250107-1432|<none>"};
        QTest::newRow("capitals match in lower case")
            << QList<LLM>{} << QList<LLM>{model(H::mac, "RodozizUvezirer-mac-20250107-1432")}
            << QStringList{"designer|RodozizUvezirer-mac-20250107-1432|<none>"};
        QTest::newRow("prefix table order")
            << QList<LLM>{} << QList<LLM>{model(H::mac, "o-builder:latest"), model(H::mac, "o-designer:14b")}
            << QStringList{"designer|o-designer:14b|<none>", "builder|o-builder:latest|<none>"};
    }
    void announcesNewerModels()
    {
        QFETCH(QList<LLM>, previous);
        QFETCH(QList<LLM>, current);
        QFETCH(QStringList, posts);
        // The log must exist before the call. The comparison follows at once with no waiting, so
        // posts are expected to arrive during the call itself.
        AnnouncementLog log;
        OllamaCatalogService::detectAndNotifyNewerTrainedAdapters(previous, current);
        QCOMPARE(log.posts, posts);
    }
};

class OllamaCatalogServiceTest : public QObject
{
    Q_OBJECT
private:
    // Recreated in init and dropped in cleanup, so no test sees another test's bundle or endpoint
    // overrides.
    std::unique_ptr<CatalogFixture> m_catalog;

    // The service reads endpoints at refresh time: keepsThisMachinesOwnListing changes one after
    // construction and the next refresh uses it. Pointing at a server therefore only has to happen
    // before refresh.
    static void pointAt(const QString &endpoint, const FakeHttpServer &server)
    {
        TempHome::overrideEndpoint(endpoint, server.baseUrl().toString());
    }

    // QCoro::waitFor runs an event loop until the coroutine finishes, so fake-server replies are
    // processed while the test waits.
    static void refresh(OllamaCatalogService &service) { QCoro::waitFor(service.refresh()); }

private slots:
    // The bundle supplies required memory for two names: 2.5 GB for "llama3.2:3b" and 900 GB for
    // "kimi-k2:1t-cloud". Later assertions rely on both values. Aiming every endpoint at a silent
    // address makes any host a test does not point at count as unreachable.
    void init()
    {
        m_catalog = std::make_unique<CatalogFixture>();
        m_catalog->writeBundle(R"({"entries": [
            {"id": "llama3.2:3b", "display_name": "Llama 3.2 3B", "required_memory_gb": 2.5},
            {"id": "kimi-k2:1t-cloud", "display_name": "Kimi", "required_memory_gb": 900}]})");
        for (const QString &endpoint :
             {Endpoints::ollamaMac, Endpoints::ollamaWindows, Endpoints::ollamaDera2, Endpoints::ollamaPeer3})
            TempHome::overrideEndpoint(endpoint, "http://127.0.0.1:9");
    }
    void cleanup() { m_catalog.reset(); }

    // Before any refresh the summary still lists all four hosts, each with a hollow mark, in the
    // order mac, windows, dera2, peer3.
    void startsEmpty()
    {
        OllamaCatalogService service;
        QVERIFY(service.discoveredLLMs().isEmpty());
        QVERIFY(service.hostReachability().isEmpty());
        QVERIFY(!service.lastRefreshAt());
        QCOMPARE(service.sortMode(), SortMode::latest);
        QCOMPARE(service.reachableSummary(), QStringLiteral("○ mac ○ windows ○ dera2 ○ peer3"));
    }

    void onlyThisMachineAnswers()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respond(200, catalogTagsBody({"llama3.2:3b", "qwen2.5:7b"}));
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        SignalRecorder recorder(&service);

        refresh(service);

        const QList<LLM> &models = service.discoveredLLMs();
        // Nine entries: the two listed names, then the known cloud names that are added because
        // this machine answered.
        QCOMPARE(models.size(), 9);
        QCOMPARE(ids(models.mid(0, 2)), QStringList({"mac:llama3.2:3b", "mac:qwen2.5:7b"}));
        for (const LLM &listed : models.mid(0, 2)) {
            QCOMPARE(listed.lane.value(), LLMLane::local);
            QCOMPARE(listed.host.value(), LLMHost::mac);
            QCOMPARE(listed.providerKey, QStringLiteral("_mac_local"));
        }
        // Required memory comes from the bundle by name. "llama3.2:3b" gets 2.5 GB, and
        // "qwen2.5:7b" has no bundle entry, so its memory is unknown.
        QCOMPARE(models[0].requiredMemoryGB, std::optional(2.5));
        QVERIFY(!models[1].requiredMemoryGB);
        QStringList cloudIDs;
        for (const QString &name : OllamaCatalogService::knownCloudModels())
            cloudIDs << "mac:" + name;
        const QStringList added = ids(models.mid(2));
        QCOMPARE(QSet<QString>(added.begin(), added.end()), QSet<QString>(cloudIDs.begin(), cloudIDs.end()));
        // Added cloud names go in the free lane under this machine's provider key and carry no
        // time.
        for (const LLM &cloud : models.mid(2)) {
            QCOMPARE(cloud.lane.value(), LLMLane::free);
            QCOMPARE(cloud.providerKey, QStringLiteral("_mac_local"));
            QVERIFY(!cloud.modifiedAt);
        }
        QCOMPARE(findByID(models, "mac:kimi-k2:1t-cloud")->requiredMemoryGB, std::optional(900.0));
        // The published list must already be in the default latest order.
        QCOMPARE(ids(models), ids(OllamaCatalogService::sorted(models, SortMode::latest)));

        QCOMPARE(service.hostReachability(),
                 (QMap<QString, bool>{{"mac", true}, {"windows", false}, {"dera2", false}, {"peer3", false}}));
        QCOMPARE(service.reachableSummary(), QStringLiteral("● mac ○ windows ○ dera2 ○ peer3"));
        QVERIFY(service.lastRefreshAt());
        // One refresh emits exactly these three signals, in this order.
        QCOMPARE(recorder.names(),
                 QStringList({"discoveredLLMsChanged", "hostReachabilityChanged", "lastRefreshAtChanged"}));
    }

    // Even when no host answers, reachability reports all four hosts and the refresh time is set.
    // No cloud names are added, because this machine is down.
    void noServerAnswers()
    {
        OllamaCatalogService service;
        refresh(service);
        QVERIFY(service.discoveredLLMs().isEmpty());
        QCOMPARE(service.hostReachability().size(), 4);
        for (bool reachable : service.hostReachability())
            QVERIFY(!reachable);
        QVERIFY(service.lastRefreshAt());
    }

    // Any answer that is malformed or has the wrong shape makes the host unreachable, and -1 marks
    // that. A well-formed empty list is reachable with zero models. The 40000-name row checks that
    // an answer several megabytes long is still read in full.
    void unreadableAnswersCountAsUnreachable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("models"); // -1: unreachable
        QTest::newRow("500 with a valid body") << 500 << catalogTagsBody({"a"}) << -1;
        QTest::newRow("no models") << 200 << QByteArray(R"({"tags": []})") << -1;
        QTest::newRow("models as object") << 200 << QByteArray(R"({"models": {"name": "a"}})") << -1;
        QTest::newRow("model without name") << 200 << QByteArray(R"({"models": [{"size": 1}]})") << -1;
        QTest::newRow("size as text") << 200 << QByteArray(R"({"models": [{"name": "a", "size": "1"}]})") << -1;
        QTest::newRow("modified_at as number")
            << 200 << QByteArray(R"({"models": [{"name": "a", "modified_at": 5}]})") << -1;
        QTest::newRow("garbage") << 200 << QByteArray("\x89PNG\r\n\x1a\n") << -1;
        QTest::newRow("empty list") << 200 << QByteArray(R"({"models": []})") << 0;
        QStringList many;
        for (int i = 0; i < 40000; ++i)
            many << QStringLiteral("model-%1:latest").arg(i);
        QTest::newRow("several megabytes") << 200 << catalogTagsBody(many) << 40000;
    }
    void unreadableAnswersCountAsUnreachable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, models);
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respond(status, body);
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        refresh(service);
        // Expected size is the listed count plus the known cloud names when the host is reachable.
        // For example, "empty list" gives 0 plus the cloud names, and "500" gives 0.
        QCOMPARE(service.hostReachability().value("mac"), models >= 0);
        const int cloudNames = models >= 0 ? int(OllamaCatalogService::knownCloudModels().size()) : 0;
        QCOMPARE(service.discoveredLLMs().size(), std::max(models, 0) + cloudNames);
    }

    // A fraction is kept to the millisecond, and an offset is converted to UTC: 10:20:30+02:00
    // minus 7200 s is 08:20:30Z. An unparsable string leaves the model without a time but keeps
    // the host reachable. A numeric modified_at, by contrast, rejects the whole answer.
    void modificationTimes_data()
    {
        QTest::addColumn<QString>("modifiedAt");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime whole(QDate(2025, 6, 1), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("fraction") << "2025-06-01T10:20:30.123Z" << whole.addMSecs(123);
        QTest::newRow("whole seconds") << "2025-06-01T10:20:30Z" << whole;
        QTest::newRow("offset") << "2025-06-01T10:20:30+02:00" << whole.addSecs(-7200);
        QTest::newRow("a word") << "yesterday" << QDateTime();
    }
    void modificationTimes()
    {
        QFETCH(QString, modifiedAt);
        QFETCH(QDateTime, expected);
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respond(200, catalogTagsBody({"a"}, modifiedAt));
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        refresh(service);
        QVERIFY(service.hostReachability().value("mac"));
        QCOMPARE(findByID(service.discoveredLLMs(), "mac:a")->modifiedAt.value_or(QDateTime()), expected);
    }

    void readsTheDocumentedAnswer()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respondFile(DZ_FIXTURES_DIR "/wire/ollama-tags.json");
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        refresh(service);
        const LLM *listed = findByID(service.discoveredLLMs(), "mac:qwen2.5-coder:14b");
        QVERIFY(listed);
        QCOMPARE(*listed->modifiedAt, QDateTime(QDate(2025, 2, 11), QTime(8, 41, 7, 512), Qt::UTC));
        // Also checks that the request target is exactly "/api/tags".
        QCOMPARE(mac.requests().first().target, QStringLiteral("/api/tags"));
    }

    // This machine's entries as its server listed them, sizes and model
    // families included, for choosing the on-device model; none once it is silent.
    void keepsThisMachinesOwnListing()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respondFile(DZ_FIXTURES_DIR "/wire/ollama-tags-on-device.json");
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        // No listing is held before the first refresh.
        QVERIFY(!service.thisMachineListing());
        refresh(service);
        QVERIFY(service.thisMachineListing());
        const QList<OllamaTagsResponse::Model> listed = *service.thisMachineListing();
        QStringList names;
        for (const OllamaTagsResponse::Model &model : listed)
            names << model.name;
        // The raw entries keep the server's order, and the ":cloud" entry is not filtered out.
        QCOMPARE(names, QStringList({"nomic-embed-text:latest", "qwen2.5:7b", "qwen2.5:3b", "glm-4.6:cloud"}));
        QCOMPARE(listed[0].size, std::optional<qint64>(274302450));
        QCOMPARE(listed[0].families, QStringList({"nomic-bert"}));
        QCOMPARE(listed[2].families, QStringList({"qwen2"}));
        QCOMPARE(listed[3].families, QStringList()); // an empty family and no families

        // Silencing this machine after construction makes the next refresh drop the listing
        // instead of keeping the stale one.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
        refresh(service);
        QVERIFY(!service.thisMachineListing());
    }

    void recordsFromLANMachines()
    {
        // Each LAN host gets its own loopback address, so the servers can be told apart by
        // endpoint.
        FakeHttpServer windows("127.0.0.2"), dera2("127.0.0.3"), peer3("127.0.0.4");
        QVERIFY(windows.isListening() && dera2.isListening() && peer3.isListening());
        windows.on("GET", "/api/tags").respond(200, catalogTagsBody({"gpt-oss:120b-cloud", "nemotron-3-super:cloud"}));
        // Names with a space and non-ASCII characters must pass unchanged into both id and name.
        const QStringList oddNames = {"my model", "\U0001F9E0:latest", "\u05DE\u05D5\u05D3\u05DC:7b"};
        dera2.on("GET", "/api/tags").respond(200, catalogTagsBody(oddNames));
        peer3.on("GET", "/api/tags").respond(200, catalogTagsBody({"o-sage:latest"}));
        pointAt(Endpoints::ollamaWindows, windows);
        pointAt(Endpoints::ollamaDera2, dera2);
        pointAt(Endpoints::ollamaPeer3, peer3);
        OllamaCatalogService service;
        refresh(service);

        const QList<LLM> &models = service.discoveredLLMs();
        QCOMPARE(models.size(), 6); // this machine is down: no cloud names
        const LLM *cloud = findByID(models, "windows:gpt-oss:120b-cloud");
        // On a LAN host a "-cloud" tag puts the model in the free lane, while a ":cloud" tag stays
        // in the local lane.
        QCOMPARE(cloud->lane.value(), LLMLane::free);
        QCOMPARE(cloud->host.value(), LLMHost::ollamaLocal);
        QCOMPARE(cloud->providerKey, QStringLiteral("ollama_local"));
        QCOMPARE(findByID(models, "windows:nemotron-3-super:cloud")->lane.value(), LLMLane::local);
        for (const QString &name : oddNames) {
            const LLM *odd = findByID(models, "dera2:" + name);
            QVERIFY2(odd, qPrintable(name));
            QCOMPARE(odd->name, name);
            QCOMPARE(odd->host.value(), LLMHost::ollamaDera2);
        }
        const LLM *sage = findByID(models, "peer3:o-sage:latest");
        QCOMPARE(sage->providerKey, QStringLiteral("ollama_peer3"));
        // "o-sage:latest" is flagged as trained even though it is not a rotation name.
        QVERIFY(sage->trainedAdapter);
        QCOMPARE(service.reachableSummary(), QStringLiteral("○ mac ● windows ● dera2 ● peer3"));
    }

    void listedCloudNameAndTrainedFlags()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags")
            .respond(200, catalogTagsBody({"gpt-oss:20b-cloud", "rodozizuvezirer-mac-20250107-1432", "RodozizUvezirer-mac"}));
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        refresh(service);
        const QStringList all = ids(service.discoveredLLMs());
        // The listed "gpt-oss:20b-cloud" and the copy added from the known cloud names both stay,
        // so the id appears twice.
        QCOMPARE(all.count("mac:gpt-oss:20b-cloud"), 2);
        QVERIFY(findByID(service.discoveredLLMs(), "mac:rodozizuvezirer-mac-20250107-1432")->trainedAdapter);
        QVERIFY(!findByID(service.discoveredLLMs(), "mac:RodozizUvezirer-mac")->trainedAdapter);
    }

    // Both ollamaCloud and ollamaLocal resolve to the windows endpoint, mac resolves to its own
    // endpoint, and a non-Ollama host gets no URL.
    void serverOfAModel()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, "http://127.0.0.2:11434");
        QCOMPARE(OllamaCatalogService::baseURL(model(LLMHost::ollamaCloud, "x")), QUrl("http://127.0.0.2:11434"));
        QCOMPARE(OllamaCatalogService::baseURL(model(LLMHost::ollamaLocal, "x")), QUrl("http://127.0.0.2:11434"));
        QCOMPARE(OllamaCatalogService::baseURL(model(LLMHost::mac, "x")), Endpoints::url(Endpoints::ollamaMac));
        QVERIFY(!OllamaCatalogService::baseURL(model(LLMHost::anthropic, "x")));
        QCOMPARE(Endpoints::defaults().value(Endpoints::ollamaMac), QStringLiteral("http://localhost:11434"));
    }

    void sortModeResortsWithoutAsking()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respond(200, catalogTagsBody({"llama3.2:3b", "qwen2.5:7b"}));
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        refresh(service);
        const qsizetype requestsAfterRefresh = mac.requests().size();
        SignalRecorder recorder(&service);

        service.setSortMode(SortMode::largest);
        // Under largest order the 900 GB bundle entry moves to the front without a new request.
        QCOMPARE(service.discoveredLLMs().first().id, QStringLiteral("mac:kimi-k2:1t-cloud"));
        QCOMPARE(recorder.names(), QStringList({"sortModeChanged", "discoveredLLMsChanged"}));
        recorder.clear();
        // Setting the current mode again emits no signal.
        service.setSortMode(SortMode::largest);
        QVERIFY(recorder.names().isEmpty());
        // The pause gives any stray request time to reach the server before the request count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(mac.requests().size(), requestsAfterRefresh);
    }

    // Observers run before the new list is published, so they see the previous, empty list. The
    // second refresh finds nothing newer and posts nothing.
    void observersSeeThePreviousList()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respond(200, catalogTagsBody({"dazerorbuilder-mac-20250107-1432"}));
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        QList<qsizetype> sizesSeen;
        QObject context;
        NotificationCenter::shared().addObserver(NotificationNames::dazerorTrainedAdapterUpdated, &context,
                                                 [&](const QVariantMap &) { sizesSeen << service.discoveredLLMs().size(); });
        refresh(service);
        QCOMPARE(sizesSeen, QList<qsizetype>{0});
        refresh(service); // nothing newer
        QCOMPARE(sizesSeen, QList<qsizetype>{0});
    }

    // The server delays its first answer by 1500 ms and answers the second at once. Waiting for
    // one request makes the first refresh's request arrive first and get the slow reply. The
    // later-finishing refresh replaces the list, so the result matches the last refresh to finish,
    // not the last one started. Each refresh publishes once.
    void overlappingRefreshesEachPublish()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags")
            .respond(200, catalogTagsBody({"slow-answer"}))
            .after(1500ms)
            .respond(200, catalogTagsBody({"quick-answer"}));
        pointAt(Endpoints::ollamaMac, mac);
        OllamaCatalogService service;
        SignalRecorder recorder(&service);

        auto first = service.refresh();
        QVERIFY(mac.waitForRequests(1));
        QCoro::waitFor(service.refresh());
        QVERIFY(findByID(service.discoveredLLMs(), "mac:quick-answer"));
        QCoro::waitFor(first);

        QVERIFY(findByID(service.discoveredLLMs(), "mac:slow-answer"));
        QVERIFY(!findByID(service.discoveredLLMs(), "mac:quick-answer"));
        QCOMPARE(recorder.count("discoveredLLMsChanged"), 2);
    }

    // A host that never answers must not hold the refresh beyond five probe deadlines. The other
    // hosts' results must still be reported, and all four hosts must stay listed.
    void silentHostEndsWithinItsDeadline()
    {
        FakeHttpServer mac, silent("127.0.0.2");
        mac.on("GET", "/api/tags").respond(200, catalogTagsBody({"a"}));
        silent.on("GET", "/api/tags").neverAnswer();
        pointAt(Endpoints::ollamaMac, mac);
        pointAt(Endpoints::ollamaWindows, silent);
        OllamaCatalogService service;
        QElapsedTimer clock;
        clock.start();
        refresh(service);
        QVERIFY2(clock.elapsed() < 5 * OllamaCatalogService::probeDeadline.count(), qPrintable(QString::number(clock.elapsed())));
        QVERIFY(service.hostReachability().value("mac"));
        QVERIFY(!service.hostReachability().value("windows"));
        QCOMPARE(service.hostReachability().size(), 4);
    }

    // The service is deleted while its request is in flight. The 600 ms wait outlasts the 300 ms
    // reply delay, so the reply arrives after deletion; the test has no assertion after it.
    void deletedDuringRefresh()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respond(200, catalogTagsBody({"a"})).after(300ms);
        pointAt(Endpoints::ollamaMac, mac);
        auto *service = new OllamaCatalogService;
        service->startRefresh();
        QVERIFY(mac.waitForRequests(1));
        delete service;
        QTest::qWait(600);
    }
};

DZ_TEST(OllamaModelOrderTest)
DZ_TEST(CloudModelTest)
DZ_TEST(TrainedAdapterDetectionTest)
DZ_TEST(OllamaCatalogServiceTest)

#include "tst_OllamaCatalogService.moc"
