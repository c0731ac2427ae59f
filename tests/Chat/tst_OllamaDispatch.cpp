/*
 * Tests the single-model Ollama path. It covers how the generate request body depends on host and
 * voice state, and how every kind of server answer or network failure becomes a ModelCallResult.
 * It also covers error summaries and host tags, and the fallback chain with the status trail it
 * leaves: memory preflight, phone fallback, second host, known-good local model and quarantine.
 * Each fixture builds a fresh cluster, view model and set of fakes in init and destroys the view
 * model first in cleanup. The quarantine is static, so the chain tests clear it on both sides.
 */
#include "OllamaFleetFakes.h"
#include "support/StdoutCapture.h"

#include "support/ChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Chat/ChatTestTypes.h"

#include "Chat/ChatViewModel.h"
#include "Chat/OllamaGenerate.h"

#include <QElapsedTimer>
#include <limits>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using VoiceState = VoiceModeService::State;

namespace {

// A 1.5 s deadline keeps hung requests short. The two clear waits, 150 ms and 1000 ms, are far
// enough apart that doneStatusIsClearedLater can tell which one ran.
ChatViewModel::DispatchTimings shortTimings()
{
    ChatViewModel::DispatchTimings timings;
    timings.requestDeadline = 1500ms;
    timings.quickStatusClear = 150ms;
    // Far enough from the short wait that a busy machine cannot blur the two.
    timings.fallbackStatusClear = 1000ms;
    return timings;
}

// Every value the status line takes, "<absent>" for none.
class StatusTrail : public QObject
{
public:
    explicit StatusTrail(ChatViewModel &chat)
    {
        connect(&chat, &ChatViewModel::multiModelStatusChanged, this,
                [this, &chat] { values << chat.multiModelStatus().value_or("<absent>"); });
    }
    QStringList values;
};

} // namespace

// The generate request: its body by host and voice state, and the one
// reading of every kind of answer, against a loopback fake.
class OllamaGenerateRequestTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<FakeVoiceModeService> m_voice;

