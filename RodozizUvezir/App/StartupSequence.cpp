#include "StartupSequence.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterPruneService.h"
#include "Adapters/AdapterUpdateService.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "App/LaneAdapters.h"
#include "App/OllamaRefreshLoop.h"
#include "App/StartupTasks.h"
#include "App/VoiceModeLinks.h"
#include "Capture/CameraContextService.h"
#include "Capture/CaptureService.h"
#include "Capture/FlowTelemetryService.h"
#include "Capture/GlassesContextService.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/DazerorConversationStore.h"
#include "Core/ProfileStore.h"
#include "Core/StandardAgents.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/LiveDesignService.h"
#include "DesignProjects/VariantsService.h"
#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/iPhoneComputeService.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/MemoryBudgetService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/SubstrateProfiler.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/KnowledgeSyncService.h"
#include "Knowledge/LocalKnowledgeService.h"
#include "Knowledge/WebSearchService.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/BrainDownloadManager.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/ModelCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Models/OllamaModelOrder.h"
#include "Onboarding/MacPermissionPrimer.h"
#include "Orchestration/OrchestrationService.h"
#include "Platform/Diagnostics.h"
#include "Skills/SkillInductionService.h"
#include "Skills/SkillInvokerService.h"
#include "Skills/ToolDispatcher.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/SoulLoader.h"
#include "VoiceInput/BargeInService.h"
#include "VoiceInput/SpeechService.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"
#include "VoiceOutput/VoiceOutputService.h"

StartupSequence::Periods StartupSequence::defaultPeriods()
{
    return {OllamaRefreshLoop::defaultInterval, FallbackWarmUp::defaultDelay};
}

