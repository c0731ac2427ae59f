/*
 * Runs the start-up sequence end to end against loopback HTTP fakes, then checks what it leaves
 * behind. StartupStudio points the endpoints at three fake servers, builds every default service,
 * and hands their raw pointers to a StartupSequence. Most tests compare the sequence's trace of
 * step numbers with presentSteps. Before comparing, they insert the steps that only appear when an
 * optional service or a profile setting is supplied, and then check the links made between
 * services. Other tests start the sequence without waiting and destroy services, or the sequence
 * itself, while the first catalog refresh is still pending. The last ones exercise the refresh
 * loop, the warm-up and the prune observer that the sequence owns as children.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/SteppedWaits.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterPruneService.h"
#include "Adapters/AdapterUpdateService.h"
#include "App/StartupSequence.h"
#include "App/StartupTasks.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/DazerorConversationStore.h"
#include "Core/NotificationNames.h"
#include "Core/ProfileStore.h"
#include "VoiceInput/BargeInService.h"
#include "VoiceInput/SpeechService.h"
#include "VoiceInput/VoiceModeService.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/VariantsService.h"
#include "DesignProjects/LiveDesignService.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/MemoryBudgetService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/SubstrateProfiler.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Capture/CaptureService.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "Lanes/ClusterClient.h"
#include "Models/BrainDownloadManager.h"
#include "Models/BrainOption.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/ModelCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Onboarding/MacPermissionPrimer.h"
#include "App/OllamaRefreshLoop.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/SoulLoader.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"
#include "VoiceOutput/VoiceFakes.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The trace expected from the studio's default services with no stored sort mode. Numbers missing
// from it include steps that the tests below insert only when an optional service or profile
// setting is present, such as 3, 5, 6, 11 to 13, 28 to 33, 47 and 56.
const QList<int> presentSteps{1, 2, 4, 7, 14, 15, 16, 18, 19, 20, 22, 23, 25, 26, 34, 35, 36, 37,
                              38, 41, 42, 43, 48, 49, 50, 51, 52, 53, 54, 55, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 71, 72, 73};

// Adds step 47 to a trace; the first two rows with a recognised sort mode expect it.
QList<int> withSortStep(QList<int> steps)
{
    // Inserting at the index of 48 puts 47 directly before it, so "43, 48" becomes "43, 47, 48";
    // the list must already contain 48.
    steps.insert(steps.indexOf(48), 47);
    return steps;
}

// This machine's Ollama, LM Studio and the routing daemon as loopback fakes,
// and the studio's present services built the way the application builds them.
struct StartupStudio
{
    // Each fake answers on its own loopback base URL; the constructor routes the matching
    // endpoints to them before any service is built.
    FakeHttpServer ollama;
    FakeHttpServer lmStudio;
    FakeHttpServer daemon;

    // Members are destroyed in reverse declaration order, so sequence, declared last, goes before
    // every service it points at; some tests reset single members earlier on purpose.
    std::unique_ptr<ClusterClient> cluster;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<DazerorConversationStore> conversations;
    std::unique_ptr<OllamaCatalogService> ollamaCatalog;
    std::unique_ptr<BrainDownloadManager> brainDownloads;
    std::unique_ptr<MeetingService> meeting;
    std::unique_ptr<DriftBridgeService> driftBridge;
    std::unique_ptr<LMStudioCatalogService> lmStudioCatalog;
    std::unique_ptr<ProfileStore> profileStore;
    std::unique_ptr<BundledLLMService> bundledLLM;
    std::unique_ptr<ModelCatalogService> modelCatalog;
    std::unique_ptr<AppleIntelligenceService> appleAI;
    std::unique_ptr<DesignProjectViewModel> project;
    std::unique_ptr<DesignSessionRecorder> sessionRecorder;
    std::unique_ptr<MemoryPressureGuard> memGuard;
    std::unique_ptr<HardwareProfiler> hardware;
    std::unique_ptr<MemoryBudgetService> memoryBudget;
    std::unique_ptr<SubstrateProfiler> substrates;
    std::unique_ptr<HostRoleCoordinator> hostRole;
    std::unique_ptr<CaptureService> captureService;
    std::unique_ptr<VariantsService> variantsService;
    std::unique_ptr<LiveDesignService> liveDesign;
    std::unique_ptr<DesignToolbarState> toolbar;
    std::unique_ptr<SkillInvokerService> skillInvoker;
    std::unique_ptr<DesignCritic> designCritic;
    std::unique_ptr<DesignLoop> designLoop;
    std::unique_ptr<MacPermissionPrimer> permissionPrimer;
    std::unique_ptr<AdapterInstallerService> adapterInstaller;
    std::unique_ptr<AdapterPruneService> adapterPruner;
    std::unique_ptr<AdapterUpdateService> adapterUpdates;
    std::unique_ptr<VoiceCaptureTagsService> voiceTags;
    std::unique_ptr<StartupSequence> sequence;

    // ollamaDelay holds back only the tags answer, which keeps the sequence suspended in its first
    // catalog refresh for that long.
    explicit StartupStudio(std::chrono::milliseconds ollamaDelay = 0ms)
    {
        // Overridden before any service is constructed, so a service that reads its endpoint while
        // being built already sees the fake.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        QJsonArray models{QJsonObject{{"name", "o-designer:latest"}, {"modified_at", "2025-01-01T00:00:00Z"}}};
        ollama.on("GET", "/api/tags").respondJson({{"models", models}}).after(ollamaDelay);
        // The generate route answers at once; the meeting check below looks for this response text
        // in the chat.
        ollama.on("POST", "/api/generate").respondJson({{"response", "meeting words"}, {"done", true}});
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{QJsonObject{{"id", "lm-one"}}}}});
        // The answer that the early chat turn expects while the catalog is still slow.
        daemon.on("POST", "/route").respond(200, R"({"text": "early answer"})");

        cluster = std::make_unique<ClusterClient>();
        chat = std::make_unique<ChatViewModel>(*cluster);
        conversations = std::make_unique<DazerorConversationStore>();
        ollamaCatalog = std::make_unique<OllamaCatalogService>();
        brainDownloads = std::make_unique<BrainDownloadManager>();
        meeting = std::make_unique<MeetingService>();
        driftBridge = std::make_unique<DriftBridgeService>();
        lmStudioCatalog = std::make_unique<LMStudioCatalogService>();
        profileStore = std::make_unique<ProfileStore>();
        bundledLLM = std::make_unique<BundledLLMService>();
        modelCatalog = std::make_unique<ModelCatalogService>();
        appleAI = std::make_unique<AppleIntelligenceService>();
        project = std::make_unique<DesignProjectViewModel>(ProjectStore::shared());
        sessionRecorder = std::make_unique<DesignSessionRecorder>();
        memGuard = std::make_unique<MemoryPressureGuard>();
        hardware = std::make_unique<HardwareProfiler>();
        memoryBudget = std::make_unique<MemoryBudgetService>();
        substrates = std::make_unique<SubstrateProfiler>(HardwareFlags{false, true, {}});
        hostRole = std::make_unique<HostRoleCoordinator>();
        captureService = std::make_unique<CaptureService>();
        variantsService = std::make_unique<VariantsService>();
        liveDesign = std::make_unique<LiveDesignService>();
        toolbar = std::make_unique<DesignToolbarState>();
        skillInvoker = std::make_unique<SkillInvokerService>();
        designCritic = std::make_unique<DesignCritic>();
        designLoop = std::make_unique<DesignLoop>();
        permissionPrimer = std::make_unique<MacPermissionPrimer>();
        adapterInstaller = std::make_unique<AdapterInstallerService>();
        adapterPruner = std::make_unique<AdapterPruneService>();
        adapterUpdates = std::make_unique<AdapterUpdateService>();
        voiceTags = std::make_unique<VoiceCaptureTagsService>();
        // Done before the sequence is built, so a test's own writeProfile starts from an empty
        // store and the sequence reads only what the test wrote.
        profileStore->reset(); // the profile file outlives a test
        sequence = std::make_unique<StartupSequence>(services());
        // The first period paces the refresh loop and the second delays the warm-up. At 60 s
        // neither fires during a test, and the tests that watch those loops shorten one of them.
        sequence->setPeriods({60s, 60s});
    }

    // The first seventeen pointers fill the aggregate positionally, in its declared order; the
    // remaining ones are assigned by name. Voice services are left out, so tests add them to a
    // copy and build a new sequence from it.
    StartupSequence::Services services() const
    {
        StartupSequence::Services services{cluster.get(),        chat.get(),         conversations.get(),
                                           ollamaCatalog.get(),  brainDownloads.get(), meeting.get(),
                                           driftBridge.get(),    lmStudioCatalog.get(), profileStore.get(),
                                           bundledLLM.get(),     modelCatalog.get(),  appleAI.get(),
                                           project.get(),        sessionRecorder.get(), memGuard.get(),
                                           hardware.get(),       memoryBudget.get()};
        services.variantsService = variantsService.get();
        services.liveDesign = liveDesign.get();
        services.toolbar = toolbar.get();
        services.captureService = captureService.get();
        services.skillInvoker = skillInvoker.get();
        services.designCritic = designCritic.get();
        services.designLoop = designLoop.get();
        services.permissionPrimer = permissionPrimer.get();
        services.adapterInstaller = adapterInstaller.get();
        services.adapterPruner = adapterPruner.get();
        services.substrates = substrates.get();
        services.hostRole = hostRole.get();
        services.adapterUpdates = adapterUpdates.get();
        services.voiceTags = voiceTags.get();
        return services;
    }

    // Creates a profile and stores the sort mode in it; an empty mode is used by tests that only
    // need a profile to exist.
    void writeProfile(const QString &sortMode)
    {
        profileStore->createProfile(QStringLiteral("a@example.org"), QString());
        profileStore->update([sortMode](Profile &profile) { profile.llmSortMode = sortMode; });
    }

    // Blocks in a nested event loop until the run coroutine completes, so queued work and
    // fake-server replies are processed meanwhile.
    void runToEnd() { QCoro::waitFor(sequence->run()); }

    // Linear search of the cluster's merged model list by exact name.
    bool clusterHas(const QString &name) const
    {
        const QList<LLM> &llms = cluster->llms();
        return std::any_of(llms.cbegin(), llms.cend(), [&](const LLM &model) { return model.name == name; });
    }
};

} // namespace

class StartupSequenceTest : public QObject
{
    Q_OBJECT
private slots:
    // The sort mode is the only profile setting these steps read; it is in
    // place before the catalog's first refresh.
    void traceAndSortMode_data()
    {
        // An empty optional means no profile at all, which differs from a profile whose stored
        // mode is the empty string.
        QTest::addColumn<std::optional<QString>>("storedMode");
        QTest::addColumn<QList<int>>("trace");
        QTest::addColumn<OllamaModelOrder::SortMode>("mode");
        // Only exact lower-case "largest" and "fastest" add step 47 and change the mode. Other
        // capitals, an empty string and unknown words all fall back to latest, with the plain
        // trace.
        QTest::newRow("no profile") << std::optional<QString>() << presentSteps << OllamaModelOrder::SortMode::latest;
        QTest::newRow("largest") << std::optional<QString>("largest") << withSortStep(presentSteps)
                                 << OllamaModelOrder::SortMode::largest;
        QTest::newRow("fastest") << std::optional<QString>("fastest") << withSortStep(presentSteps)
                                 << OllamaModelOrder::SortMode::fastest;
        QTest::newRow("other capitals") << std::optional<QString>("Largest") << presentSteps
                                        << OllamaModelOrder::SortMode::latest;
        QTest::newRow("empty") << std::optional<QString>("") << presentSteps << OllamaModelOrder::SortMode::latest;
        QTest::newRow("unknown word") << std::optional<QString>("biggest") << presentSteps
                                      << OllamaModelOrder::SortMode::latest;
    }
    void traceAndSortMode()
    {
        QFETCH(std::optional<QString>, storedMode);
        QFETCH(QList<int>, trace);
        QFETCH(OllamaModelOrder::SortMode, mode);
        StartupStudio studio;
        if (storedMode)
            studio.writeProfile(*storedMode);
        std::optional<OllamaModelOrder::SortMode> modeAtFirstProbe;
        // The first request reaching the tags fake is the catalog's first refresh, so the mode
        // captured here shows whether the sort mode was set before it.
        connect(&studio.ollama, &FakeHttpServer::requestReceived, this, [&] {
            if (!modeAtFirstProbe)
                modeAtFirstProbe = studio.ollamaCatalog->sortMode();
        });

        studio.runToEnd();

        QCOMPARE(studio.sequence->trace(), trace);
        QVERIFY(studio.sequence->hasFinished());
        QCOMPARE(modeAtFirstProbe, std::optional(mode));
        QCOMPARE(studio.ollamaCatalog->sortMode(), mode);
        // The voice tags service is linked in every row, with or without a profile.
        QCOMPARE(studio.chat->voiceCaptureTags(), studio.voiceTags.get());
    }

    // The voice output is linked to the profile and the chat engine; Personal
    // Voice is asked for only when the profile turned it on.
    void voiceOutputSteps_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("personalVoice");
        QTest::newRow("no profile") << false << false;
        QTest::newRow("Personal Voice off") << true << false;
        QTest::newRow("Personal Voice on") << true << true;
    }
    void voiceOutputSteps()
    {
        QFETCH(bool, profile);
        QFETCH(bool, personalVoice);
        StartupStudio studio;
        if (profile) {
            studio.writeProfile(QString());
            studio.profileStore->update([&](Profile &p) { p.personalVoiceEnabled = personalVoice; });
        }
        VoiceRig rig;
        const std::unique_ptr<VoiceOutputService> voice = rig.make();
        StartupSequence::Services services = studio.services();
        services.voiceOutput = voice.get();
        // Assigning replaces the studio's unrun sequence with one that also holds the voice output
        // service.
        studio.sequence = std::make_unique<StartupSequence>(services);
        studio.sequence->setPeriods({60s, 60s});
        studio.runToEnd();

        QList<int> expected = presentSteps;
        // Step 5 goes before 7, and 6 is then inserted at 7's new index, giving "4, 5, 6, 7" when
        // Personal Voice is on and "4, 5, 7" otherwise.
        expected.insert(expected.indexOf(7), 5);
        if (personalVoice)
            expected.insert(expected.indexOf(7), 6);
        expected.insert(expected.indexOf(34), 28);
        expected.insert(expected.indexOf(57), 56);
        QCOMPARE(studio.sequence->trace(), expected);
        // The rig counts authorisation requests, which must be zero unless the profile enabled
        // Personal Voice.
        QCOMPARE(rig.personalVoice->requests, personalVoice ? 1 : 0);
        QCOMPARE(voice->hasPersonalVoiceAuthorized(), personalVoice);
        QCOMPARE(studio.chat->voiceOutput(), voice.get());
        // The voice output service must hold the same profile store the rest of the studio uses.
        QCOMPARE(voice->profileStore(), studio.profileStore.get());
    }

    // The voice loop gets its partners, its target, the profile's choices and
    // the chat engine's link, right after the engine's prompt contexts.
    void voiceModeSteps_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::newRow("no profile") << false;
        QTest::newRow("a profile") << true;
    }
    void voiceModeSteps()
    {
        QFETCH(bool, profile);
        StartupStudio studio;
        if (profile) {
            studio.writeProfile(QString());
            studio.profileStore->update([](Profile &p) {
                p.voiceModeContinuous = false;
                p.voiceModeSilenceThreshold = 2.5;
            });
        }
        SpeechService speech;
        VoiceModeService voiceMode;
        BargeInService bargeIn;
        StartupSequence::Services services = studio.services();
        services.speech = &speech;
        services.voiceMode = &voiceMode;
        services.bargeIn = &bargeIn;
        studio.sequence = std::make_unique<StartupSequence>(services);
        studio.sequence->setPeriods({60s, 60s});
        studio.runToEnd();

        QList<int> expected = presentSteps;
        // Each step goes directly before 34 in turn, so they end up ascending just ahead of it.
        // Step 32 runs only with a profile, since it applies the profile's voice-mode choices.
        for (int step : profile ? QList<int>{29, 30, 31, 32, 33} : QList<int>{29, 30, 31, 33})
            expected.insert(expected.indexOf(34), step);
        QCOMPARE(studio.sequence->trace(), expected);
        QCOMPARE(studio.chat->voiceMode(), &voiceMode);
        // Without a profile the loop keeps its defaults: continuous mode and a 1.5 threshold.
        QCOMPARE(voiceMode.continuousMode(), !profile);
        QCOMPARE(voiceMode.silenceThreshold(), profile ? 2.5 : 1.5);
        // The loop's target follows the chat engine, and the loop reaches its speech service.
        studio.chat->setTargetAgent(QStringLiteral("lex"));
        voiceMode.start();
        QVERIFY(!voiceMode.lastError());
        voiceMode.stop();
    }

    // The voice daemon's watchdog starts right after the on-device probe, the
    // audio device watches after the catalog link, and each once, however
    // often the sequence is asked to run.
    void backgroundVoiceServicesStartOnce()
    {
        StartupStudio studio;
        // The waits of the three services are recorded in this clock instead of elapsing, so the
        // test can list what each loop is waiting for.
        SteppedWaits clock;
        VoiceDaemonWatchdog watchdog(clock.waits());
        GlassesAudioRouter glasses(clock.waits());
        HomePodRoutingService homePod(clock.waits());
        StartupSequence::Services services = studio.services();
        services.voiceWatchdog = &watchdog;
        services.glassesAudio = &glasses;
        services.homePod = &homePod;
        studio.sequence = std::make_unique<StartupSequence>(services);
        studio.sequence->setPeriods({60s, 60s});
        studio.runToEnd();
        // A second start after the run has finished must neither add steps nor start the loops
        // again.
        studio.sequence->start();

        QList<int> expected = presentSteps;
        expected.insert(expected.indexOf(4), 3);
        // Each number is inserted just after 7, so inserting 13, then 12, then 11 yields "7, 11,
        // 12, 13".
        for (int step : {13, 12, 11})
            expected.insert(expected.indexOf(7) + 1, step);
        QCOMPARE(studio.sequence->trace(), expected);
        QVERIFY(watchdog.isRunning());
        QVERIFY(glasses.isPolling());
        QVERIFY(homePod.isPolling());
        QCOMPARE(studio.chat->glassesAudio(), &glasses);
        // One loop each: the watchdog's pause and the two 5 s polls.
        const auto sortedPending = [&] {
            QList<std::chrono::milliseconds> pending = clock.pending();
            std::sort(pending.begin(), pending.end());
            return pending;
        };
        // The loops register their waits in no fixed order, hence the sort. Exactly three pending
        // waits show that one loop per service exists despite the second start.
        QTRY_COMPARE(sortedPending(), (QList<std::chrono::milliseconds>{5s, 5s, 30s}));
    }

    void everyLinkIsMadeWithoutAProfile()
    {
        StartupStudio studio;
        studio.runToEnd();

        ChatViewModel &chat = *studio.chat;
        QCOMPARE(chat.conversationStore(), studio.conversations.get());
        QCOMPARE(chat.ollamaCatalog(), studio.ollamaCatalog.get());
        QCOMPARE(chat.lmStudioCatalog(), studio.lmStudioCatalog.get());
        QCOMPARE(chat.bundledLLM(), studio.bundledLLM.get());
        QCOMPARE(chat.modelCatalog(), studio.modelCatalog.get());
        QCOMPARE(studio.sessionRecorder->profileStore(), studio.profileStore.get());
        QCOMPARE(studio.sessionRecorder->captureService(), studio.captureService.get());
        QCOMPARE(studio.captureService->profileStore(), studio.profileStore.get());
        QCOMPARE(chat.captureService(), studio.captureService.get());
        QCOMPARE(studio.project->recorder(), studio.sessionRecorder.get());
        QCOMPARE(studio.variantsService->cluster(), studio.cluster.get());
        QCOMPARE(studio.variantsService->ollamaCatalog(), studio.ollamaCatalog.get());
        QCOMPARE(studio.variantsService->bundledLLM(), studio.bundledLLM.get());
        QCOMPARE(studio.designCritic->cluster(), studio.cluster.get());
        QCOMPARE(studio.designCritic->ollamaCatalog(), studio.ollamaCatalog.get());
        QCOMPARE(studio.designCritic->bundledLLM(), studio.bundledLLM.get());
        QCOMPARE(studio.designLoop->critic(), studio.designCritic.get());
        // No orchestration service is part of Services here, so the loop must have none.
        QVERIFY(!studio.designLoop->orchestration()); // this rig makes none
        QCOMPARE(chat.designLoop(), studio.designLoop.get());
        QCOMPARE(studio.liveDesign->cluster(), studio.cluster.get());
        QCOMPARE(studio.liveDesign->ollamaCatalog(), studio.ollamaCatalog.get());
        QCOMPARE(studio.liveDesign->bundledLLM(), studio.bundledLLM.get());
        QCOMPARE(studio.liveDesign->toolbar(), studio.toolbar.get());
        QCOMPARE(chat.memGuard(), studio.memGuard.get());
        // Services carries no such compute service, so the chat engine must hold a null one.
        QVERIFY(chat.iphoneCompute() == nullptr);
        QCOMPARE(chat.hardwareProfiler(), studio.hardware.get());
        QCOMPARE(chat.memoryBudget(), studio.memoryBudget.get());
        QVERIFY(studio.memGuard->isStarted());
        // The guard reads the real machine's memory, so any positive total passes.
        QVERIFY(studio.memGuard->totalGB() > 0);
        // The LAN GPU host sits behind a closed port here: probed, unreachable.
        QVERIFY(studio.hardware->lastProbe().has_value());
        QVERIFY(!studio.hardware->budgets().value(LLMHost::ollamaDera2).reachable);
        // Placement is linked to the budgets just probed: the LAN GPU host is no
        // candidate while unreachable, this machine is.
        QVERIFY(!studio.hostRole->pickHost(WorkloadShape::loraTraining, {LLMHost::ollamaDera2}));
        // pickHost returns an optional placement; for a general workload on this machine it must
        // name this machine.
        QCOMPARE(studio.hostRole->pickHost(WorkloadShape::general, {LLMHost::mac})->host, LLMHost::mac);
        QVERIFY(studio.substrates->lastProbe().has_value());
        // The cluster's merged list holds both catalogs' models.
        QVERIFY(studio.clusterHas(QStringLiteral("o-designer:latest")));
        QVERIFY(studio.clusterHas(QStringLiteral("lm-one")));
        QCOMPARE(studio.driftBridge->cluster(), studio.cluster.get());
        QCOMPARE(studio.driftBridge->ollamaCatalog(), studio.ollamaCatalog.get());
        // The fake's only tag is the designer model with a ":latest" suffix, so an option naming
        // the bare model must count as installed after the start-up refresh.
        BrainOption trained;
        trained.agentID = QStringLiteral("designer");
        trained.tier = BrainOption::Tier::partial;
        trained.modelName = QStringLiteral("o-designer");
        QVERIFY(studio.brainDownloads->isInstalled(trained));
        QVERIFY(QDir(SoulLoader::userSoulsDir()).exists());
        QVERIFY(studio.cluster->agent(QStringLiteral("designer")).has_value()); // the cast is loaded

        // The meeting finds its model in the catalog, calls it through the
        // cluster's session and speaks through the chat engine.
        MeetingService::Timings quick;
        // The chained assignment sets all four pauses to 10 ms so the meeting turns happen within
        // the timeout.
        quick.kickoffPause = quick.meetingTurnPause = quick.dialogueTurnPause = quick.countdownTick = 10ms;
        studio.meeting->setTimings(quick);
        studio.meeting->start(QStringLiteral("buttons"), {QStringLiteral("designer")}, 1, false);
        // Polls the event loop for up to 10 s until some chat message contains the fake generate
        // route's response text.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(chat.messages().cbegin(), chat.messages().cend(),
                                             [](const ChatViewModel::Message &message) {
                                                 return message.body().contains(QStringLiteral("meeting words"));
                                             }),
                                 10000);
        studio.meeting->stop();
    }

    // The awaited refresh leaves the main thread to the rest of the studio.
    void anEarlyTurnRunsWhileTheCatalogIsSlow()
    {
        // The tags answer is held back 1.5 s, long enough for a chat turn to finish first.
        StartupStudio studio(1500ms);
        QSignalSpy finished(studio.sequence.get(), &StartupSequence::finished);
        bool timerFired = false;
        // A zero timer fires on the first pass of the event loop after start returns. It records
        // true only if step 48 has not been reached yet, which proves the loop ran while the
        // refresh was awaited.
        QTimer::singleShot(0, this, [&] { timerFired = !studio.sequence->trace().contains(48); });

        // start runs the steps up to the first refresh and then returns, with the coroutine
        // suspended on that refresh.
        studio.sequence->start();
        QCOMPARE(studio.sequence->trace().last(), 43); // waiting in the first refresh
        // The turn goes to the daemon fake, which answers at once.
        QCoro::waitFor(studio.chat->sendAndWait(QStringLiteral("hi")));

        QVERIFY(timerFired);
        // The user's message and the daemon's answer.
        QCOMPARE(studio.chat->messages().size(), 2);
        QCOMPARE(studio.chat->messages().last().body(), QStringLiteral("early answer"));
        QVERIFY(!studio.sequence->trace().contains(48));
        // The sequence must not have finished before the delayed catalog answer arrives.
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(10000));
        // After the delayed answer the sequence resumes and ends with the full default trace.
        QCOMPARE(studio.sequence->trace(), presentSteps);
    }

    // Quitting mid-way: services and the sequence itself may go while a
    // refresh is awaited; what is gone is left alone.
    void servicesGoneDuringTheRefreshAreSkipped()
    {
        StartupStudio studio(500ms);
        QSignalSpy finished(studio.sequence.get(), &StartupSequence::finished);
        studio.sequence->start();
        // These four services are destroyed while the sequence waits in its first refresh, 500 ms
        // long.
        studio.meeting.reset();
        studio.driftBridge.reset();
        studio.brainDownloads.reset();
        studio.bundledLLM.reset();
        QVERIFY(finished.wait(10000));
        const QList<int> &trace = studio.sequence->trace();
        // The steps that would use the destroyed services are absent from the trace.
        for (int step : {52, 57, 58, 64})
            QVERIFY2(!trace.contains(step), qPrintable(QString::number(step)));
        // A step whose services still exist runs as usual after the refresh.
        QVERIFY(trace.contains(61));
    }

    void theSequenceGoneDuringTheRefreshEndsQuietly()
    {
        StartupStudio studio(300ms);
        studio.sequence->start();
        // The sequence is destroyed while its first refresh is still pending; the catalog goes
        // right after.
        studio.sequence.reset();
        studio.ollamaCatalog.reset();
        // Waits past the 300 ms delay so the held-back reply arrives with nothing left to receive
        // it; the test passes if nothing crashes.
        QTest::qWait(800);
        // The chat engine's accessor must report null once the catalog it was linked to is
        // destroyed.
        QVERIFY(studio.chat->ollamaCatalog() == nullptr);
    }

    // Old snapshots go before the merged list is rebuilt: the start-up run's
    // post comes before the pruned-adapters observer exists, and step 54
    // rebuilds the list without the removed tag.
    void pruneRunsBeforeTheListIsRebuilt()
    {
        StartupStudio studio;
        // Builds a tags answer with one adapter model per day suffix.
        const auto tags = [](const QStringList &days) {
            QJsonArray models;
            for (const QString &day : days)
                models.append(QJsonObject{{"name", "dazerorbuilder-mac-202501" + day + "-0900:latest"},
                                          {"modified_at", "2025-01-01T00:00:00Z"}});
            return QJsonObject{{"models", models}};
        };
        // After the first answer of the rig: the bootstrap's refresh, then the prune's.
        studio.ollama.on("GET", "/api/tags").respondJson(tags({"01", "02", "03"})).respondJson(tags({"02", "03"}));
        FakeTools tools;
        // A fake command-line tool records every invocation, so the test sees which model the
        // prune removes.
        TempHome::overrideEndpoint(Endpoints::ollamaTool, tools.add("ollama").install());
        QList<QList<int>> traceAtPost;
        // Context object for the observer; the subscription goes when this object does, at the end
        // of the test.
        QObject postsSeen; // the observer ends with the test
        NotificationCenter::shared().addObserver(NotificationNames::dazerorAdaptersPruned, &postsSeen,
                                                 [&](const QVariantMap &info) {
                                                     QCOMPARE(info.value("reason").toString(), QStringLiteral("app startup"));
                                                     // Snapshots the trace at the moment of the post, to
                                                     // show which step had last finished.
                                                     traceAtPost << studio.sequence->trace();
                                                 });
        bool removedAtRebuild = true;
        // stepDone fires after each step; at 54 the oldest tag must already be gone from the
        // merged list.
        connect(studio.sequence.get(), &StartupSequence::stepDone, this, [&](int step) {
            if (step == 54)
                removedAtRebuild = !studio.clusterHas("dazerorbuilder-mac-20250101-0900:latest");
        });

        studio.runToEnd();

        // Exactly one removal, of the oldest adapter.
        QCOMPARE(tools.calls("ollama"), (QList<QStringList>{{"rm", "dazerorbuilder-mac-20250101-0900:latest"}}));
        QCOMPARE(traceAtPost.size(), 1);
        // The prune notification is posted during step 52, which is the last step in the trace at
        // that moment.
        QCOMPARE(traceAtPost.constFirst().constLast(), 52);
        QVERIFY(removedAtRebuild);
        const QList<int> &trace = studio.sequence->trace();
        QVERIFY(trace.indexOf(38) < trace.indexOf(41) && trace.indexOf(41) < trace.indexOf(48));
        QVERIFY(trace.indexOf(50) < trace.indexOf(51) && trace.indexOf(51) < trace.indexOf(52));
        // Step 53 follows 52 directly.
        QCOMPARE(trace.indexOf(53), trace.indexOf(52) + 1);
        // Nothing is installed, since the fake catalog offers no adapters to install.
        QCOMPARE(studio.adapterInstaller->installedCount(), 0);
    }

    // The update check starts right after the installer's link, through the
    // profile's manifest address, and the sequence does not wait for the
    // publisher: the link's own check and the start-up check are one fetch,
    // then the restarted polling checks once more.
    void adapterUpdatesCheckWithoutHoldingTheSequence()
    {
        StartupStudio studio;
        FakeHttpServer publisher;
        // The manifest answer is held back 2 s, so the check is still in flight when step 48
        // finishes.
        publisher.on("GET", "/adapters/manifest.json")
            .respondJson({{"schema_version", 1}, {"published_at", "now"}, {"publisher", "p"}, {"adapters", QJsonArray()}})
            .after(2000ms);
        studio.writeProfile(QString());
        // The profile's manifest address points at the local publisher fake.
        studio.profileStore->setAdapterManifestURL(publisher.url("/adapters/manifest.json").toString());
        bool checkingAtRefresh = false;
        connect(studio.sequence.get(), &StartupSequence::stepDone, this, [&](int step) {
            if (step == 48)
                checkingAtRefresh = studio.adapterUpdates->isChecking();
        });

        studio.runToEnd();

        const QList<int> &trace = studio.sequence->trace();
        // 42 follows 41 directly and 43 follows 42, so starting the check does not hold the
        // sequence.
        QCOMPARE(trace.indexOf(42), trace.indexOf(41) + 1);
        QCOMPARE(trace.indexOf(43), trace.indexOf(42) + 1);
        QVERIFY(checkingAtRefresh);
        // Two fetches in all: one shared by the link and the start-up check, and one from the
        // restarted polling.
        QTRY_COMPARE_WITH_TIMEOUT(publisher.requestsTo("/adapters/manifest.json").size(), 2, 20000);
        // The fetches never overlap, which shows the link's check and the start-up check did not
        // fetch separately.
        QCOMPARE(publisher.peakOpenRequests(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!studio.adapterUpdates->isChecking(), 10000);
        // Fifteen minutes, in seconds.
        QCOMPARE(studio.adapterUpdates->pollIntervalSeconds(), 15 * 60);
        QVERIFY(studio.adapterUpdates->lastError().isNull());
        // The publisher fake received no request outside its registered route.
        QVERIFY(publisher.unexpected().isEmpty());
    }

    void runsOnce()
    {
        StartupStudio studio;
        studio.runToEnd();
        const QList<int> first = studio.sequence->trace();
        // A second start, and a second run, after the first run completed.
        studio.sequence->start();
        studio.runToEnd();
        QCOMPARE(studio.sequence->trace(), first);
        // The loop, the observer and the warm-up are child objects of the sequence, so exactly one
        // of each means none was made again.
        QCOMPARE(studio.sequence->findChildren<OllamaRefreshLoop *>().size(), 1);
        QCOMPARE(studio.sequence->findChildren<AdaptersPrunedObserver *>().size(), 1);
        QCOMPARE(studio.sequence->findChildren<FallbackWarmUp *>().size(), 1);
    }

    // Refresh, then rebuild, each period, until the catalog is gone.
    void ollamaRefreshLoopRunsUntilTheCatalogIsGone()
    {
        StartupStudio studio;
        // A 150 ms refresh period, so several loop refreshes happen within QTRY's timeout.
        studio.sequence->setPeriods({150ms, 60s});
        studio.runToEnd();
        OllamaRefreshLoop *loop = studio.sequence->ollamaRefreshLoop();
        QVERIFY(loop);
        const qsizetype probesAtEnd = studio.ollama.requestsTo(QStringLiteral("/api/tags")).size();
        // The loop has not refreshed yet when the run ends; its first refresh waits one period.
        QCOMPARE(loop->refreshCount(), 0);
        QTRY_VERIFY(loop->refreshCount() >= 2);
        // Each loop refresh reaches the tags fake at least once.
        QVERIFY(studio.ollama.requestsTo(QStringLiteral("/api/tags")).size() >= probesAtEnd + 2);

        // A model that appears meanwhile joins the merged list with the next rebuild.
        QVERIFY(!studio.clusterHas(QStringLiteral("new-model:latest")));
        QJsonArray models{QJsonObject{{"name", "new-model:latest"}, {"modified_at", "2025-02-01T00:00:00Z"}}};
        // Registering the route again changes what the next refresh receives.
        studio.ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        QTRY_VERIFY(studio.clusterHas(QStringLiteral("new-model:latest")));

        // Destroying the catalog must stop the loop.
        studio.ollamaCatalog.reset();
        const int count = loop->refreshCount();
        // More than three periods pass with no further refresh counted.
        QTest::qWait(500);
        QCOMPARE(loop->refreshCount(), count);
    }

    // Two seconds (here shorter) after start the responder is warmed up,
    // out of the conversation's sight.
    void warmUpAfterStartShowsNoMessage()
    {
        StartupStudio studio;
        // Shortens the warm-up delay to 100 ms; the refresh loop stays at 60 s.
        studio.sequence->setPeriods({60s, 100ms});
        studio.runToEnd();
        FallbackWarmUp *warmUp = studio.sequence->fallbackWarmUp();
        QVERIFY(warmUp);
        QSignalSpy answered(warmUp, &FallbackWarmUp::answered);
        // Three prompts, each answered once.
        QTRY_COMPARE(answered.size(), 3);
        // The warm-up answers never appear as chat messages.
        QVERIFY(studio.chat->messages().isEmpty());
    }

    void adaptersPrunedAfterStartRebuildsTheList()
    {
        StartupStudio studio;
        studio.runToEnd();
        // Empties the merged list so that only a rebuild triggered by the post can refill it.
        studio.cluster->setLlms({});
        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned);
        // The rebuild takes the LM Studio catalog's model back into the list.
        QTRY_VERIFY(studio.clusterHas(QStringLiteral("lm-one")));
    }
};
DZ_TEST(StartupSequenceTest)

#include "tst_StartupSequence.moc"
