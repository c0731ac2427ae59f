/*
 * Tests LMStudioCatalogService, which asks an LM Studio server's /v1/models for its loaded models
 * and publishes them as LLM entries. Each test points the lmStudio endpoint at a FakeHttpServer,
 * directly or through serve, and then creates the service. Constructing the service starts its
 * first refresh, and lastRefreshAt gaining a value marks that the refresh has finished. cleanup
 * drops the server and points the endpoint at a local address where no server is expected. Later
 * tests cover malformed answers, a server that goes away, deletion mid-request and the base URL
 * lookup.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Models/LMStudioCatalogService.h"
#include "Platform/Endpoints.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Keeps the service's order, so comparisons also check the sorting.
QStringList modelIDs(const QList<LLM> &models)
{
    QStringList result;
    for (const LLM &each : models)
        result << each.id;
    return result;
}

// Waits until the service's first refresh has finished.
bool waitForFirstRefresh(const LMStudioCatalogService &service)
{
    // qWaitFor keeps the event loop running for up to 5000 ms and returns false on timeout, which
    // makes the calling QVERIFY fail.
    return QTest::qWaitFor([&] { return service.lastRefreshAt().has_value(); }, 5000);
}

} // namespace

class LMStudioCatalogServiceTest : public QObject
{
    Q_OBJECT
private:
    // Owns the fake server; resetting it closes its port.
    std::unique_ptr<FakeHttpServer> m_server;

    // Replaces any earlier server, so each call gets a fresh port and an empty request log; the
    // endpoint override has to follow because the port is new.
    void serve(int status, const QByteArray &body)
    {
        m_server = std::make_unique<FakeHttpServer>();
        m_server->on("GET", "/v1/models").respond(status, body);
        TempHome::overrideEndpoint(Endpoints::lmStudio, m_server->baseUrl().toString());
    }

private slots:
    void cleanup()
    {
        m_server.reset();
        TempHome::overrideEndpoint(Endpoints::lmStudio, "http://127.0.0.1:9");
    }

    void listsModelsByNameThenRefreshesEvery30Seconds()
    {
        // The ids arrive unsorted and two of them differ only in case.
        serve(200, R"({"object": "list", "data": [{"id": "b-model"}, {"id": "A-model"}, {"id": "a-model"}]})");
        LMStudioCatalogService service;
        // Auto-refresh is off straight after construction and on only once the first refresh has
        // finished.
        QVERIFY(!service.isAutoRefreshing());
        QVERIFY(waitForFirstRefresh(service));

        QVERIFY(service.serverAvailable());
        // Each id gets the "lmstudio-" prefix, and uppercase "A-model" sorts before "a-model".
        QCOMPARE(modelIDs(service.discoveredModels()),
                 QStringList({"lmstudio-A-model", "lmstudio-a-model", "lmstudio-b-model"}));
        const LLM &first = service.discoveredModels().first();
        // The name is the raw server id without the prefix.
        QCOMPARE(first.name, QStringLiteral("A-model"));
        QCOMPARE(first.lane.value(), LLMLane::local);
        QCOMPARE(first.host.value(), LLMHost::mac);
        QCOMPARE(first.providerKey, QStringLiteral("lmstudio"));
        // The server's answer carries no memory requirement or date, so both stay empty.
        QVERIFY(!first.requiredMemoryGB && !first.modifiedAt);
        QVERIFY(service.isAutoRefreshing());
        // 30000 ms is the 30-second refresh period.
        QCOMPARE(qint64(service.refreshTimerInterval().count()), qint64(30000));
        QCOMPARE(m_server->requests().first().target, QStringLiteral("/v1/models"));
    }

    void readsTheDocumentedAnswer()
    {
        m_server = std::make_unique<FakeHttpServer>();
        // Serves a saved answer from the fixtures folder instead of a literal body.
        m_server->on("GET", "/v1/models").respondFile(DZ_FIXTURES_DIR "/wire/openai-models.json");
        TempHome::overrideEndpoint(Endpoints::lmStudio, m_server->baseUrl().toString());
        LMStudioCatalogService service;
        QVERIFY(waitForFirstRefresh(service));
        QCOMPARE(modelIDs(service.discoveredModels()), QStringList({"lmstudio-qwen2.5-7b-instruct", "lmstudio-text-embedding-nomic-embed-text-v1.5"}));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("available");
        // Only a well-formed list counts as a running server. In every other row, a single bad
        // entry or a non-200 status rejects the whole answer.
        QTest::newRow("empty list") << 200 << QByteArray(R"({"data": []})") << true;
        QTest::newRow("entry without id") << 200 << QByteArray(R"({"data": [{"id": "a"}, {"object": "model"}]})")
                                          << false;
        QTest::newRow("404 with a valid body") << 404 << QByteArray(R"({"data": [{"id": "a"}]})") << false;
        QTest::newRow("data as number") << 200 << QByteArray(R"({"data": 3})") << false;
        QTest::newRow("numeric id") << 200 << QByteArray(R"({"data": [{"id": 7}]})") << false;
        QTest::newRow("entry that is text") << 200 << QByteArray(R"({"data": ["a"]})") << false;
        QTest::newRow("no data") << 200 << QByteArray(R"({"object": "list"})") << false;
        // Bytes that are not JSON at all.
        QTest::newRow("garbage") << 200 << QByteArray("\xff\xfe<html>") << false;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, available);
        serve(status, body);
        LMStudioCatalogService service;
        QVERIFY(waitForFirstRefresh(service));
        QCOMPARE(service.serverAvailable(), available);
        QVERIFY(service.discoveredModels().isEmpty());
    }

    void noServer()
    {
        // No FakeHttpServer is started here; the refresh must still finish and report no server.
        LMStudioCatalogService service;
        QVERIFY(waitForFirstRefresh(service));
        QVERIFY(!service.serverAvailable());
        QVERIFY(service.discoveredModels().isEmpty());
    }

    void serverThatStopsEmptiesTheList()
    {
        serve(200, R"({"data": [{"id": "a"}]})");
        LMStudioCatalogService service;
        QVERIFY(waitForFirstRefresh(service));
        QCOMPARE(service.discoveredModels().size(), 1);
        const QString address = m_server->baseUrl().toString();
        // The address is kept so the next refresh hits the now-closed port rather than a new
        // server.
        m_server.reset(); // the port is closed from now on
        TempHome::overrideEndpoint(Endpoints::lmStudio, address);
        // Recording starts after the first refresh, so only the second refresh's signals are
        // counted.
        SignalRecorder recorder(&service);

        // refresh returns a QCoro task; waitFor blocks until it has finished.
        QCoro::waitFor(service.refresh());

        QVERIFY(!service.serverAvailable());
        QVERIFY(service.discoveredModels().isEmpty());
        // Availability changes first, then the list, and the timestamp is always last.
        QCOMPARE(recorder.names(),
                 QStringList({"serverAvailableChanged", "discoveredModelsChanged", "lastRefreshAtChanged"}));
    }

    void deletedDuringRequest()
    {
        m_server = std::make_unique<FakeHttpServer>();
        // The reply is held back 300 ms so the service can be deleted while its request is open.
        m_server->on("GET", "/v1/models").respond(200, R"({"data": [{"id": "a"}]})").after(300ms);
        TempHome::overrideEndpoint(Endpoints::lmStudio, m_server->baseUrl().toString());
        auto *service = new LMStudioCatalogService;
        // Deleting only after the request has reached the server makes sure a request really is in
        // flight.
        QVERIFY(m_server->waitForRequests(1));
        delete service;
        // Waits past the delayed reply, so any late callback into the deleted service would run
        // inside this test.
        QTest::qWait(600);
    }

    void serverAddress()
    {
        QCOMPARE(Endpoints::defaults().value(Endpoints::lmStudio), QStringLiteral("http://localhost:1234"));
        const LLM lmStudioModel("lmstudio-x", "x", LLMLane::local, LLMHost::mac, "lmstudio");
        const LLM ollamaModel("mac:x", "x", LLMLane::local, LLMHost::mac, "_mac_local");
        // baseURL gives a value only for the "lmstudio" provider key; the Ollama-style model gets
        // none.
        QCOMPARE(*LMStudioCatalogService::baseURL(lmStudioModel), LMStudioCatalogService::defaultBaseURL());
        QVERIFY(!LMStudioCatalogService::baseURL(ollamaModel));
    }
};

DZ_TEST(LMStudioCatalogServiceTest)

#include "tst_LMStudioCatalogService.moc"
