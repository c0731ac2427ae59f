/*
 * Checks how a single-model dispatch from the chat view model reports to flow telemetry and how it
 * frames its prompt. The model servers are loopback fakes. init builds a fresh fleet, catalog,
 * cluster client, chat model and telemetry for each test, and records every emitted flows list
 * into m_history. cleanup destroys the chat model first, then the services it was given. A
 * quarantine shared by all view models is cleared before and after each test, so state left by one
 * test's failures does not carry into the next.
 */
#include "Chat/OllamaFleetFakes.h"
#include "support/TestMain.h"

#include "Capture/CameraContextService.h"
#include "Capture/FlowTelemetryService.h"
#include "Capture/GlassesContextService.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Lanes/ClusterClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using Phase = ActiveFlow::Phase;

namespace {

LLM model(const QString &name, LLMHost host)
{
    // The id is the host's raw value, a colon and the name; the lane is always local.
    return LLM(host.rawValue() + ":" + name, name, LLMLane::local, host, QStringLiteral("ollama_local"));
}

} // namespace

// The real chat engine reporting its model calls to the real telemetry, and
// framing its prompts with the real camera and glasses context, against
// loopback fakes of the Ollama servers.
class CaptureInTheEngineTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OllamaFleet> m_fleet;
    std::unique_ptr<OllamaCatalogService> m_ollama;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<FlowTelemetryService> m_flows;
    // Every state of the list, in order.
    QList<QList<ActiveFlow>> m_history;

private slots:
    void init()
    {
        // The quarantine is static, so a fresh view model does not reset it on its own.
        ChatViewModel::clearQuarantine();
        m_fleet = std::make_unique<OllamaFleet>();
        m_ollama = std::make_unique<OllamaCatalogService>();
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_flows = std::make_unique<FlowTelemetryService>();
        m_chat->attachOllamaCatalog(m_ollama.get());
        m_chat->attachFlowTelemetry(m_flows.get());
        m_history.clear();
        // Takes a snapshot at each change, so a test can still see the first phase after the call
        // has already completed.
        connect(m_flows.get(), &FlowTelemetryService::flowsChanged, this,
                [this] { m_history << m_flows->flows(); });
    }
    void cleanup()
    {
        // The chat model holds pointers to the telemetry and the catalog and a reference to the
        // cluster, so it must go before them.
        m_chat.reset();
        m_flows.reset();
        m_cluster.reset();
        m_ollama.reset();
        m_fleet.reset();
        ChatViewModel::clearQuarantine();
    }

    void aTurnIsOneFlowThatCompletesAndLeaves()
    {
        m_fleet->list(*m_ollama, {{"mac", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("three small  words"));
        const ModelCallResult result = QCoro::waitFor(m_chat->dispatchSingleModel(model("m", LLMHost::mac), "hi"));
        QVERIFY2(result, qPrintable(result.error().description));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_flows->flows().size(), 1);
        const ActiveFlow flow = m_flows->flows().first();
        QCOMPARE(flow.modelDisplayName, QStringLiteral("m"));
        QCOMPARE(flow.phase, Phase::completed);
        // The reply has a doubled space yet counts as three tokens.
        QCOMPARE(flow.totalTokens, 3);
        // The first snapshot shows the flow began as dispatched.
        QCOMPARE(m_history.first().first().phase, Phase::dispatched);
        // A completed flow lingers for a while, then leaves the list. The timer starts only after
        // the call returns, which is why the bound below is under the full 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(m_flows->flows().isEmpty(), 10000);
        QVERIFY(clock.elapsed() >= 1000); // its 2 s less the time the call took to return
    }

    void aFailedCallEndsAsFailed_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("every host answers 500") << false;
        QTest::newRow("the user stops") << true;
    }
    void aFailedCallEndsAsFailed()
    {
        QFETCH(bool, stop);
        // Both hosts list the model, so the call can reach either fake.
        m_fleet->list(*m_ollama, {{"mac", {"m"}}, {"windows", {"m"}}});
        CancelToken cancel;
        // Neither fake answers in this case. The first request reaching either one cancels the
        // token, so the call can end only through cancellation.
        if (stop) {
            m_fleet->mac->on("POST", "/api/generate").neverAnswer();
            m_fleet->windows->on("POST", "/api/generate").neverAnswer();
            // The test relies on this captured copy cancelling the same call as the token passed
            // to the dispatch.
            const auto stopOnce = [cancel] { cancel.cancel(); };
            connect(m_fleet->mac.get(), &FakeHttpServer::requestReceived, this, stopOnce);
            connect(m_fleet->windows.get(), &FakeHttpServer::requestReceived, this, stopOnce);
        } else {
            m_fleet->mac->on("POST", "/api/generate").respond(500, "{}");
            m_fleet->windows->on("POST", "/api/generate").respond(500, "{}");
        }
        const ModelCallResult result =
            QCoro::waitFor(m_chat->dispatchSingleModel(model("m", LLMHost::mac), "hi", {}, cancel));
        QVERIFY(!result);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_flows->flows().size(), 1);
        QCOMPARE(m_flows->flows().first().phase, Phase::failed);
        QTRY_VERIFY_WITH_TIMEOUT(m_flows->flows().isEmpty(), 10000);
        // A failed flow lingers for a shorter time than a completed one.
        QVERIFY(clock.elapsed() >= 700); // its 1.5 s less the time the call took to return
    }

    void promptsCarryTheCameraAndGlassesBlocks()
    {
        // Starts from an empty learning folder, so only the one glasses line written below can be
        // read.
        QDir(AppPaths::learningDir()).removeRecursively();
        QVERIFY(QDir().mkpath(AppPaths::learningDir()));
        QFile file(AppPaths::learningDir() + "/glasses-realtime-1.jsonl");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"kind":"realtime-glasses","topic":"kitchen","transcript":"Stir the pot."})" "\n");
        file.close();
        GlassesContextService glasses(AppPaths::learningDir());
        glasses.attach();
        // The glasses service picks the file up asynchronously, hence the wait before using it.
        QTRY_VERIFY(glasses.isRecent());
        CameraContextService camera;
        camera.update(QStringLiteral("a desk lamp"));
        m_chat->attachGlassesContext(&glasses);
        m_chat->attachCameraContext(&camera);

        m_fleet->list(*m_ollama, {{"mac", {"m"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok"));
        QVERIFY(QCoro::waitFor(m_chat->dispatchSingleModel(model("m", LLMHost::mac), "hi")));
        // value(0) yields an empty request if nothing arrived. The check below then fails and
        // prints the prompt instead of crashing.
        const QString prompt = m_fleet->mac->requestsTo("/api/generate").value(0).json().value("prompt").toString();
        QVERIFY2(prompt.contains(camera.contextPrefix()), qPrintable(prompt));
        QVERIFY(prompt.contains(glasses.contextPrefix()));
        // The glasses block gives the topic and then the recent transcripts, latest first, under
        // bold labels.
        QVERIFY(prompt.contains("**topic:** kitchen\n**recent spoken (latest first):**\n- Stir the pot.\n"));
        QVERIFY(prompt.contains("The camera vision lane most recently saw:\n- a desk lamp\n"));
        glasses.detach();
        // Removes the folder so later tests start without the glasses file.
        QDir(AppPaths::learningDir()).removeRecursively();
    }
};
DZ_TEST(CaptureInTheEngineTest)

#include "tst_CaptureInTheEngine.moc"