private slots:
    // Slots named init and cleanup run around every test function, so each test gets a new view
    // model with the short timings.
    void init()
    {
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->setDispatchTimings(shortTimings());
        m_voice = std::make_unique<FakeVoiceModeService>();
    }
    // The view model goes first because it was built on a reference to the cluster.
    void cleanup()
    {
        m_chat.reset();
        m_voice.reset();
        m_cluster.reset();
    }

    // Loopback bases get keep_alive 0 and other bases get 30m. Active voice (listening or
    // speaking) sets 8192 context, 768 predict and think false. Otherwise, loopback gets 4096 and
    // 768, and everything else gets 24576 and 2048. An ended voice state counts as no voice, and a
    // base with no host falls into the non-loopback case.
    void bodyByHostAndVoice_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("linkVoice");
        QTest::addColumn<VoiceState>("state");
        QTest::addColumn<int>("ctx");
        QTest::addColumn<int>("predict");
        QTest::addColumn<QString>("keepAlive");
        QTest::addColumn<QString>("think"); // "absent" or "false"
        QTest::newRow("localhost, no voice") << "http://localhost:11434" << false << VoiceState::idle << 4096 << 768 << "0" << "absent";
        QTest::newRow("127.0.0.1, idle") << "http://127.0.0.1:11434" << true << VoiceState::idle << 4096 << 768 << "0" << "absent";
        QTest::newRow("LAN, ended") << "http://127.0.0.2:11434" << true << VoiceState::ended << 24576 << 2048 << "30m" << "absent";
        QTest::newRow("LAN, listening") << "http://127.0.0.2:11434" << true << VoiceState::listening << 8192 << 768 << "30m" << "false";
        QTest::newRow("localhost, speaking") << "http://localhost:11434" << true << VoiceState::speaking << 8192 << 768 << "0" << "false";
        QTest::newRow("no host") << "file:///tmp" << false << VoiceState::idle << 24576 << 2048 << "30m" << "absent";
    }
    void bodyByHostAndVoice()
    {
        QFETCH(QString, base);
        QFETCH(bool, linkVoice);
        QFETCH(VoiceState, state);
        QFETCH(int, ctx);
        QFETCH(int, predict);
        QFETCH(QString, keepAlive);
        QFETCH(QString, think);
        if (linkVoice) {
            m_voice->currentState = state;
            m_chat->attachVoiceMode(m_voice.get());
        }
        const QJsonObject body = m_chat->ollamaRequest(QUrl(base), "qwen2.5:7b", "framed").toJson();
        QCOMPARE(body.value("model").toString(), "qwen2.5:7b");
        QCOMPARE(body.value("prompt").toString(), "framed");
        QCOMPARE(body.value("stream"), QJsonValue(false));
        QCOMPARE(body.value("options").toObject(), (QJsonObject{{"num_ctx", ctx}, {"num_predict", predict}}));
        QCOMPARE(body.value("keep_alive").toString(), keepAlive);
        // The nested ternary turns the think key into true, false or absent, so a missing key and
        // a false key count as different results.
        QCOMPARE(body.contains("think") ? body.value("think").toBool() ? "true" : "false" : "absent", think);
    }

    // Only the first blank matters. An all-blank name yields an empty string rather than the
    // blanks.
    void modelNameIsTheTextBeforeTheFirstBlank_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("quantisation note") << "qwen2.5:7b (4-bit)" << "qwen2.5:7b";
        QTest::newRow("no blank") << "gemma3:4b" << "gemma3:4b";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("all blank") << "   " << "";
    }
    void modelNameIsTheTextBeforeTheFirstBlank()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        QCOMPARE(OllamaGenerate::modelName(name), sent);
    }

    // A listening voice state on a non-loopback address gives the 8192 context, think false and
    // 30m keep-alive. The full wire body is compared, so any extra key fails the test.
    void requestReachesTheServer()
    {
        FakeHttpServer server("127.0.0.2");
        server.on("POST", "/api/generate").respondFile(DZ_FIXTURES_DIR "/wire/ollama-generate-final.json");
        m_voice->currentState = VoiceState::listening;
        m_chat->attachVoiceMode(m_voice.get());
        const ModelCallResult result = QCoro::waitFor(m_chat->ollamaGenerate(server.baseUrl(), "llama3.2", "hello"));
        QVERIFY(result);
        QCOMPARE(result.value(), "Three screens: welcome, pick a brain, first brief.");
        QCOMPARE(server.requests().size(), 1);
        const FakeHttpServer::Request request = server.requests().first();
        QCOMPARE(request.path, "/api/generate");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QCOMPARE(request.json(), (QJsonObject{{"model", "llama3.2"},
                                              {"prompt", "hello"},
                                              {"stream", false},
                                              {"options", QJsonObject{{"num_ctx", 8192}, {"num_predict", 768}}},
                                              {"think", false},
                                              {"keep_alive", "30m"}}));
        // Every request reached a scripted route.
        QVERIFY(server.unexpected().isEmpty());
    }

    // A 200 carrying an error field is still an error, with code 200. A 200 with an empty object
    // is a success with empty text. Any other status reads as HTTP plus the status. Bodies that do
    // not decode as a reply fall under Decoding, and transport failures fall under Network. The
    // refused row points at port 9 and expects Connection refused.
    void readingOfAnswers_data()
    {
        QTest::addColumn<QString>("kind"); // respond, garbage, close, silent, refused
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");   // the reply, or the error's description ("*" any)
        QTest::addColumn<QString>("domain"); // of the error
        QTest::addColumn<int>("code");       // of the error; 0 any
        QTest::addColumn<QString>("summary");
        QTest::newRow("reply") << "respond" << 200 << QByteArray(R"({"response":"hi"})") << true << "hi" << "" << 0 << "";
        QTest::newRow("no response") << "respond" << 200 << QByteArray("{}") << true << "" << "" << 0 << "";
        QTest::newRow("error text") << "respond" << 200 << QByteArray(R"({"error":"model not found"})") << false
                                    << "model not found" << "Ollama" << 200 << "model not found";
        QTest::newRow("404") << "respond" << 404 << QByteArray(R"({"error":"model 'x' not found"})") << false
                             << "HTTP 404" << "Ollama" << 404 << "model missing";
        QTest::newRow("500") << "respond" << 500 << QByteArray("oops") << false << "HTTP 500" << "Ollama" << 500 << "HTTP 500";
        QTest::newRow("html") << "respond" << 200 << QByteArray("<html>") << false << "*" << "Decoding" << 4864 << "*";
        QTest::newRow("wrong type") << "respond" << 200 << QByteArray(R"({"response":5})") << false << "*" << "Decoding" << 4864 << "*";
        QTest::newRow("10 MB") << "respond" << 200 << QByteArray(10 * 1024 * 1024, 'x') << false << "*" << "Decoding" << 4864 << "*";
        QTest::newRow("garbage bytes") << "garbage" << 0 << QByteArray("\x01\x02 not http\r\n\r\n") << false << "*" << "Network" << 0 << "*";
        QTest::newRow("closed") << "close" << 0 << QByteArray() << false << "*" << "Network" << 0 << "*";
        QTest::newRow("refused") << "refused" << 0 << QByteArray() << false << "Connection refused" << "Network" << -1 << "offline";
        QTest::newRow("silent") << "silent" << 0 << QByteArray() << false << "The request timed out." << "Network" << -1001 << "timeout";
    }
    void readingOfAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, summary);
        FakeHttpServer server;
        auto &route = server.on("POST", "/api/generate");
        if (kind == "respond")
            route.respond(status, body);
        else if (kind == "garbage")
            route.garbage(body);
        else if (kind == "close")
            route.closeWithoutAnswer();
        else if (kind == "silent")
            route.neverAnswer();
        // The refused row never touches the fake server.
        const QUrl base = kind == "refused" ? QUrl("http://127.0.0.1:9") : server.baseUrl();
        // Only the silent server needs the short deadline; a large body must not race it on a busy machine.
        const auto deadline = kind == "silent" ? shortTimings().requestDeadline : 60000ms;
        auto timings = shortTimings();
        timings.requestDeadline = deadline;
        m_chat->setDispatchTimings(timings);

        QElapsedTimer clock;
        clock.start();
        const ModelCallResult result = QCoro::waitFor(m_chat->ollamaGenerate(base, "m", "p"));
        // The silent server is cut off at the request deadline; five times that is slow, never endless.
        QVERIFY(clock.elapsed() < 5 * deadline.count());
        QCOMPARE(result.hasValue(), ok);
        if (ok) {
            QCOMPARE(result.value(), text);
            return;
        }
        const ModelCallError &error = result.error();
        // Only a stop or the view model's end marks a result cancelled. None of these rows may.
        QVERIFY(!error.cancelled);
        QCOMPARE(error.domain, domain);
        if (code != 0)
            QCOMPARE(error.code, code);
        QVERIFY(!error.description.isEmpty());
        if (text != "*")
            QCOMPARE(error.description, text);
        if (summary != "*")
            QCOMPARE(ChatViewModel::errorSummary(error), summary);
    }

    // Stop fires 100 ms into a request that would never be answered. The result is cancelled
    // within 1 s, well before the 1.5 s deadline.
    void stopAbortsTheRequestInFlight()
    {
        FakeHttpServer server;
        server.on("POST", "/api/generate").neverAnswer();
        CancelToken stop;
        QTimer::singleShot(100ms, [stop] { stop.cancel(); });
        QElapsedTimer clock;
        clock.start();
        const ModelCallResult result = QCoro::waitFor(m_chat->ollamaGenerate(server.baseUrl(), "m", "p", stop));
        QVERIFY(result.isCancelled());
        QVERIFY(clock.elapsed() < 1000);
    }

    // Mentions of memory become OOM. Timed out becomes timeout, and refused or dial become
    // offline. HTTP 404 becomes model missing, while other HTTP statuses are kept. Any other text
    // is cut to 40 characters: the long row ends at Networ, character 40.
    void errorSummary_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("summary");
        QTest::newRow("oom") << "Out of memory" << "OOM";
        QTest::newRow("memory") << "model requires more system memory" << "OOM";
        QTest::newRow("timed out") << "The request timed out." << "timeout";
        QTest::newRow("refused") << "Connection refused" << "offline";
        QTest::newRow("dial") << "dial tcp: no route" << "offline";
        QTest::newRow("500") << "HTTP 500" << "HTTP 500";
        QTest::newRow("404") << "HTTP 404" << "model missing";
        QTest::newRow("other, long") << "Host zode1.local Not Found On The Network At All, Sorry" << "Host zode1.local Not Found On The Networ";
        QTest::newRow("other, short") << "Weird" << "Weird";
    }
    void errorSummary()
    {
        QFETCH(QString, description);
        QFETCH(QString, summary);
        // The brace list fills domain, code, description and cancelled, in that order.
        QCOMPARE(ChatViewModel::errorSummary({"X", 1, description, false}), summary);
    }

    // Loopback addresses map to the local tag. The three overridden endpoints map to their LAN
    // tags, and any other host name is its own tag. A URL with no host gives an empty tag and an
    // empty name.
    void hostTagsAndNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("name");
        QTest::newRow("localhost") << "http://localhost:11434" << "mac" << "Local";
        QTest::newRow("loopback") << "http://127.0.0.1:5" << "mac" << "Local";
        QTest::newRow("main LAN") << "http://127.0.0.2:11434" << "windows" << "Zode1";
        QTest::newRow("second LAN") << "http://127.0.0.3:11434" << "dera2" << "Dera2";
        QTest::newRow("third LAN") << "http://127.0.0.4:11434" << "peer3" << "Peer3";
        QTest::newRow("other name") << "http://gpu-rig:11434" << "gpu-rig" << "Gpu-rig";
        QTest::newRow("no host") << "file:///x" << "" << "";
    }
    void hostTagsAndNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, tag);
        QFETCH(QString, name);
        // The overrides make the LAN tags resolve to the loopback addresses used in the rows.
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, "http://127.0.0.2:11434");
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, "http://127.0.0.3:11434");
        TempHome::overrideEndpoint(Endpoints::ollamaPeer3, "http://127.0.0.4:11434");
        QCOMPARE(ChatViewModel::hostTag(QUrl(url)), tag);
        QCOMPARE(ChatViewModel::prettyHost(tag), name);
    }
    void prettyHostCapitalisesEachWord()
    {
        QCOMPARE(ChatViewModel::prettyHost("studio box"), "Studio Box");
        QCOMPARE(ChatViewModel::prettyHost("iphone"), "Iphone");
    }
};

