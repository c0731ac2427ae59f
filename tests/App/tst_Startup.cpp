#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "Core/DazerorConversationStore.h"
#include "DesignProjects/LiveDesignService.h"
#include "App/StartupSequence.h"
#include "App/StartupTasks.h"
#include "Capture/CaptureService.h"
#include "Chat/ChatViewModel.h"
#include "Core/NotificationNames.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/BlockRecommender.h"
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
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        QJsonArray models{QJsonObject{{"name", "qwen2.5:7b"}, {"modified_at", "2025-01-01T00:00:00Z"}}};
        ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{QJsonObject{{"id", "lm-one"}}}}});

        RodozizUvezirApp app;
        app.profileStore().reset();
        app.profileStore().createProfile(QStringLiteral("a@example.org"), QString());
        app.profileStore().update([](Profile &profile) { profile.llmSortMode = QStringLiteral("largest"); });
        // A turn before any window: the log gets it when the sequence links the log.
        app.chat().appendMessage(app.chat().makeMessage(QStringLiteral("You"), QColor(Qt::gray), QStringLiteral("early")));
        QVERIFY(!app.startup());

        QVERIFY(app.showMainWindow());
        StartupSequence *sequence = app.startup();
        QVERIFY(sequence);
        QTRY_VERIFY_WITH_TIMEOUT(sequence->hasFinished(), 15000);
        const QList<int> expected{1, 2, 4, 5, 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                  25, 26, 27, 28, 34, 35, 36, 37, 38, 39, 44, 45, 46, 47, 48, 49,
                                  50, 52, 54, 55, 56, 57, 58, 60, 61, 62, 63, 64, 65, 68, 69, 70,
                                  71, 72, 73};
        QCOMPARE(sequence->trace(), expected);
        QCOMPARE(app.chat().conversationStore(), &app.conversations());
        QCOMPARE(app.chat().skillInvoker(), &app.skillInvoker());
        QCOMPARE(app.sessionRecorder().profileStore(), &app.profileStore());
        QCOMPARE(app.sessionRecorder().captureService(), &app.captureService());
        QCOMPARE(app.captureService().profileStore(), &app.profileStore());
        QCOMPARE(app.chat().captureService(), &app.captureService());
        QCOMPARE(app.localKnowledge().capture(), &app.captureService());
        QCOMPARE(app.project().recorder(), &app.sessionRecorder());
        QCOMPARE(app.variantsService().cluster(), &app.cluster());
        QCOMPARE(app.variantsService().ollamaCatalog(), &app.ollamaCatalog());
        QCOMPARE(app.variantsService().bundledLLM(), &app.bundledLLM());
        QCOMPARE(app.variantsService().profileStore(), &app.profileStore());
        QCOMPARE(app.chat().designLoop(), &app.designLoop());
        QCOMPARE(app.designLoop().knowledge(), &app.knowledge());
        QCOMPARE(app.liveDesign().toolbar(), &app.toolbar());
        QCOMPARE(app.liveDesign().ollamaCatalog(), &app.ollamaCatalog());
        QCOMPARE(app.chat().memGuard(), &app.memGuard());
        QCOMPARE(app.chat().hardwareProfiler(), &app.hardware());
        QCOMPARE(app.chat().memoryBudget(), &app.memoryBudget());
        QCOMPARE(app.chat().toolDispatcher(), &app.toolDispatcher());
        QCOMPARE(app.chat().webSearch(), &app.webSearch());
        QCOMPARE(app.chat().flowTelemetry(), &app.flowTelemetry());
        QCOMPARE(app.chat().glassesContext(), &app.glassesContext());
        QCOMPARE(app.chat().cameraContext(), &app.cameraContext());
        QVERIFY(app.glassesContext().isAttached());
        QCOMPARE(app.toolDispatcher().hardware(), &app.hardware());
        QCOMPARE(app.toolDispatcher().voice(), &app.voiceOutput());
        QCOMPARE(app.toolDispatcher().conversations(), &app.conversations());
        QCOMPARE(app.toolDispatcher().knowledge(), &app.knowledge());
        QCOMPARE(app.chat().knowledgeService(), &app.knowledge());
        QVERIFY(app.chat().framedPromptForLLM(QStringLiteral("hello"), QString()).contains("## Available tools\n"));
        const QByteArray logAfterStart = logText(app);
        QCOMPARE(logAfterStart.count("\"early\""), 1);

        QQuickWindow *window = app.mainWindow();
        window->close();
        QTRY_VERIFY(!app.mainWindow());
        QVERIFY(app.showMainWindow()); // a later launch brings the studio forward
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        QTest::qWait(200);

        QCOMPARE(app.startup(), sequence);
        QCOMPARE(sequence->trace(), expected);
        QCOMPARE(logText(app), logAfterStart);
        QCOMPARE(sequence->findChildren<OllamaRefreshLoop *>().size(), 1);

        // One observer: a pruning run rebuilds the merged list once.
        int rebuilds = 0;
        app.cluster().setLlms({});
        connect(&app.cluster(), &ClusterClient::llmsChanged, this, [&] {
            if (app.cluster().llms().isEmpty())
                return;
            ++rebuilds;
            app.cluster().setLlms({});
        });
        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned);
        QTRY_COMPARE(rebuilds, 1);
        QTest::qWait(100);
        QCOMPARE(rebuilds, 1);
    }

private:
    static QByteArray logText(RodozizUvezirApp &app)
    {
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
        QCOMPARE(app.chat().targetAgent(), QStringLiteral("designer"));
        QVERIFY(app.showMainWindow());
        StartupSequence *sequence = app.startup();
        QTRY_VERIFY_WITH_TIMEOUT(sequence->hasFinished(), 15000);
        const QList<int> &trace = sequence->trace();
        QVERIFY(trace.contains(44));
        QCOMPARE(trace.indexOf(45), trace.indexOf(44) + 1);
        QVERIFY(trace.indexOf(44) > trace.indexOf(38));
        QVERIFY(trace.indexOf(45) < trace.indexOf(46));
        QCOMPARE(recommender.pendingAgent, std::optional<QString>(QStringLiteral("designer")));
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Layouts"));

        app.chat().setTargetAgent(QStringLiteral("companion"));
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Marketing"));

        QTest::qWait(1000); // the start-up brief has been delivered
        QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
        QElapsedTimer typed;
        app.project().setBrief(QStringLiteral("a pricing page with hero cards"));
        typed.start();
        QVERIFY(recomputed.wait(10000));
        QVERIFY2(typed.elapsed() >= 790, qPrintable(QString::number(typed.elapsed())));
        QCOMPARE(recomputed.constFirst().constFirst().toString(), QStringLiteral("a pricing page with hero cards"));
        QVERIFY(!recommender.highlightedBlockIDs().isEmpty());
    }
};
DZ_TEST(StartupRecommenderTest)

#include "tst_Startup.moc"