StartupSequence::StartupSequence(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_periods(defaultPeriods())
{
}

// The refresh loop may be asleep; it must not wake up to a catalog that went with us.
StartupSequence::~StartupSequence()
{
    m_stop.cancel();
}

OllamaRefreshLoop *StartupSequence::ollamaRefreshLoop() const
{
    return m_refreshLoop;
}

AdaptersPrunedObserver *StartupSequence::adaptersPrunedObserver() const
{
    return m_prunedObserver;
}

FallbackWarmUp *StartupSequence::fallbackWarmUp() const
{
    return m_warmUp;
}

void StartupSequence::start()
{
    auto task = run();
    Q_UNUSED(task) // runs on by itself
}

QCoro::Task<> StartupSequence::run()
{
    if (m_started)
        co_return;
    m_started = true;
    auto steps = runSteps();
    co_await steps;
}

QCoro::Task<> StartupSequence::runSteps()
{
    QPointer self(this);
    prepare();
    auto personalVoice = probePersonalVoice();
    co_await personalVoice;
    if (!self)
        co_return;
    linkCatalogs();
    linkChat();
    linkVoiceMode();
    linkDesignServices();
    linkDesignSessions();
    startKnowledgeSync();
    linkSkillInduction();
    attachAdapterInstaller();
    startAdapterUpdates();
    primeBlockRecommender();
    registerLaneAdapters();
    applySortMode();
    auto refresh = refreshCatalogs();
    co_await refresh;
    if (!self)
        co_return;
    auto afterRefresh = linkAfterRefresh();
    co_await afterRefresh;
    if (!self)
        co_return;
    startBackground();
    auto hardware = probeHardware();
    co_await hardware;
    if (!self)
        co_return;
    linkTools();
    linkLast();
    m_finished = true;
    QStringList numbers;
    for (int step : std::as_const(m_trace))
        numbers << QString::number(step);
    Diagnostics::log(QStringLiteral("Startup"), QStringLiteral("done: ") + numbers.join(QLatin1Char(' ')));
    emit finished();
}

void StartupSequence::done(int step)
{
    m_trace.append(step);
    emit stepDone(step);
}

void StartupSequence::prepare()
{
    const Services &s = m_services;
    SoulLoader::userSoulsDir(); // makes the souls folder, owner-only
    done(1);
    // Answers at once: the on-device model is read from the Ollama catalog's
    // listings, which it follows from here on, never by asking a server.
    if (s.appleAI) {
        s.appleAI->attachOllamaCatalog(s.ollamaCatalog);
        s.appleAI->probeAvailability();
        done(2);
        // The Designer's status line names the on-device model only while its
        // service says it answers, whether or not the tool strip is shown.
        if (QPointer status = s.adapterStatus) {
            const QPointer<AppleIntelligenceService> model = s.appleAI;
            const auto follow = [status, model] {
                if (status && model)
                    status->updateAppleAIState(model->isAvailable());
            };
            QObject::connect(model, &AppleIntelligenceService::availabilityChanged, status, follow);
            follow();
        }
    }
    if (s.voiceWatchdog) {
        s.voiceWatchdog->start();
        done(3);
    }
    if (s.chat && s.conversations) {
        s.chat->attachConversationStore(s.conversations);
        done(4);
    }
    if (s.voiceOutput && s.profileStore) {
        s.voiceOutput->setProfileStore(s.profileStore);
        done(5);
    }
}

// Only a profile that turned Personal Voice on asks for it.
QCoro::Task<> StartupSequence::probePersonalVoice()
{
    QPointer self(this);
    QPointer voiceOutput = m_services.voiceOutput;
    const QPointer<ProfileStore> &store = m_services.profileStore;
    if (!voiceOutput || !store || !store->profile() || !store->profile()->personalVoiceEnabled)
        co_return;
    auto probe = voiceOutput->probePersonalVoice();
    co_await probe;
    if (self)
        done(6);
}

void StartupSequence::linkCatalogs()
{
    const Services &s = m_services;
    if (s.cluster && s.ollamaCatalog) {
        s.cluster->attachOllamaCatalog(s.ollamaCatalog);
        done(7);
    }
    if (s.computeStatus) {
        s.computeStatus->attach(s.cluster, s.chat, s.ollamaCatalog);
        done(8);
    }
    if (s.peerDiscovery && s.computeStatus) {
        s.peerDiscovery->attach(s.computeStatus);
        done(9);
    }
    if (s.iphoneCompute && s.peerDiscovery) {
        s.iphoneCompute->attach(s.peerDiscovery);
        done(10);
    }
    startAudioDevices();
    startMemoryGuard();
    if (s.cluster && s.lmStudioCatalog) {
        s.cluster->attachLMStudioCatalog(s.lmStudioCatalog);
        done(16);
    }
    if (s.localKnowledge && s.captureService) {
        s.localKnowledge->attachCapture(s.captureService);
        done(17);
    }
}

void StartupSequence::linkChat()
{
    const Services &s = m_services;
    if (!s.chat)
        return;
    if (s.ollamaCatalog) {
        s.chat->attachOllamaCatalog(s.ollamaCatalog);
        done(18);
    }
    if (s.lmStudioCatalog) {
        s.chat->attachLMStudioCatalog(s.lmStudioCatalog);
        done(19);
    }
    if (s.bundledLLM) {
        s.chat->attachBundledLLM(s.bundledLLM);
        done(20);
    }
    // Turns to any agent but the companion then carry the library's best matches.
    if (s.knowledge) {
        s.chat->attachKnowledgeService(s.knowledge);
        done(21);
    }
    if (s.modelCatalog) {
        s.chat->attachModelCatalog(s.modelCatalog);
        done(22);
    }
    if (s.hardware && s.memoryBudget) {
        s.chat->attachMemoryServices(s.hardware, s.memoryBudget);
        done(23);
    }
    if (s.flowTelemetry) {
        s.chat->attachFlowTelemetry(s.flowTelemetry);
        done(24);
    }
    if (s.captureService && s.profileStore) {
        s.captureService->attachProfileStore(s.profileStore);
        done(25);
    }
    if (s.captureService) {
        s.chat->attachCaptureService(s.captureService);
        done(26);
    }
    if (s.glassesContext) {
        s.glassesContext->attach();
        done(27);
    }
    linkPromptContexts();
}

// The context blocks of every framed prompt, and the engine's spoken replies.
void StartupSequence::linkPromptContexts()
{
    const Services &s = m_services;
    if (!s.glassesContext && !s.cameraContext && !s.voiceOutput)
        return;
    if (s.glassesContext)
        s.chat->attachGlassesContext(s.glassesContext);
    if (s.cameraContext)
        s.chat->attachCameraContext(s.cameraContext);
    if (s.voiceOutput)
        s.chat->attachVoiceOutput(s.voiceOutput, s.profileStore);
    done(28);
}

// The hands-free loop with its partners, the user's choices, and the chat
// engine's view of it.
void StartupSequence::linkVoiceMode()
{
    const Services &s = m_services;
    if (!s.voiceMode)
        return;
    s.voiceMode->attach(s.speech, VoiceModeLinks::output(s.voiceOutput), VoiceModeLinks::chat(s.chat));
    done(29);
    if (s.bargeIn) {
        s.voiceMode->attachBargeIn(s.bargeIn);
        done(30);
    }
    s.voiceMode->setTargetProvider(StartupTasks::targetProvider(s.chat));
    done(31);
    if (s.profileStore) {
        const bool hadProfile = s.profileStore->profile().has_value();
        VoiceModeLinks::followVoiceSettings(s.voiceMode, s.profileStore);
        if (hadProfile)
            done(32);
    }
    if (s.chat) {
        s.chat->attachVoiceMode(s.voiceMode);
        done(33);
    }
}

// From here on a turn taken while the glasses are the output is captured as a
// live glasses session.
void StartupSequence::startAudioDevices()
{
    const Services &s = m_services;
    if (s.glassesAudio) {
        s.glassesAudio->start();
        done(11);
    }
    if (s.homePod) {
        s.homePod->start();
        done(12);
    }
    if (s.chat && s.glassesAudio) {
        s.chat->attachGlassesAudio(s.glassesAudio);
        done(13);
    }
}

// The paired phone's half of the link stays empty until the studio has one.
void StartupSequence::startMemoryGuard()
{
    const Services &s = m_services;
    if (!s.memGuard)
        return;
    s.memGuard->start();
    done(14);
    if (s.chat) {
        s.chat->attachMemoryGuard(s.memGuard, s.iphoneCompute);
        done(15);
    }
}

void StartupSequence::linkDesignServices()
{
    const Services &s = m_services;
    if (s.variantsService) {
        s.variantsService->attach(s.cluster, s.ollamaCatalog, s.bundledLLM);
        done(34);
    }
    if (s.designCritic) {
        s.designCritic->attach(s.cluster, s.ollamaCatalog, s.bundledLLM);
        done(35);
    }
    if (s.liveDesign) {
        s.liveDesign->attach(s.cluster, s.ollamaCatalog, s.bundledLLM, s.toolbar);
        done(36);
    }
}

// The recorder is linked first, so the session the view model begins on
// attachment can already be handed over.
void StartupSequence::linkDesignSessions()
{
    const Services &s = m_services;
    if (!s.sessionRecorder)
        return;
    s.sessionRecorder->attach(s.captureService, s.profileStore);
    done(37);
    if (s.project) {
        s.project->attachRecorder(s.sessionRecorder);
        done(38);
    }
}

// The sync goes on without the library; it then only copies.
void StartupSequence::startKnowledgeSync()
{
    const Services &s = m_services;
    if (!s.knowledgeSync)
        return;
    s.knowledgeSync->attach(s.knowledge, s.profileStore);
    done(39);
}

// The palette's order starts from the chat's agent at once; the brief waits
// out the recommender's quiet time like any other. The followers then deliver
// the current values again and every change after them.
void StartupSequence::primeBlockRecommender()
{
    const Services &s = m_services;
    if (!s.blockRecommender)
        return;
    if (s.chat)
        s.blockRecommender->pendingAgent = s.chat->targetAgent();
    s.blockRecommender->recomputeOrder();
    if (s.project)
        s.blockRecommender->setBrief(s.project->brief());
    done(44);
    StartupTasks::followTargetAgent(s.chat, s.blockRecommender);
    StartupTasks::followBrief(s.project, s.blockRecommender);
    StartupTasks::followModelSelection(s.chat, s.blockRecommender);
    done(45);
}

// The adapters read their services afresh on every call, so registering them
// before the catalogs' first refresh loses nothing; the frontier tier gets none.
void StartupSequence::registerLaneAdapters()
{
    const Services &s = m_services;
    if (!s.orchestration)
        return;
    LaneAdapters::registerAll(*s.orchestration->coordinator(),
                              {s.appleAI, s.cluster, s.ollamaCatalog, s.lmStudioCatalog, s.profileStore,
                               s.bundledLLM});
    done(46);
}

// Only the exact stored words count; anything else keeps the catalog's own order.
void StartupSequence::applySortMode()
{
    const Services &s = m_services;
    if (!s.profileStore || !s.ollamaCatalog || !s.profileStore->profile())
        return;
    const std::optional<OllamaModelOrder::SortMode> mode =
        OllamaModelOrder::fromRawValue(s.profileStore->profile()->llmSortMode);
    if (!mode)
        return;
    s.ollamaCatalog->setSortMode(*mode);
    done(47);
}

QCoro::Task<> StartupSequence::refreshCatalogs()
{
    QPointer self(this);
    if (QPointer catalog = m_services.ollamaCatalog) {
        auto refresh = catalog->refresh();
        co_await refresh;
        if (!self)
            co_return;
        done(48);
    }
    if (QPointer catalog = m_services.lmStudioCatalog) {
        auto refresh = catalog->refresh();
        co_await refresh;
        if (!self)
            co_return;
        done(49);
    }
    if (QPointer cluster = m_services.cluster) {
        auto bootstrap = cluster->bootstrap();
        co_await bootstrap;
        if (!self)
            co_return;
        done(50);
    }
}

// Before the installer's first pass, so no adapter it finds goes unannounced.
void StartupSequence::linkSkillInduction()
{
    const Services &s = m_services;
    if (!s.skillInduction)
        return;
    s.skillInduction->attach(s.adapterInstaller, s.adapterStatus);
    done(40);
}

// The installer loads its records and starts its passes, which do nothing
// unless the profile's "o-learning" lane is on.
void StartupSequence::attachAdapterInstaller()
{
    const Services &s = m_services;
    if (!s.adapterInstaller)
        return;
    s.adapterInstaller->attach(s.profileStore, s.ollamaCatalog);
    done(41);
}

// Polling starts with the link; the start-up check runs on by itself, and
// nothing here waits for a publisher.
void StartupSequence::startAdapterUpdates()
{
    const Services &s = m_services;
    if (!s.adapterUpdates)
        return;
    s.adapterUpdates->attach(s.profileStore, s.adapterInstaller);
    done(42);
    auto check = StartupTasks::checkAdapterUpdates(s.adapterUpdates);
    Q_UNUSED(check)
    done(43);
}

QCoro::Task<> StartupSequence::linkAfterRefresh()
{
    QPointer self(this);
    const Services &s = m_services;
    if (s.adapterPruner && s.ollamaCatalog) {
        s.adapterPruner->attach(s.ollamaCatalog);
        done(51);
    }
    if (s.brainDownloads && s.ollamaCatalog) {
        s.brainDownloads->attach(s.ollamaCatalog);
        done(52);
    }
    auto prune = pruneAdapters();
    co_await prune;
    if (!self)
        co_return;
    // Also the rebuild after the start-up prune, whose post the observer below is too late for.
    if (s.cluster) {
        s.cluster->rebuildLLMs();
        done(54);
    }
    if (s.cluster) {
        m_prunedObserver = new AdaptersPrunedObserver(s.cluster, this);
        done(55);
    }
    if (s.voiceOutput) {
        s.voiceOutput->prewarmCache(StandardAgents::publicIDs());
        done(56);
    }
    if (s.meeting) {
        s.meeting->attach(s.chat, s.cluster, s.ollamaCatalog, s.voiceOutput, s.webSearch);
        done(57);
    }
    if (s.driftBridge) {
        s.driftBridge->attach(s.cluster, s.ollamaCatalog);
        done(58);
    }
    if (s.chat && s.voiceTags) {
        s.chat->setVoiceCaptureTags(s.voiceTags);
        done(59);
    }
}

QCoro::Task<> StartupSequence::pruneAdapters()
{
    QPointer self(this);
    QPointer pruner = m_services.adapterPruner;
    if (!pruner)
        co_return;
    auto run = pruner->runOnce(AdapterPruneService::startupReason);
    co_await run;
    if (self)
        done(53);
}

void StartupSequence::startBackground()
{
    const Services &s = m_services;
    // Once per user, and nothing waits for it.
    if (s.permissionPrimer) {
        auto prime = StartupTasks::primePermissions(s.permissionPrimer);
        Q_UNUSED(prime)
        done(60);
    }
    if (s.cluster) {
        s.cluster->rebuildLLMs();
        done(61);
    }
    if (s.lmStudioCatalog && s.cluster) {
        StartupTasks::watchLMStudio(s.lmStudioCatalog, s.cluster);
        done(62);
    }
    if (s.ollamaCatalog) {
        m_refreshLoop = new OllamaRefreshLoop(s.ollamaCatalog, this);
        m_refreshLoop->attachClusterClient(s.cluster);
        m_refreshLoop->setInterval(m_periods.ollamaRefresh);
        auto loop = m_refreshLoop->run(m_stop);
        Q_UNUSED(loop)
        done(63);
    }
    if (s.bundledLLM) {
        m_warmUp = new FallbackWarmUp(s.bundledLLM, this);
        m_warmUp->setDelay(m_periods.fallbackWarmUp);
        auto warmUp = m_warmUp->run();
        Q_UNUSED(warmUp)
        done(64);
    }
}

void StartupSequence::linkTools()
{
    const Services &s = m_services;
    if (!s.toolDispatcher)
        return;
    s.toolDispatcher->attach(s.knowledge, s.hardware, s.voiceOutput, s.conversations);
    done(68);
    if (s.chat) {
        s.chat->attachToolDispatcher(s.toolDispatcher);
        done(69);
    }
}

void StartupSequence::linkLast()
{
    const Services &s = m_services;
    if (s.chat && s.webSearch) {
        s.chat->attachWebSearch(s.webSearch);
        done(70);
    }
    if (s.designLoop) {
        s.designLoop->attach(s.designCritic, s.orchestration, s.knowledge);
        done(71);
        if (s.chat) {
            s.chat->attachDesignLoop(s.designLoop);
            done(72);
        }
    }
    if (s.chat && s.skillInvoker) {
        s.chat->attachSkillInvoker(s.skillInvoker);
        done(73);
    }
}

QCoro::Task<> StartupSequence::probeHardware()
{
    QPointer self(this);
    if (QPointer hardware = m_services.hardware) {
        auto probe = hardware->probe();
        co_await probe;
        if (!self || !hardware)
            co_return;
        done(65);
    }
    linkPlacement();
}

// Placement reads the budgets just probed; the substrate map is rebuilt once
// the link exists.
void StartupSequence::linkPlacement()
{
    const Services &s = m_services;
    if (s.hostRole && s.hardware && s.substrates) {
        s.hostRole->attach(s.hardware, s.substrates);
        done(66);
    }
    if (s.substrates) {
        s.substrates->refreshStaticMap();
        done(67);
    }
}
