/*
 * Builds and runs the studio process. prepareProcess sets the file mode mask, the app identity and
 * the web-engine and Qt Quick environment before QApplication exists. main then claims the single
 * instance, builds the app object and shows the window. The constructor creates every service,
 * installs process-wide hooks, exposes the services to QML and links the project work before any
 * window exists. showMainWindow loads Main.qml on each fresh show and, after the first successful
 * load, hands the services to a StartupSequence that runs once per process. Closing the window
 * drops only the window, and teardown releases the engine before the services.
 */
#include "RodozizUvezirApp.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterPruneService.h"
#include "Adapters/AdapterUpdateService.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "App/VoiceModeLinks.h"
#include "App/AppQmlTypes.h"
#include "App/DailyRefresh.h"
#include "App/MainCanvasState.h"
#include "App/PhoneWebAppServer.h"
#include "Fleet/MobileAppServerService.h"
#include "Core/SoftwareFramePacer.h"
#include "Core/DazerorConversationStore.h"
#include "Core/QmlEnvironment.h"
#include "App/SingleInstance.h"
#include "App/StartupSequence.h"
#include "Cast/AgentBriefingService.h"
#include "Cast/AgentGreetingService.h"
#include "Capture/CameraContextService.h"
#include "Capture/CameraService.h"
#include "Capture/SessionRecorder.h"
#include "Capture/CaptureService.h"
#include "Capture/FlowTelemetryService.h"
#include "Feedback/AppAnnotationStore.h"
#include "Feedback/DazerorApplyService.h"
#include "Feedback/SourceEditorService.h"
#include "Capture/GlassesContextService.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/AppPaths.h"
#include "Core/CoreQmlTypes.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/ComponentMiniatureCache.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignProjects/DesignPageScheme.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionFeeds.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/LiveDesignService.h"
#include "DesignProjects/ProjectStore.h"
#include "DesignProjects/ProjectWorkKeeper.h"
#include "DesignProjects/VariantsService.h"
#include "Fleet/FleetScanService.h"
#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/iPhoneComputeService.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/MemoryBudgetService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/SubstrateProfiler.h"
#include "ImageStudio/ImageRequests.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/KnowledgeSyncService.h"
#include "Knowledge/LocalKnowledgeService.h"
#include "Knowledge/WebSearchService.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Lanes/LanesQmlTypes.h"
#include "Models/BrainDownloadManager.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/ModelCatalogService.h"
#include "Models/ModelInstallerService.h"
#include "Models/ModelsQmlTypes.h"
#include "Models/OllamaCatalogService.h"
#include "Onboarding/MacPermissionPrimer.h"
#include "Onboarding/ToolDetectorService.h"
#include "Orchestration/OrchestrationService.h"
#include "Orchestration/WorkflowStateStore.h"
#include "Platform/AppIdentity.h"
#include "Platform/AudioPlayer.h"
#include "Platform/Diagnostics.h"
#include "Platform/Network.h"
#include "Platform/PermissionBackend.h"
#include "Platform/SentenceEmbedder.h"
#include "Platform/TerminationSignals.h"
#include "Platform/UserDefaults.h"
#include "Setup/SetupQmlTypes.h"
#include "Skills/SkillInductionService.h"
#include "Skills/SkillInvokerService.h"
#include "Skills/SkillWorkflowStore.h"
#include "Skills/SkillsQmlTypes.h"
#include "Skills/ToolDispatcher.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/SoulsQmlTypes.h"
#include "VoiceInput/AudioListenService.h"
#include "VoiceInput/BargeInService.h"
#include "VoiceInput/SpeechService.h"
#include "VoiceInput/VoiceModeService.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <sys/stat.h>
#include <unistd.h>

// Delegates with default-constructed Options, so each factory left empty falls back to the
// built-in service in the other constructor.
RodozizUvezirApp::RodozizUvezirApp(QObject *parent)
    : RodozizUvezirApp(Options{}, parent)
{
}