DZ_TEST(OllamaGenerateRequestTest)

// The fallback chain over the real catalog refreshed against four fakes, with
// fakes of the memory guard and the phone.
class OllamaFallbackChainTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OllamaFleet> m_fleet;
    std::unique_ptr<OllamaCatalogService> m_catalog;
    std::unique_ptr<FakeMemoryPressureGuard> m_guard;
    std::unique_ptr<FakeiPhoneComputeService> m_phone;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;

    QUrl macURL() const { return m_fleet->mac->baseUrl(); }
    QUrl windowsURL() const { return m_fleet->windows->baseUrl(); }

    // Passes a fixed framed text beside the raw prompt. The phone receives the framed one, while
    // the length checks in these tests act on the raw prompt.
    ModelCallResult dispatch(const QUrl &primary, const QString &model, LLMHost host, const QString &prompt,
                             CancelToken cancel = {})
    {
        return QCoro::waitFor(m_chat->dispatchOllamaWithFallback(primary, model, "FRAMED", host, prompt, cancel));
    }

private slots:
    // Clears the static quarantine before anything is built and attaches only the Ollama catalog.
    // Memory guard and phone are attached per test.
    void init()
    {
        ChatViewModel::clearQuarantine();
        m_fleet = std::make_unique<OllamaFleet>();
        m_catalog = std::make_unique<OllamaCatalogService>();
        m_guard = std::make_unique<FakeMemoryPressureGuard>();
        m_phone = std::make_unique<FakeiPhoneComputeService>();
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->setDispatchTimings(shortTimings());
        m_chat->attachOllamaCatalog(m_catalog.get());
    }
    void cleanup()
    {
        m_chat.reset();
        m_cluster.reset();
        m_phone.reset();
        m_guard.reset();
        m_catalog.reset();
        m_fleet.reset();
        ChatViewModel::clearQuarantine();
    }

    // A direct LAN host is asked once, even with a 900-character prompt that would count as heavy.
    // Its failure goes back unchanged: no other host is tried, nothing is quarantined, and the
    // status keeps only its starting text.
    void directLanMachineIsAskedOnce()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"m"}}});
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, "http://127.0.0.3:9");
        StatusTrail trail(*m_chat);
        const ModelCallResult result =
            dispatch(QUrl("http://127.0.0.3:9"), "m", LLMHost::ollamaDera2, QString(900, 'x'));
        QVERIFY(!result);
        QCOMPARE(result.error().description, "Connection refused");
        QCOMPARE(result.error().domain, "Network");
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
        QCOMPARE(m_chat->lastDispatchHost(), "dera2");
        QCOMPARE(m_chat->lastDispatchEngine(), "m");
        QCOMPARE(trail.values, QStringList{"Dera2 · m…"});
        QVERIFY(m_fleet->mac->requestsTo("/api/generate").isEmpty());
        QVERIFY(m_fleet->windows->requestsTo("/api/generate").isEmpty());
    }

    // A successful attempt adds a Done line with the host name and the measured duration.
    void directLanAnswerIsDone()
    {
        m_fleet->list(*m_catalog, {{"peer3", {"m"}}});
        m_fleet->peer3->on("POST", "/api/generate").respond(200, ollamaReplyBody("from peer3"));
        StatusTrail trail(*m_chat);
        const ModelCallResult result = dispatch(m_fleet->peer3->baseUrl(), "m", LLMHost::ollamaPeer3, "hi");
        QCOMPARE(result.value(), "from peer3");
        QCOMPARE(m_chat->lastDispatchHost(), "peer3");
        const qint64 ms = m_chat->lastTurnDurationMs().value_or(-1);
        QVERIFY(ms >= 0);
        QCOMPARE(trail.values, (QStringList{"Peer3 · m…", QStringLiteral("Done · Peer3 %1ms").arg(ms)}));
    }

    // The guard's cost is 3.0 GB. The first row shows that 5.0 GB free is enough without eviction,
    // while 4.9 GB asks for room first. Free memory that cannot be read shows as a question mark.
    void memoryPreflight_data()
    {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<QString>("eviction"); // its status line; empty when none is due
        QTest::newRow("5.0 GB free fits 3.0 + 2.0") << 5.0 << QString();
        QTest::newRow("4.9 GB free") << 4.9 << "Local RAM tight (4.9 GB free) — evicting…";
        QTest::newRow("unreadable free memory") << std::numeric_limits<double>::quiet_NaN()
                                                << "Local RAM tight (? GB free) — evicting…";
    }
    void memoryPreflight()
    {
        QFETCH(double, freeGB);
        QFETCH(QString, eviction);
        const bool evicts = !eviction.isEmpty();
        m_fleet->list(*m_catalog, {{"mac", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok"));
        m_guard->cost = 3.0;
        m_guard->free = freeGB;
        m_guard->roomAnswer = true;
        m_chat->attachMemoryGuard(m_guard.get(), m_phone.get());
        StatusTrail trail(*m_chat);
        // roomAnswer is true, so after any eviction the local host still answers.
        QCOMPARE(dispatch(macURL(), "m", LLMHost::mac, "hi").value(), "ok");
        QCOMPARE(m_guard->roomRequests, evicts ? QStringList{"m"} : QStringList{});
        if (evicts)
            QCOMPARE(trail.values.first(), eviction);
        QCOMPARE(trail.values.at(evicts ? 1 : 0), "Local · m…");
    }

    // No room can be made, and the 200-character prompt is short enough for the phone. The phone
    // gets the framed text, and its reported 42 ms becomes the turn duration. The model is not
    // quarantined and the local host is never asked.
    void phoneAnswersShortPromptsWhenNoRoomCanBeMade()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}});
        m_guard->free = 1;
        m_guard->roomAnswer = false;
        m_phone->canHandle = true;
        m_phone->answer = iPhoneComputeService::QuickInferReply{"short answer", 42};
        m_chat->attachMemoryGuard(m_guard.get(), m_phone.get());
        StatusTrail trail(*m_chat);
        const ModelCallResult result = dispatch(macURL(), "m", LLMHost::mac, QString(200, 'a'));
        QCOMPARE(result.value(), "short answer");
        QCOMPARE(m_phone->prompts, QStringList{"FRAMED"});
        QCOMPARE(m_chat->lastDispatchHost(), "iphone");
        QCOMPARE(m_chat->lastDispatchEngine(), "FoundationModels-3B");
        QCOMPARE(m_chat->lastTurnDurationMs(), 42);
        QCOMPARE(trail.values, (QStringList{"Local RAM tight (1.0 GB free) — evicting…",
                                            "Local OOM → iPhone (short reply)…", "Done · iPhone 42ms (Local OOM)"}));
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
        QVERIFY(m_fleet->mac->requestsTo("/api/generate").isEmpty());
    }

    // The 201-character row shows that the phone limit sits at 200 characters. The other row has
    // the phone asked and failing.
    void noRoomAndNoPhoneIsTheMemoryError_data()
    {
        QTest::addColumn<int>("promptLength");
        QTest::addColumn<bool>("phoneFails");
        QTest::newRow("201 characters, phone not asked") << 201 << false;
        QTest::newRow("phone fails") << 20 << true;
    }
    void noRoomAndNoPhoneIsTheMemoryError()
    {
        QFETCH(int, promptLength);
        QFETCH(bool, phoneFails);
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"m"}}});
        m_guard->free = 1;
        m_guard->roomAnswer = false;
        m_phone->canHandle = true;
        m_phone->answer = Dazeror::LaneError{"iPhone", 1, "unreachable"};
        m_guard->blockAnswer = "blocked";
        m_chat->attachMemoryGuard(m_guard.get(), m_phone.get());
        StdoutCapture output;
        // Both rows end in the guard's block error. The model is quarantined, printed once, and
        // the status is cleared. Neither host receives a generate request.
        const ModelCallResult result = dispatch(macURL(), "m", LLMHost::mac, QString(promptLength, 'a'));
        QCOMPARE(output.text(), "[Quarantine] model 'm' marked broken for this session\n");
        QCOMPARE(result.error(), (ModelCallError{"ChatViewModel.MemGuard", 507, "blocked", false}));
        QCOMPARE(m_phone->prompts.size(), phoneFails ? 1 : 0);
        QVERIFY(ChatViewModel::quarantinedModels().contains("m"));
        QCOMPARE(m_chat->multiModelStatus(), std::nullopt);
        QVERIFY(m_fleet->mac->requestsTo("/api/generate").isEmpty());
        QVERIFY(m_fleet->windows->requestsTo("/api/generate").isEmpty());
    }

    // When the guard gives no block reason, the error text falls back to Local out of memory.
    void memoryErrorWithoutReasonSaysLocal()
    {
        FakeMemoryPressureGuard guard;
        guard.blockAnswer = std::nullopt;
        guard.free = 0;
        guard.roomAnswer = false;
        m_fleet->list(*m_catalog, {{"mac", {"m"}}});
        m_chat->attachMemoryGuard(&guard, nullptr);
        const ModelCallResult result = dispatch(macURL(), "m", LLMHost::mac, "hi");
        QCOMPARE(result.error().description, "Local out of memory");
    }

    // The expected first host fails with 500 and the other answers, so the
    // status trail shows both choices.
    void heavyPromptsGoToTheMainLanMachineFirst_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("other");
        QTest::newRow("801 characters") << QString(801, 'a') << "windows" << "mac";
        QTest::newRow("800 characters") << QString(800, 'a') << "mac" << "windows";
        QTest::newRow("fence") << "fix ```this```" << "windows" << "mac";
        QTest::newRow("Research") << "Research the market" << "windows" << "mac";
        QTest::newRow("plain") << "hello" << "mac" << "windows";
    }
    void heavyPromptsGoToTheMainLanMachineFirst()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, first);
        QFETCH(QString, other);
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"m"}}});
        m_fleet->server(first).on("POST", "/api/generate").respond(500, "{}");
        m_fleet->server(other).on("POST", "/api/generate").respond(200, ollamaReplyBody("from " + other));
        StatusTrail trail(*m_chat);
        const ModelCallResult result = dispatch(macURL(), "m", LLMHost::mac, prompt);
        QCOMPARE(result.value(), "from " + other);
        const QString firstName = ChatViewModel::prettyHost(first);
        const QString otherName = ChatViewModel::prettyHost(other);
        const qint64 ms = m_chat->lastTurnDurationMs().value_or(-1);
        // The trail shows the first attempt, the failure with its summary and the switch, then
        // Done with a note naming the host that failed.
        QCOMPARE(trail.values, (QStringList{firstName + " · m…",
                                            firstName + " failed (HTTP 500) → " + otherName + " · m…",
                                            QStringLiteral("Done · %1 %2ms (%3 failed)").arg(otherName).arg(ms).arg(firstName)}));
        QCOMPARE(m_chat->lastDispatchHost(), other);
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
    }

    // The other host lists a different model, so there is no second host. The first host's own
    // error comes back without quarantine, even though the 900-character prompt counts as heavy.
    void firstHostWithoutOtherThrowsItsOwnError()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"other"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(500, "{}");
        const ModelCallResult result = dispatch(macURL(), "m", LLMHost::mac, QString(900, 'a'));
        QCOMPARE(result.error(), (ModelCallError{"Ollama", 500, "HTTP 500", false}));
        QCOMPARE(m_fleet->mac->requestsTo("/api/generate").size(), 1);
        QVERIFY(m_fleet->windows->requestsTo("/api/generate").isEmpty());
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
        QCOMPARE(m_chat->multiModelStatus(), std::nullopt);
    }

    // The local host lists nothing, so there is no other host to try and the error stays HTTP 500.
    void unreachableOtherHostIsNotTried()
    {
        m_fleet->list(*m_catalog, {{"windows", {"m"}}});
        m_fleet->windows->on("POST", "/api/generate").respond(500, "{}");
        // The model is listed here only by a stale list: this machine does not answer.
        const ModelCallResult result = dispatch(windowsURL(), "m", LLMHost::ollamaLocal, "hi");
        QCOMPARE(result.error().description, "HTTP 500");
        QVERIFY(m_fleet->mac->requestsTo("/api/generate").isEmpty());
    }

    // Both hosts fail for the model, so it is quarantined. The known-good local model then answers
    // from the local host's second scripted reply. mid(2) skips the first attempt and the switch
    // line.
    void bothHostsFailThenKnownGoodModelAnswers()
    {
        m_fleet->list(*m_catalog, {{"mac", {"qwen2.5:7b", "gemma3:4b"}}, {"windows", {"qwen2.5:7b"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(500, "{}").respond(200, ollamaReplyBody("rescued"));
        m_fleet->windows->on("POST", "/api/generate").respond(500, "{}");
        StatusTrail trail(*m_chat);
        StdoutCapture output;
        const ModelCallResult result = dispatch(macURL(), "qwen2.5:7b", LLMHost::mac, "hi");
        QCOMPARE(output.text(), "[Quarantine] model 'qwen2.5:7b' marked broken for this session\n");
        QCOMPARE(result.value(), "rescued");
        QCOMPARE(m_fleet->generatedModels("mac"), (QStringList{"qwen2.5:7b", "gemma3:4b"}));
        QCOMPARE(m_chat->lastDispatchHost(), "mac");
        QCOMPARE(m_chat->lastDispatchEngine(), "gemma3:4b");
        const qint64 ms = m_chat->lastTurnDurationMs().value_or(-1);
        QCOMPARE(trail.values.mid(2), (QStringList{"Both hosts failed → trying gemma3:4b…",
                                                   QStringLiteral("Done · gemma3:4b %1ms (qwen2.5:7b quarantined)").arg(ms)}));
    }

    void bothHostsFailWithoutKnownGoodModel()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(500, "{}");
        // Resetting the fake closes its port, so the second attempt is refused and its summary
        // reads offline in the combined error.
        m_fleet->windows.reset(); // now refuses connections
        const ModelCallResult result = dispatch(macURL(), "m", LLMHost::mac, "hi");
        QCOMPARE(result.error(), (ModelCallError{"ChatViewModel", 3,
                                                 "Both Local and Zode1 failed for m. Local: HTTP 500. Zode1: offline.",
                                                 false}));
        QCOMPARE(m_chat->multiModelStatus(), std::nullopt);
        QVERIFY(ChatViewModel::quarantinedModels().contains("m"));
    }

    // Stop fires as soon as the first request arrives. The chain ends there: no second host, no
    // known-good model, no quarantine, and the status is cleared.
    void stopDuringAnAttemptEndsTheChain()
    {
        m_fleet->list(*m_catalog, {{"mac", {"qwen2.5:7b", "gemma3:4b"}}, {"windows", {"qwen2.5:7b"}}});
        m_fleet->mac->on("POST", "/api/generate").neverAnswer();
        CancelToken stop;
        QObject::connect(m_fleet->mac.get(), &FakeHttpServer::requestReceived, [stop] { stop.cancel(); });
        QElapsedTimer clock;
        clock.start();
        const ModelCallResult result = dispatch(macURL(), "qwen2.5:7b", LLMHost::mac, "hi", stop);
        QVERIFY(result.isCancelled());
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
        QVERIFY(m_fleet->windows->requestsTo("/api/generate").isEmpty());
        QCOMPARE(m_fleet->mac->requestsTo("/api/generate").size(), 1);
        QCOMPARE(m_chat->multiModelStatus(), std::nullopt);
    }

    // Destroying the view model mid-attempt gives a cancelled result, and the second host is never
    // asked.
    void engineDestroyedDuringAnAttempt()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").neverAnswer();
        m_fleet->windows->on("POST", "/api/generate").respond(200, ollamaReplyBody("late"));
        auto task = m_chat->dispatchOllamaWithFallback(macURL(), "m", "FRAMED", LLMHost::mac, "hi");
        QVERIFY(m_fleet->mac->waitForRequests(1));
        m_chat.reset();
        const ModelCallResult result = QCoro::waitFor(task);
        QVERIFY(result.isCancelled());
        QVERIFY(m_fleet->windows->requestsTo("/api/generate").isEmpty());
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
    }

    // The 300 ms delay leaves time to destroy the catalog before the first 500 arrives.
    void catalogGoneDuringAnAttempt()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m", "gemma3:4b"}}, {"windows", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(500, "{}").after(300ms);
        m_fleet->windows->on("POST", "/api/generate").respond(500, "{}");
        auto task = m_chat->dispatchOllamaWithFallback(macURL(), "m", "FRAMED", LLMHost::mac, "hi");
        QVERIFY(m_fleet->mac->waitForRequests(2)); // the tags probe and the attempt
        m_catalog.reset();
        // The hosts were chosen before the attempt; the known-good pick, made
        // later, finds no catalog and so no model.
        const ModelCallResult result = QCoro::waitFor(task);
        // With no catalog there is no known-good model, so the result is the both-hosts error and
        // only the first model was ever generated.
        QCOMPARE(result.error().code, 3);
        QCOMPARE(m_fleet->generatedModels("mac"), QStringList{"m"});
    }

    // A success on the first host clears Done after the short wait. A success after a switch
    // clears it after the longer one.
    void doneStatusIsClearedLater_data()
    {
        QTest::addColumn<bool>("firstHostFails");
        QTest::newRow("first host, the short wait") << false;
        QTest::newRow("other host, the longer wait") << true;
    }
    void doneStatusIsClearedLater()
    {
        QFETCH(bool, firstHostFails);
        m_fleet->list(*m_catalog, {{"mac", {"m"}}, {"windows", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(firstHostFails ? 500 : 200, ollamaReplyBody("ok"));
        m_fleet->windows->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok"));
        QVERIFY(dispatch(macURL(), "m", LLMHost::mac, "hi"));
        QElapsedTimer sinceDone;
        sinceDone.start();
        QVERIFY(m_chat->multiModelStatus()->startsWith("Done · "));
        // The lower bound of 800 ms rather than 1000 ms leaves room for timers that fire early.
        // The upper bound of 750 ms allows for a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(m_chat->multiModelStatus(), std::nullopt, 10000);
        // The longer wait (1 s) is never cut short; the short one (150 ms) is
        // given five times its length.
        if (firstHostFails)
            QVERIFY2(sinceDone.elapsed() >= 800, qPrintable(QString::number(sinceDone.elapsed())));
        else
            QVERIFY2(sinceDone.elapsed() < 5 * 150, qPrintable(QString::number(sinceDone.elapsed())));
    }

    // The first dispatch schedules the clearing of its Done line. The later failed attempt sets a
    // newer status, which must survive past that 150 ms clean-up.
    void cleanUpLeavesANewerStatus()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok"));
        QVERIFY(dispatch(macURL(), "m", LLMHost::mac, "hi"));
        // A failed direct LAN attempt keeps its starting text.
        QVERIFY(!dispatch(QUrl("http://127.0.0.3:9"), "m", LLMHost::ollamaDera2, "hi"));
        QCOMPARE(m_chat->multiModelStatus(), "Dera2 · m…");
        QTest::qWait(300);
        QCOMPARE(m_chat->multiModelStatus(), "Dera2 · m…");
    }

    // The 150 ms clean-up is still pending when the view model goes. Waiting 300 ms lets it come
    // due against the destroyed object.
    void engineDestroyedBeforeTheCleanUp()
    {
        m_fleet->list(*m_catalog, {{"mac", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok"));
        QVERIFY(dispatch(macURL(), "m", LLMHost::mac, "hi"));
        m_chat.reset();
        QTest::qWait(300); // nothing may fire into the gone engine
    }

    // Quarantine behaves as a set, and its message prints only the first time a name is added.
    void quarantinePrintsOncePerName()
    {
        StdoutCapture output;
        ChatViewModel::quarantine("a");
        ChatViewModel::quarantine("a");
        ChatViewModel::quarantine("b");
        QCOMPARE(output.text(), "[Quarantine] model 'a' marked broken for this session\n"
                                "[Quarantine] model 'b' marked broken for this session\n");
        QCOMPARE(ChatViewModel::quarantinedModels(), (QSet<QString>{"a", "b"}));
        ChatViewModel::clearQuarantine();
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
    }

    // Only local-host models count, so the model on the other host is never picked. The
    // later-listed model is picked first, which shows list order alone does not decide.
    // Quarantining it moves the pick to the other local model, and with both quarantined nothing
    // is left.
    void knownGoodPickSkipsQuarantinedNamesAndOtherHosts()
    {
        const QList<LLM> models{LLM("windows:qwen2.5:7b", "qwen2.5:7b", LLMLane::local, LLMHost::ollamaLocal, "ollama_local"),
                                LLM("mac:llama3.2:3b", "llama3.2:3b", LLMLane::local, LLMHost::mac, "_mac_local"),
                                LLM("mac:gemma3:4b", "gemma3:4b", LLMLane::local, LLMHost::mac, "_mac_local")};
        QCOMPARE(ChatViewModel::knownGoodMacFallback(models)->name, "gemma3:4b");
        ChatViewModel::quarantine("gemma3:4b");
        QCOMPARE(ChatViewModel::knownGoodMacFallback(models)->name, "llama3.2:3b");
        ChatViewModel::quarantine("llama3.2:3b");
        QCOMPARE(ChatViewModel::knownGoodMacFallback(models), std::nullopt);
    }
};

DZ_TEST(OllamaFallbackChainTest)

#include "tst_OllamaDispatch.moc"
