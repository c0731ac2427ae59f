/*
 * Starts the whole studio against fake local servers and fake tools and checks the start-up
 * sequence through its trace of numbered steps. The first showMainWindow creates the sequence,
 * which runs once per process and links the app's services to each other. The tests check that
 * linking, the order of chosen steps, and that showing the window again repeats nothing. The
 * recommender test follows how the started app feeds the palette's block recommender. The adapters
 * test follows the pruning of old snapshots at start and the install of a trained adapter when the
 * learning lane is on.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeServiceBrowser.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterPruneService.h"
#include "App/RodozizUvezirApp.h"
#include "Skills/SkillInductionService.h"
#include "Core/DazerorConversationStore.h"
#include "DesignProjects/LiveDesignService.h"
#include "App/StartupSequence.h"
#include "App/StartupTasks.h"
#include "Capture/CaptureService.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/LaneIds.h"
#include "Core/NotificationNames.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/VariantsService.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/LocalKnowledgeService.h"
#include "Lanes/ClusterClient.h"
#include "App/OllamaRefreshLoop.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Skills/ToolDispatcher.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>


class StartupInAppTest : public QObject
{
    Q_OBJECT
private slots:
    // The first window starts the sequence; a window shown again over the
    // same services starts nothing more.
    void runsOncePerProcess()
    {
        // Each fake server's endpoint is overridden before the app is built, so the app's services
        // talk to these local servers.
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        FakeHttpServer voiceDaemon;
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, voiceDaemon.baseUrl().toString());
        // The daemon answers both the watchdog's probe on the root path and the voice output's
        // health check.
        voiceDaemon.on("GET", "/").respond(200, "ok", "text/plain");
        voiceDaemon.on("GET", "/healthz").respond(200, "ok", "text/plain");
        QJsonArray models{QJsonObject{{"name", "qwen2.5:7b"}, {"modified_at", "2025-01-01T00:00:00Z"}}};
        ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{QJsonObject{{"id", "lm-one"}}}}});

        RodozizUvezirApp::Options options;
        options.makeServiceBrowser = [] { return std::make_unique<FakeServiceBrowser>(); };
        RodozizUvezirApp app(options);
        app.profileStore().reset();
        app.profileStore().createProfile(QStringLiteral("a@example.org"), QString());
        app.profileStore().update([](Profile &profile) { profile.llmSortMode = QStringLiteral("largest"); });
        // A turn before any window: the log gets it when the sequence links the log.
        app.chat().appendMessage(app.chat().makeMessage(QStringLiteral("You"), QColor(Qt::gray), QStringLiteral("early")));
        // No sequence exists until a window is shown.
        QVERIFY(!app.startup());

        QVERIFY(app.showMainWindow());
        StartupSequence *sequence = app.startup();
        QVERIFY(sequence);
        QTRY_VERIFY_WITH_TIMEOUT(sequence->hasFinished(), 15000);
        // The list holds every step from 1 to 73 except 6, in order. The trace records the steps
        // the sequence ran, so a step that is skipped, added or moved fails the comparison.
        const QList<int> expected{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                  25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                  50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70,
                                  71, 72, 73};
        QCOMPARE(sequence->trace(), expected);
        // The watchdog's first probe goes out at once; the next one only after 30 s.
        QVERIFY(app.voiceWatchdog().isRunning());
        QTRY_VERIFY(!voiceDaemon.requestsTo(QStringLiteral("/")).isEmpty());
        // This process also plays the daemon: when the window's start keeps it
        // busy past the probe's 2 s limit, the first probe counts as unanswered
        // and the next one, 30 s on, finds the daemon.
        QTRY_VERIFY_WITH_TIMEOUT(app.voiceWatchdog().alive(),
                                 int(VoiceDaemonWatchdog::probeInterval.count()) + patientWaitMs);
        // At most two probes are allowed: the first goes out at once, and a second only if the
        // first went unanswered.
        const qsizetype probesAfterStart = voiceDaemon.requestsTo(QStringLiteral("/")).size();
        QVERIFY(probesAfterStart <= 2);
        // From here on, each comparison checks by address that start-up handed the consumer the
        // app's own instance of that service.
        QCOMPARE(app.chat().conversationStore(), &app.conversations());
        QCOMPARE(app.chat().skillInvoker(), &app.skillInvoker());
        QCOMPARE(app.skillInduction().installer(), &app.adapterInstaller());
        QCOMPARE(app.skillInduction().status(), &app.adapterStatus());
        QVERIFY(app.adapterInstaller().ollamaObserver() && app.adapterInstaller().macObserver());
        QCOMPARE(app.sessionRecorder().profileStore(), &app.profileStore());
        QCOMPARE(app.sessionRecorder().captureService(), &app.captureService());
        QCOMPARE(app.captureService().profileStore(), &app.profileStore());
        QCOMPARE(app.chat().captureService(), &app.captureService());
        QCOMPARE(app.localKnowledge().capture(), &app.captureService());
        QCOMPARE(app.project().recorder(), &app.sessionRecorder());
        QCOMPARE(app.variantsService().cluster(), &app.cluster());
        QCOMPARE(app.variantsService().ollamaCatalog(), &app.ollamaCatalog());
        QCOMPARE(app.variantsService().bundledLLM(), &app.bundledLLM());
        QCOMPARE(app.chat().designLoop(), &app.designLoop());
        QCOMPARE(app.designLoop().knowledge(), &app.knowledge());
        QCOMPARE(app.liveDesign().toolbar(), &app.toolbar());
        QCOMPARE(app.liveDesign().ollamaCatalog(), &app.ollamaCatalog());
        QCOMPARE(app.chat().memGuard(), &app.memGuard());
        QCOMPARE(app.chat().iphoneCompute(), &app.iphoneCompute());
        QCOMPARE(app.chat().voiceMode(), &app.voiceMode());
        QCOMPARE(app.chat().hardwareProfiler(), &app.hardware());
        QCOMPARE(app.chat().memoryBudget(), &app.memoryBudget());
        QCOMPARE(app.chat().toolDispatcher(), &app.toolDispatcher());
        QCOMPARE(app.chat().webSearch(), &app.webSearch());
        QCOMPARE(app.chat().flowTelemetry(), &app.flowTelemetry());
        QCOMPARE(app.chat().glassesContext(), &app.glassesContext());
        QCOMPARE(app.chat().glassesAudio(), &app.glassesAudio());
        QVERIFY(app.glassesAudio().isPolling());
        QVERIFY(app.homePod().isPolling());
        QCOMPARE(app.chat().cameraContext(), &app.cameraContext());
        QVERIFY(app.glassesContext().isAttached());
        QCOMPARE(app.toolDispatcher().hardware(), &app.hardware());
        QCOMPARE(app.toolDispatcher().voice(), &app.voiceOutput());
        QCOMPARE(app.toolDispatcher().conversations(), &app.conversations());
        QCOMPARE(app.toolDispatcher().knowledge(), &app.knowledge());
        QCOMPARE(app.chat().knowledgeService(), &app.knowledge());
        // The framed prompt carries the tools section once the dispatcher is linked.
        QVERIFY(app.chat().framedPromptForLLM(QStringLiteral("hello"), QString()).contains("## Available tools\n"));
        const QByteArray logAfterStart = logText(app);
        // The turn appended before any window appears in the log exactly once.
        QCOMPARE(logAfterStart.count("\"early\""), 1);

        QQuickWindow *window = app.mainWindow();
        // Closing drops the main window. Showing it again must reuse the same sequence and run no
        // step a second time.
        window->close();
        QTRY_VERIFY(!app.mainWindow());
        QVERIFY(app.showMainWindow()); // a later launch brings the studio forward
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        QTest::qWait(200);

        QCOMPARE(app.startup(), sequence);
        QCOMPARE(sequence->trace(), expected);
        // The log is unchanged byte for byte, so nothing wrote to it when the window came back.
        QCOMPARE(logText(app), logAfterStart);
        QCOMPARE(sequence->findChildren<OllamaRefreshLoop *>().size(), 1);
        // Bringing the window back starts no second watchdog.
        QCOMPARE(voiceDaemon.requestsTo(QStringLiteral("/")).size(), probesAfterStart);
        QVERIFY(voiceDaemon.unexpected().isEmpty());

        // One observer: a pruning run rebuilds the merged list once.
        int rebuilds = 0;
        // The list is emptied first so the handler can tell a rebuild, which fills the list, from
        // its own reset, which empties it and returns early.
        app.cluster().setLlms({});
        connect(&app.cluster(), &ClusterClient::llmsChanged, this, [&] {
            if (app.cluster().llms().isEmpty())
                return;
            ++rebuilds;
            app.cluster().setLlms({});
        });
        // Posting the pruned notice should cause one rebuild. The 100 ms wait after the first one
        // shows that no second observer rebuilds again.
        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned);
        QTRY_COMPARE(rebuilds, 1);
        QTest::qWait(100);
        QCOMPARE(rebuilds, 1);
    }

private:
    static QByteArray logText(RodozizUvezirApp &app)
    {
        // Reads the current session log. If the file cannot be opened the result is empty, and the
        // caller's count then fails.
        QFile file(app.conversations().sessionURL().toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
DZ_TEST(StartupInAppTest)

// The palette's recommender as the started studio feeds it: the chat's target
// agent orders the categories at once, the project's brief highlights blocks
// after the quiet time.
class StartupRecommenderTest : public QObject
{
    Q_OBJECT
private slots:
    void followsTheChatAndTheBrief()
    {
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray()}});
        TempHome::writeFinishedProfile();

        RodozizUvezirApp app;
        BlockRecommender &recommender = app.blockRecommender();
        // Before any window exists the chat already targets the designer, which is the agent the
        // recommender receives at start.
        QCOMPARE(app.chat().targetAgent(), QStringLiteral("designer"));
        QVERIFY(app.showMainWindow());
        StartupSequence *sequence = app.startup();
        QTRY_VERIFY_WITH_TIMEOUT(sequence->hasFinished(), 15000);
        const QList<int> &trace = sequence->trace();
        QVERIFY(trace.contains(44));
        // Step 45 comes directly after 44, 44 comes after 38, and 45 comes before 46, which places
        // the recommender's feeding within the sequence.
        QCOMPARE(trace.indexOf(45), trace.indexOf(44) + 1);
        QVERIFY(trace.indexOf(44) > trace.indexOf(38));
        QVERIFY(trace.indexOf(45) < trace.indexOf(46));
        // pendingAgent holds the agent handed over at start, and with the designer the categories
        // begin with Layouts.
        QCOMPARE(recommender.pendingAgent, std::optional<QString>(QStringLiteral("designer")));
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Layouts"));

        app.chat().setTargetAgent(QStringLiteral("companion"));
        // Changing the agent reorders the categories at once with no wait, and Marketing leads for
        // the companion.
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Marketing"));

        // The wait lets the start-up brief arrive first, so the spy created below records only the
        // highlights for the new brief.
        QTest::qWait(1000); // the start-up brief has been delivered
        QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
        QElapsedTimer typed;
        app.project().setBrief(QStringLiteral("a pricing page with hero cards"));
        typed.start();
        QVERIFY(recomputed.wait(10000));
        // At least 790 ms passes between setting the brief and the recompute, so highlighting
        // waits for the quiet time and does not fire on the change itself.
        QVERIFY2(typed.elapsed() >= 790, qPrintable(QString::number(typed.elapsed())));
        QCOMPARE(recomputed.constFirst().constFirst().toString(), QStringLiteral("a pricing page with hero cards"));
        QVERIFY(!recommender.highlightedBlockIDs().isEmpty());
    }
};
DZ_TEST(StartupRecommenderTest)

// The adapters as the started studio runs them: old snapshots are removed
// before the merged list is first rebuilt, and with the "o-learning" lane on
// a trained adapter of the training folder is created in this machine's
// Ollama and shows in the catalog after its refresh.
class StartupAdaptersTest : public QObject
{
    Q_OBJECT
private slots:
    void pruneAtStartAndInstallWithTheLearningLane()
    {
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray()}});
        // Builds a tags response that lists the given model names, each with the same modified
        // time.
        const auto listing = [](const QStringList &names) {
            QJsonArray models;
            for (const QString &name : names)
                models.append(QJsonObject{{"name", name}, {"modified_at", "2025-01-10T00:00:00Z"}});
            return QJsonObject{{"models", models}};
        };
        const QStringList snapshots{"dazerorbuilder-mac-20250101-0900:latest", "dazerorbuilder-mac-20250102-0900:latest",
                                    "dazerorbuilder-mac-20250103-0900:latest"};
        // Three old training snapshots are listed at start, and only the oldest one is expected to
        // be removed.
        ollama.on("GET", "/api/tags").respondJson(listing(snapshots));
        FakeTools tools;
        TempHome::overrideEndpoint(
            Endpoints::ollamaTool,
            tools.add("ollama").whenFirstArgument("create").waitFor("created").endWhen().install());
        const QString adapter = AppPaths::home() + "/.claude/data/lora-train/adapters-ollama/style-run";
        // A trained adapter with a manifest and a Modelfile is placed in the training folder for
        // the installer to pick up.
        writeFile(adapter + "/manifest.json", R"({"model_name": "style-adapter", "training_date": "2025-01-10"})");
        writeFile(adapter + "/Modelfile", "FROM qwen2.5:3b\nADAPTER ./adapter.gguf\n");
        TempHome::writeFinishedProfile();

        RodozizUvezirApp app;
        // The learning lane is switched on before the window is shown, so the install runs as part
        // of start-up.
        app.profileStore().setLane(LaneIds::oLearning, true);
        QList<int> traceAtPost;
        bool observerAtPost = true;
        // The observer is tied to this object, so it is removed when the test ends.
        QObject postsSeen; // the observer ends with the test
        NotificationCenter::shared().addObserver(NotificationNames::dazerorAdaptersPruned, &postsSeen,
                                                 [&](const QVariantMap &info) {
                                                     QCOMPARE(info.value("reason").toString(), QStringLiteral("app startup"));
                                                     // Captures the trace at the moment the pruned notice
                                                     // is posted, which shows which step posted it.
                                                     traceAtPost = app.startup()->trace();
                                                     observerAtPost = app.startup()->adaptersPrunedObserver() != nullptr;
                                                 });
        QVERIFY(app.showMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 20000);

        const QList<int> &trace = app.startup()->trace();
        // Steps 39, 41 and 44 run in that order, and so do 50, 51 and 52, with 53 directly after
        // 52.
        QVERIFY(trace.indexOf(39) < trace.indexOf(41) && trace.indexOf(41) < trace.indexOf(44));
        QVERIFY(trace.indexOf(50) < trace.indexOf(51) && trace.indexOf(51) < trace.indexOf(52));
        QCOMPARE(trace.indexOf(53), trace.indexOf(52) + 1);
        QVERIFY(!traceAtPost.isEmpty());
        // The notice is posted while 52 is the latest step, and at that moment the sequence has no
        // pruned-notice observer attached.
        QCOMPARE(traceAtPost.constLast(), 52);
        QVERIFY(!observerAtPost);
        // Only the oldest snapshot is removed, through the tool's rm call.
        QVERIFY(tools.calls("ollama").contains(QStringList{"rm", snapshots[0]}));
        QCOMPARE(app.adapterPruner().lastPruneSummary(), QStringLiteral("Pruned 1 old training snapshot · freed 0.5 GB"));

        // The create waits until this machine's server lists the new model.
        QTRY_VERIFY_WITH_TIMEOUT(tools.calls("ollama").contains(QStringList({"create", "style-adapter", "-f", "Modelfile"})),
                                 20000);
        // After the create call, the listing drops the removed snapshot and gains the new model,
        // and opening the gate lets the create finish.
        ollama.on("GET", "/api/tags").respondJson(listing(snapshots.mid(1) + QStringList{"style-adapter:latest"}));
        tools.open("created");
        const auto listed = [&app] {
            const QList<LLM> &models = app.ollamaCatalog().discoveredLLMs();
            return std::any_of(models.cbegin(), models.cend(),
                               [](const LLM &model) { return model.name == QLatin1String("style-adapter:latest"); });
        };
        // The catalog shows the model only after its refresh has read the new listing.
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 20000);
        QCOMPARE(app.adapterInstaller().installedCount(), 1);
        QCOMPARE(app.adapterInstaller().latestInstall()->trainer, std::optional<QString>("zode1"));
        // An empty error string means the install reported no failure.
        QCOMPARE(app.adapterInstaller().lastError(), QString());
    }
};
DZ_TEST(StartupAdaptersTest)

#include "tst_Startup.moc"