// Members are initialized in their declaration order, not in this list's order, so the store and
// the cluster client must be declared before the project and chat view models built from them.
// Each factory set in Options replaces one default service; for example makeSpeech replaces a
// plain SpeechService. The permission and camera backends fall back to a null backend handed to
// their services. m_store points at the process-wide shared store rather than one owned here.
RodozizUvezirApp::RodozizUvezirApp(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_cluster(std::make_unique<ClusterClient>(&Net::sharedManager()))
    , m_store(&ProjectStore::shared())
    , m_project(std::make_unique<DesignProjectViewModel>(*m_store))
    , m_chat(std::make_unique<ChatViewModel>(*m_cluster))
    , m_toolbar(std::make_unique<DesignToolbarState>())
    , m_conversations(std::make_unique<DazerorConversationStore>())
    , m_ollamaCatalog(std::make_unique<OllamaCatalogService>())
    , m_adapterPruner(std::make_unique<AdapterPruneService>())
    , m_brainDownloads(std::make_unique<BrainDownloadManager>())
    , m_agentGreeting(std::make_unique<AgentGreetingService>())
    , m_meeting(std::make_unique<MeetingService>())
    , m_webSearch(std::make_unique<WebSearchService>(&Net::sharedManager()))
    , m_computeStatus(std::make_unique<ComputeStatusService>())
    , m_peerDiscovery(std::make_unique<DazerorPeerDiscovery>(
          m_options.makeServiceBrowser ? m_options.makeServiceBrowser() : std::make_unique<ServiceBrowser>()))
    , m_iphoneCompute(std::make_unique<iPhoneComputeService>())
    , m_glassesAudio(std::make_unique<GlassesAudioRouter>())
    , m_homePod(std::make_unique<HomePodRoutingService>())
    , m_driftBridge(std::make_unique<DriftBridgeService>())
    , m_voiceTags(std::make_unique<VoiceCaptureTagsService>())
    , m_permissionPrimer(std::make_unique<MacPermissionPrimer>(
          m_options.makePermissionBackend ? m_options.makePermissionBackend() : nullptr))
    , m_memGuard(std::make_unique<MemoryPressureGuard>())
    , m_lmStudioCatalog(std::make_unique<LMStudioCatalogService>())
    , m_profileStore(std::make_unique<ProfileStore>())
    , m_bundledLLM(std::make_unique<BundledLLMService>())
    , m_captureService(std::make_unique<CaptureService>())
    , m_localKnowledge(std::make_unique<LocalKnowledgeService>())
    , m_voiceWatchdog(std::make_unique<VoiceDaemonWatchdog>())
    , m_fleetScan(std::make_unique<FleetScanService>())
    , m_audioListen(m_options.makeAudioListen ? m_options.makeAudioListen() : std::make_unique<AudioListenService>())
    , m_camera(std::make_unique<CameraService>(m_options.makeCameraBackend ? m_options.makeCameraBackend() : nullptr))
    , m_cameraContext(std::make_unique<CameraContextService>())
    , m_glassesContext(std::make_unique<GlassesContextService>(AppPaths::learningDir()))
    , m_variantsService(std::make_unique<VariantsService>())
    , m_designCritic(std::make_unique<DesignCritic>())
    , m_liveDesign(std::make_unique<LiveDesignService>())
    , m_voiceOutput(m_options.makeVoiceOutput
                        ? m_options.makeVoiceOutput()
                        : std::make_unique<VoiceOutputService>(VoiceOutputService::Layers::platformDefault()))
    , m_sessionRecorder(std::make_unique<DesignSessionRecorder>())
    , m_adapterStatus(std::make_unique<DesignerAdapterStatusService>())
    , m_knowledge(std::make_unique<BundledKnowledgeService>(std::make_shared<SentenceEmbedder>()))
    , m_orchestration(std::make_unique<OrchestrationService>())
    , m_knowledgeSync(std::make_unique<KnowledgeSyncService>())
    , m_adapterInstaller(std::make_unique<AdapterInstallerService>())
    , m_adapterUpdates(std::make_unique<AdapterUpdateService>())
    , m_blockRecommender(std::make_unique<BlockRecommender>())
    , m_toolDetector(std::make_unique<ToolDetectorService>())
    , m_skillInduction(std::make_unique<SkillInductionService>())
    , m_modelCatalog(std::make_unique<ModelCatalogService>())
    , m_modelInstaller(std::make_unique<ModelInstallerService>())
    , m_appleAI(std::make_unique<AppleIntelligenceService>())
    , m_speech(m_options.makeSpeech ? m_options.makeSpeech() : std::make_unique<SpeechService>())
    , m_voiceMode(m_options.makeVoiceMode ? m_options.makeVoiceMode()
                                          : std::make_unique<VoiceModeService>(VoiceModeLinks::routerClassify()))
    , m_bargeIn(m_options.makeBargeIn ? m_options.makeBargeIn() : std::make_unique<BargeInService>())
    , m_hardware(std::make_unique<HardwareProfiler>())
    , m_memoryBudget(std::make_unique<MemoryBudgetService>())
    , m_substrates(std::make_unique<SubstrateProfiler>(HardwareFlags::detect()))
    , m_hostRole(std::make_unique<HostRoleCoordinator>())
    , m_toolDispatcher(std::make_unique<ToolDispatcher>())
    , m_designLoop(std::make_unique<DesignLoop>())
    , m_skillInvoker(std::make_unique<SkillInvokerService>())
    , m_annotationStore(std::make_unique<AppAnnotationStore>())
    , m_dazerorApply(std::make_unique<DazerorApplyService>())
    , m_sourceEditor(std::make_unique<SourceEditorService>())
    , m_flowTelemetry(std::make_unique<FlowTelemetryService>())
    , m_workflowStore(std::make_unique<WorkflowStateStore>())
    , m_skillWorkflowStore(std::make_unique<SkillWorkflowStore>())
    , m_briefing(std::make_unique<AgentBriefingService>())
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // QML imports resolve from modules under qrc:/qt/qml; showMainWindow loads Main.qml from under
    // the same root.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The voice tags take the same clock that the daily refresh below is given a time from.
    m_voiceTags->setClock(m_options.clock);
    // The palette's miniatures are drawn once and shown as pictures after.
    ComponentMiniatureCache::shared().setFolder(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/miniatures"));
    // The main canvas owns the phone web-app server and starts it when shown.
    MainCanvasState::setMobileAppServerFactory(&PhoneWebAppServer::make);
    // Every chat turn's picture goes through the image studio from here on.
    ImageRequests::install();
    // Runs before any QML loads, so lookups such as RecentPanelModel's "ProjectStore" and
    // "DesignProjectViewModel" find the objects exposed there.
    exposeToQml();
    // Before the window: it opens on the current project's chat and design.
    m_workKeeper = std::make_unique<ProjectWorkKeeper>();
    // The keeper joins the chat, the project and the store, so all three must exist before this
    // call.
    m_workKeeper->attach(m_chat.get(), m_project.get(), m_store);
    // Links the session recorder, toolbar, store, critic, variants service and project. Every
    // argument is a member of this object or the shared store.
    DesignSessionFeeds::link(m_sessionRecorder.get(), m_toolbar.get(), m_store, m_designCritic.get(),
                             m_variantsService.get(), m_project.get());
    // An injected memoryGiB takes the place of the machine's measured physical memory.
    const auto memoryGiB = m_options.memoryGiB ? m_options.memoryGiB() : DailyRefresh::physicalMemoryGiB();
    // Called on every construction with the clock's current value and the memory figure; whether
    // anything runs is up to DailyRefresh.
    DailyRefresh::triggerIfFirstOfDay(UserDefaults::standard(), m_options.clock(), memoryGiB);
}

// The engine takes the views down before any service goes. The window must not
// report its own teardown back here: a window deleted while it is being
// destroyed corrupts the heap.
RodozizUvezirApp::~RodozizUvezirApp()
{
    // Cuts the queued link from closing to dropClosedWindow, so the window's teardown queues no
    // call back into this object.
    if (m_window)
        m_window->disconnect(this);
    // Released ahead of the members' own reverse-order destruction, so every QML view and binding
    // is gone while the services they use still exist.
    m_engine.reset();
    // Removes the factory installed by the constructor, so the canvas state keeps no route to
    // PhoneWebAppServer::make after the app is gone.
    MainCanvasState::setMobileAppServerFactory({});
}

// Lists each service owned here, plus the shared store, with a slot number (1 to 66, in the order
// of the constructor's initializer list), a property name, a type name and whether exposeToQml
// exposes it. The three false rows (permission primer, voice watchdog, barge-in) are exactly the
// three services exposeToQml leaves out. The iPhone row keeps the type's own spelling while QML
// gets "IPhoneComputeService". Adding a service takes a member, a row here and, for a true row, an
// expose call.
QList<RodozizUvezirApp::ServiceSlot> RodozizUvezirApp::serviceSlots() const
{
    return {
        {1, QStringLiteral("cluster"), QStringLiteral("ClusterClient"), true, m_cluster.get()},
        {2, QStringLiteral("store"), QStringLiteral("ProjectStore"), true, m_store},
        {3, QStringLiteral("project"), QStringLiteral("DesignProjectViewModel"), true, m_project.get()},
        {4, QStringLiteral("chat"), QStringLiteral("ChatViewModel"), true, m_chat.get()},
        {5, QStringLiteral("toolbar"), QStringLiteral("DesignToolbarState"), true, m_toolbar.get()},
        {6, QStringLiteral("conversations"), QStringLiteral("DazerorConversationStore"), true, m_conversations.get()},
        {7, QStringLiteral("ollamaCatalog"), QStringLiteral("OllamaCatalogService"), true, m_ollamaCatalog.get()},
        {8, QStringLiteral("adapterPruner"), QStringLiteral("AdapterPruneService"), true, m_adapterPruner.get()},
        {9, QStringLiteral("brainDownloads"), QStringLiteral("BrainDownloadManager"), true, m_brainDownloads.get()},
        {10, QStringLiteral("agentGreeting"), QStringLiteral("AgentGreetingService"), true, m_agentGreeting.get()},
        {11, QStringLiteral("meeting"), QStringLiteral("MeetingService"), true, m_meeting.get()},
        {12, QStringLiteral("webSearch"), QStringLiteral("WebSearchService"), true, m_webSearch.get()},
        {13, QStringLiteral("computeStatus"), QStringLiteral("ComputeStatusService"), true, m_computeStatus.get()},
        {14, QStringLiteral("peerDiscovery"), QStringLiteral("DazerorPeerDiscovery"), true, m_peerDiscovery.get()},
        {15, QStringLiteral("iphoneCompute"), QStringLiteral("iPhoneComputeService"), true, m_iphoneCompute.get()},
        {16, QStringLiteral("glassesAudio"), QStringLiteral("GlassesAudioRouter"), true, m_glassesAudio.get()},
        {17, QStringLiteral("homePod"), QStringLiteral("HomePodRoutingService"), true, m_homePod.get()},
        {18, QStringLiteral("driftBridge"), QStringLiteral("DriftBridgeService"), true, m_driftBridge.get()},
        {19, QStringLiteral("voiceTags"), QStringLiteral("VoiceCaptureTagsService"), true, m_voiceTags.get()},
        {20, QStringLiteral("permissionPrimer"), QStringLiteral("MacPermissionPrimer"), false,
         m_permissionPrimer.get()},
        {21, QStringLiteral("memGuard"), QStringLiteral("MemoryPressureGuard"), true, m_memGuard.get()},
        {22, QStringLiteral("lmStudioCatalog"), QStringLiteral("LMStudioCatalogService"), true, m_lmStudioCatalog.get()},
        {23, QStringLiteral("profileStore"), QStringLiteral("ProfileStore"), true, m_profileStore.get()},
        {24, QStringLiteral("bundledLLM"), QStringLiteral("BundledLLMService"), true, m_bundledLLM.get()},
        {25, QStringLiteral("captureService"), QStringLiteral("CaptureService"), true, m_captureService.get()},
        {26, QStringLiteral("localKnowledge"), QStringLiteral("LocalKnowledgeService"), true, m_localKnowledge.get()},
        {27, QStringLiteral("voiceWatchdog"), QStringLiteral("VoiceDaemonWatchdog"), false, m_voiceWatchdog.get()},
        {28, QStringLiteral("fleetScan"), QStringLiteral("FleetScanService"), true, m_fleetScan.get()},
        {29, QStringLiteral("audioListen"), QStringLiteral("AudioListenService"), true, m_audioListen.get()},
        {30, QStringLiteral("camera"), QStringLiteral("CameraService"), true, m_camera.get()},
        {31, QStringLiteral("cameraContext"), QStringLiteral("CameraContextService"), true, m_cameraContext.get()},
        {32, QStringLiteral("glassesContext"), QStringLiteral("GlassesContextService"), true, m_glassesContext.get()},
        {33, QStringLiteral("variantsService"), QStringLiteral("VariantsService"), true, m_variantsService.get()},
        {34, QStringLiteral("designCritic"), QStringLiteral("DesignCritic"), true, m_designCritic.get()},
        {35, QStringLiteral("liveDesign"), QStringLiteral("LiveDesignService"), true, m_liveDesign.get()},
        {36, QStringLiteral("voiceOutput"), QStringLiteral("VoiceOutputService"), true, m_voiceOutput.get()},
        {37, QStringLiteral("sessionRecorder"), QStringLiteral("DesignSessionRecorder"), true,
         m_sessionRecorder.get()},
        {38, QStringLiteral("adapterStatus"), QStringLiteral("DesignerAdapterStatusService"), true,
         m_adapterStatus.get()},
        {39, QStringLiteral("knowledge"), QStringLiteral("BundledKnowledgeService"), true, m_knowledge.get()},
        {40, QStringLiteral("orchestration"), QStringLiteral("OrchestrationService"), true, m_orchestration.get()},
        {41, QStringLiteral("knowledgeSync"), QStringLiteral("KnowledgeSyncService"), true, m_knowledgeSync.get()},
        {42, QStringLiteral("adapterInstaller"), QStringLiteral("AdapterInstallerService"), true,
         m_adapterInstaller.get()},
        {43, QStringLiteral("adapterUpdates"), QStringLiteral("AdapterUpdateService"), true, m_adapterUpdates.get()},
        {44, QStringLiteral("blockRecommender"), QStringLiteral("BlockRecommender"), true, m_blockRecommender.get()},
        {45, QStringLiteral("toolDetector"), QStringLiteral("ToolDetectorService"), true, m_toolDetector.get()},
        {46, QStringLiteral("skillInduction"), QStringLiteral("SkillInductionService"), true, m_skillInduction.get()},
        {47, QStringLiteral("modelCatalog"), QStringLiteral("ModelCatalogService"), true, m_modelCatalog.get()},
        {48, QStringLiteral("modelInstaller"), QStringLiteral("ModelInstallerService"), true, m_modelInstaller.get()},
        {49, QStringLiteral("appleAI"), QStringLiteral("AppleIntelligenceService"), true, m_appleAI.get()},
        {50, QStringLiteral("speech"), QStringLiteral("SpeechService"), true, m_speech.get()},
        {51, QStringLiteral("voiceMode"), QStringLiteral("VoiceModeService"), true, m_voiceMode.get()},
        {52, QStringLiteral("bargeIn"), QStringLiteral("BargeInService"), false, m_bargeIn.get()},
        {53, QStringLiteral("hardware"), QStringLiteral("HardwareProfiler"), true, m_hardware.get()},
        {54, QStringLiteral("memoryBudget"), QStringLiteral("MemoryBudgetService"), true, m_memoryBudget.get()},
        {55, QStringLiteral("substrates"), QStringLiteral("SubstrateProfiler"), true, m_substrates.get()},
        {56, QStringLiteral("hostRole"), QStringLiteral("HostRoleCoordinator"), true, m_hostRole.get()},
        {57, QStringLiteral("toolDispatcher"), QStringLiteral("ToolDispatcher"), true, m_toolDispatcher.get()},
        {58, QStringLiteral("designLoop"), QStringLiteral("DesignLoop"), true, m_designLoop.get()},
        {59, QStringLiteral("skillInvoker"), QStringLiteral("SkillInvokerService"), true, m_skillInvoker.get()},
        {60, QStringLiteral("annotationStore"), QStringLiteral("AppAnnotationStore"), true, m_annotationStore.get()},
        {61, QStringLiteral("dazerorApply"), QStringLiteral("DazerorApplyService"), true, m_dazerorApply.get()},
        {62, QStringLiteral("sourceEditor"), QStringLiteral("SourceEditorService"), true, m_sourceEditor.get()},
        {63, QStringLiteral("flowTelemetry"), QStringLiteral("FlowTelemetryService"), true, m_flowTelemetry.get()},
        {64, QStringLiteral("workflowStore"), QStringLiteral("WorkflowStateStore"), true, m_workflowStore.get()},
        {65, QStringLiteral("skillWorkflowStore"), QStringLiteral("SkillWorkflowStore"), true,
         m_skillWorkflowStore.get()},
        {66, QStringLiteral("briefing"), QStringLiteral("AgentBriefingService"), true, m_briefing.get()},
    };
}

void RodozizUvezirApp::exposeToQml()
{
    // Only the core registration is handed the engine itself.
    registerCoreQmlTypes(*m_engine);
    registerAppQmlTypes();
    // The folders' own registrations first: an exposed service takes its
    // type's name over from them, and stays usable as a property type.
    registerModelsQmlTypes();
    registerSoulsQmlTypes();
    registerSetupQmlTypes();
    registerSkillsQmlTypes();
    // The lanes registration takes the Apple and bundled model services directly, ahead of
    // exposing them by name further down.
    registerLanesQmlTypes(*m_appleAI, *m_bundledLLM);
    // The drift bridge is registered as a singleton here and is also exposed by name further down.
    registerDriftBridgeSingleton(*m_driftBridge);
    // Every injected row of serviceSlots(), under its type name.
    QmlEnvironment::expose(*m_cluster, "ClusterClient");
    QmlEnvironment::expose(*m_store, "ProjectStore");
    QmlEnvironment::expose(*m_project, "DesignProjectViewModel");
    QmlEnvironment::expose(*m_chat, "ChatViewModel");
    QmlEnvironment::expose(*m_toolbar, "DesignToolbarState");
    QmlEnvironment::expose(*m_conversations, "DazerorConversationStore");
    QmlEnvironment::expose(*m_ollamaCatalog, "OllamaCatalogService");
    QmlEnvironment::expose(*m_adapterPruner, "AdapterPruneService");
    QmlEnvironment::expose(*m_brainDownloads, "BrainDownloadManager");
    QmlEnvironment::expose(*m_agentGreeting, "AgentGreetingService");
    QmlEnvironment::expose(*m_meeting, "MeetingService");
    QmlEnvironment::expose(*m_webSearch, "WebSearchService");
    QmlEnvironment::expose(*m_computeStatus, "ComputeStatusService");
    QmlEnvironment::expose(*m_peerDiscovery, "DazerorPeerDiscovery");
    // QML type names start with a capital.
    QmlEnvironment::expose(*m_iphoneCompute, "IPhoneComputeService");
    QmlEnvironment::expose(*m_glassesAudio, "GlassesAudioRouter");
    QmlEnvironment::expose(*m_homePod, "HomePodRoutingService");
    QmlEnvironment::expose(*m_driftBridge, "DriftBridgeService");
    QmlEnvironment::expose(*m_voiceTags, "VoiceCaptureTagsService");
    QmlEnvironment::expose(*m_memGuard, "MemoryPressureGuard");
    QmlEnvironment::expose(*m_lmStudioCatalog, "LMStudioCatalogService");
    QmlEnvironment::expose(*m_profileStore, "ProfileStore");
    QmlEnvironment::expose(*m_bundledLLM, "BundledLLMService");
    QmlEnvironment::expose(*m_captureService, "CaptureService");
    QmlEnvironment::expose(*m_localKnowledge, "LocalKnowledgeService");
    QmlEnvironment::expose(*m_fleetScan, "FleetScanService");
    QmlEnvironment::expose(*m_audioListen, "AudioListenService");
    QmlEnvironment::expose(*m_camera, "CameraService");
    // The one exposed object not owned here and without a row in serviceSlots(): the process-wide
    // session recorder.
    QmlEnvironment::expose(SessionRecorder::shared(), "SessionRecorder");
    QmlEnvironment::expose(*m_cameraContext, "CameraContextService");
    QmlEnvironment::expose(*m_glassesContext, "GlassesContextService");
    QmlEnvironment::expose(*m_variantsService, "VariantsService");
    QmlEnvironment::expose(*m_designCritic, "DesignCritic");
    QmlEnvironment::expose(*m_liveDesign, "LiveDesignService");
    QmlEnvironment::expose(*m_voiceOutput, "VoiceOutputService");
    QmlEnvironment::expose(*m_sessionRecorder, "DesignSessionRecorder");
    QmlEnvironment::expose(*m_adapterStatus, "DesignerAdapterStatusService");
    QmlEnvironment::expose(*m_knowledge, "BundledKnowledgeService");
    QmlEnvironment::expose(*m_orchestration, "OrchestrationService");
    QmlEnvironment::expose(*m_knowledgeSync, "KnowledgeSyncService");
    QmlEnvironment::expose(*m_adapterInstaller, "AdapterInstallerService");
    QmlEnvironment::expose(*m_adapterUpdates, "AdapterUpdateService");
    QmlEnvironment::expose(*m_blockRecommender, "BlockRecommender");
    QmlEnvironment::expose(*m_toolDetector, "ToolDetectorService");
    QmlEnvironment::expose(*m_skillInduction, "SkillInductionService");
    QmlEnvironment::expose(*m_modelCatalog, "ModelCatalogService");
    QmlEnvironment::expose(*m_modelInstaller, "ModelInstallerService");
    QmlEnvironment::expose(*m_appleAI, "AppleIntelligenceService");
    QmlEnvironment::expose(*m_speech, "SpeechService");
    QmlEnvironment::expose(*m_voiceMode, "VoiceModeService");
    QmlEnvironment::expose(*m_hardware, "HardwareProfiler");
    QmlEnvironment::expose(*m_memoryBudget, "MemoryBudgetService");
    QmlEnvironment::expose(*m_substrates, "SubstrateProfiler");
    QmlEnvironment::expose(*m_hostRole, "HostRoleCoordinator");
    QmlEnvironment::expose(*m_toolDispatcher, "ToolDispatcher");
    QmlEnvironment::expose(*m_designLoop, "DesignLoop");
    QmlEnvironment::expose(*m_skillInvoker, "SkillInvokerService");
    QmlEnvironment::expose(*m_flowTelemetry, "FlowTelemetryService");
    QmlEnvironment::expose(*m_annotationStore, "AppAnnotationStore");
    QmlEnvironment::expose(*m_dazerorApply, "DazerorApplyService");
    QmlEnvironment::expose(*m_sourceEditor, "SourceEditorService");
    QmlEnvironment::expose(*m_workflowStore, "WorkflowStateStore");
    QmlEnvironment::expose(*m_skillWorkflowStore, "SkillWorkflowStore");
    QmlEnvironment::expose(*m_briefing, "AgentBriefingService");
}

// Every step must run before QApplication exists, which main ensures by calling this first; the
// web engine must be initialized and the environment changed while the process still has a single
// thread. With umask 077, a file requested with mode 0666 is created 0600.
void RodozizUvezirApp::prepareProcess()
{
    // Whatever this process makes is its user's alone from the moment it
    // exists: its own files, and those the libraries in it write (settings,
    // shader and page caches), which no code of ours gets to see first.
    ::umask(077);
    // QStandardPaths builds its folders from these names, among them the CacheLocation the
    // constructor uses for the miniature cache.
    QCoreApplication::setApplicationName(AppIdentity::folderName);
    QCoreApplication::setOrganizationName(AppIdentity::organization);
    // Chromium refuses to start its sandbox as root; a root session gets none.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The style has to be chosen before the engine creates any control.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The design canvas's page scheme must be known before the web engine starts.
    DesignPageScheme::registerScheme();
    AudioPlayerFactory::selectMediaBackend();
    // The web engine sets this for Mesa when it starts, which is while the
    // render thread may be reading the environment: a variable added then can
    // move the environment's table from under that reader. Added here, with
    // one thread in the process, the engine only replaces its value.
    if (!qEnvironmentVariableIsSet("force_s3tc_enable"))
        qputenv("force_s3tc_enable", "true");
    // Qt Quick sizes its page of small images to the window, 8 MiB for a
    // common window, all of it held while the studio runs; the studio's
    // icons and pictures fill a fraction of a 512-pixel page.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        // Set only when neither dimension was given, so a user's own width or height is never
        // mixed with these values.
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    // QtWebEngineQuick::initialize must come before the QApplication constructor.
    QtWebEngineQuick::initialize();
}

// Returns 0 when a running studio takes over the launch, 1 when the window cannot load, and
// otherwise the event loop's exit code.
int RodozizUvezirApp::main(int argc, char *argv[])
{
    prepareProcess();
    QApplication application(argc, argv);
    // Closing the window leaves the studio running; "Quit" ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Before any service: a launch that hands over to a running studio makes
    // no session file and sends no refresh.
    SingleInstance instance;
    // Exits with 0, leaving the launch to the studio that already runs.
    if (!instance.claim())
        return 0;
    // Lives on main's stack, so it is destroyed, engine first, after exec returns and while the
    // QApplication still exists.
    RodozizUvezirApp app;
    // A second launch raises this window, or loads it again if it was closed.
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, [&app] { app.showMainWindow(); });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     &QApplication::closeAllWindows);
    // Queued after closeAllWindows, so the window drops queued by the close run before the loop
    // stops.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // With no window the process ends with 1 before the event loop starts.
    if (!app.showMainWindow())
        return 1;
    return application.exec();
}

// Returns true when the window is shown or was already showing.
bool RodozizUvezirApp::showMainWindow()
{
    // A visible window is only raised and activated; nothing loads.
    if (m_window && m_window->isVisible()) {
        m_window->raise();
        m_window->requestActivate();
        Diagnostics::log(QStringLiteral("App"), QStringLiteral("window raised"));
        return true;
    }
    // A window that is hidden but not yet dropped is deleted first, so it is not kept next to the
    // new one.
    dropClosedWindow();
    // Roots are counted before the load: if the load adds none, the count is unchanged and
    // m_window becomes null rather than an older root.
    const qsizetype before = m_engine->rootObjects().size();
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/RodozizUvezir/App/Main.qml")));
    const QList<QObject *> roots = m_engine->rootObjects();
    // For example, with 0 roots before and 1 after, the last root is the new one; qobject_cast
    // also gives null when Main.qml's root is not a QQuickWindow.
    m_window = roots.size() > before ? qobject_cast<QQuickWindow *>(roots.constLast()) : nullptr;
    if (!m_window) {
        Diagnostics::log(QStringLiteral("App"), QStringLiteral("the main window could not be loaded"));
        return false;
    }
    // The pacer is handed the window and no pointer to it is kept here. The closing link below is
    // queued, so the drop runs once the close has finished and the window reads as hidden.
    new SoftwareFramePacer(m_window);
    // A window the user closes goes with its views and their observers; the
    // services stay. Only a real close counts, never the hide of a teardown.
    // (The signal's event type is private to Qt Quick, hence the named form.)
    connect(m_window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(dropClosedWindow()), Qt::QueuedConnection);
    Diagnostics::log(QStringLiteral("App"), QStringLiteral("window shown"));
    // Reached only after a successful load; the startup itself runs once per process.
    startStartupOnce();
    return true;
}

// Once per process: the links are already made and the background work
// already runs when a window is shown again.
void RodozizUvezirApp::startStartupOnce()
{
    // A set m_startup means an earlier show already started the sequence.
    if (m_startup)
        return;
    // Aggregate initialization: the list must follow the order of StartupSequence::Services'
    // members. The remaining services are assigned by name below.
    StartupSequence::Services services{
        m_cluster.get(), m_chat.get(), m_conversations.get(), m_ollamaCatalog.get(), m_brainDownloads.get(),
        m_meeting.get(), m_driftBridge.get(), m_lmStudioCatalog.get(), m_profileStore.get(), m_bundledLLM.get(),
        m_modelCatalog.get(), m_appleAI.get(), m_project.get(), m_sessionRecorder.get(), m_memGuard.get(),
        m_hardware.get(), m_memoryBudget.get(), m_voiceOutput.get(), m_orchestration.get(),
        m_variantsService.get(), m_captureService.get(), m_skillInvoker.get(),
        m_toolDispatcher.get(), m_knowledge.get(), m_knowledgeSync.get(),
        m_localKnowledge.get(), m_webSearch.get(), m_flowTelemetry.get(), m_cameraContext.get(),
        m_glassesContext.get(), m_designCritic.get(), m_designLoop.get(), m_liveDesign.get(),
        m_toolbar.get(), m_blockRecommender.get()};
    // Assigned by name, so their position among the members of Services does not matter.
    services.permissionPrimer = m_permissionPrimer.get();
    services.adapterInstaller = m_adapterInstaller.get();
    services.adapterUpdates = m_adapterUpdates.get();
    services.adapterPruner = m_adapterPruner.get();
    services.adapterStatus = m_adapterStatus.get();
    services.skillInduction = m_skillInduction.get();
    services.voiceWatchdog = m_voiceWatchdog.get();
    services.glassesAudio = m_glassesAudio.get();
    services.homePod = m_homePod.get();
    services.speech = m_speech.get();
    services.voiceMode = m_voiceMode.get();
    services.bargeIn = m_bargeIn.get();
    services.substrates = m_substrates.get();
    services.hostRole = m_hostRole.get();
    services.computeStatus = m_computeStatus.get();
    services.peerDiscovery = m_peerDiscovery.get();
    services.iphoneCompute = m_iphoneCompute.get();
    services.voiceTags = m_voiceTags.get();
    m_startup = std::make_unique<StartupSequence>(std::move(services));
    // Starts right after the first window is up.
    m_startup->start();
}

// Called directly before each load, and queued from the window's closing signal. Only a hidden
// window is deleted, later through the event loop. Either way m_window is cleared, so the next
// showMainWindow loads Main.qml again.
void RodozizUvezirApp::dropClosedWindow()
{
    if (m_window && !m_window->isVisible())
        m_window->deleteLater();
    m_window = nullptr;
}
