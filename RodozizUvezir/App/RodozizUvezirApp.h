#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <optional>

class AdapterInstallerService;
class AdapterPruneService;
class AdapterUpdateService;
class DesignerAdapterStatusService;
class SkillInductionService;
class AgentGreetingService;
class AppleIntelligenceService;
class AudioListenService;
class BlockRecommender;
class BrainDownloadManager;
class BundledKnowledgeService;
class BundledLLMService;
class CameraBackend;
class CameraContextService;
class CameraService;
class CaptureService;
class LocalKnowledgeService;
class ChatViewModel;
class ClusterClient;
class ComputeStatusService;
class DazerorPeerDiscovery;
class iPhoneComputeService;
class ServiceBrowser;
class DazerorConversationStore;
class DesignCritic;
class DesignLoop;
class DesignProjectViewModel;
class DesignSessionRecorder;
class DesignToolbarState;
class DriftBridgeService;
class VoiceCaptureTagsService;
class FleetScanService;
class FlowTelemetryService;
class AppAnnotationStore;
class DazerorApplyService;
class SourceEditorService;
class GlassesAudioRouter;
class GlassesContextService;
class HardwareProfiler;
class HostRoleCoordinator;
class HomePodRoutingService;
class KnowledgeSyncService;
class LMStudioCatalogService;
class LiveDesignService;
class MacPermissionPrimer;
class MemoryBudgetService;
class MemoryPressureGuard;
class MeetingService;
class ModelCatalogService;
class ModelInstallerService;
class OllamaCatalogService;
class OrchestrationService;
class PermissionBackend;
class ProfileStore;
class ProjectStore;
class ProjectWorkKeeper;
class SkillInvokerService;
class SubstrateProfiler;
class SkillWorkflowStore;
class AgentBriefingService;
class WorkflowStateStore;
class QQmlApplicationEngine;
class SpeechService;
class BargeInService;
class VoiceModeService;
class StartupSequence;
class ToolDetectorService;
class ToolDispatcher;
class VariantsService;
class VoiceDaemonWatchdog;
class VoiceOutputService;
class WebSearchService;


// The application object: the composition root and the only creator and
// owner of the studio's long-lived services. It builds them eagerly, in the
// order of the studio's service table, exposes the injected ones to QML under
// their type names, and puts the window on screen. No service is handed a
// partner here except the chat engine, which shares the one cluster client,
// and the design project view model, which works over the one project store;
// the start-up work links the rest later, and a missing partner reads as
// absent.
class RodozizUvezirApp : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<QDateTime()> clock = &QDateTime::currentDateTimeUtc;
        std::function<std::optional<double>()> memoryGiB;
        // Makes the voice output; the platform's players and voices when unset.
        std::function<std::unique_ptr<VoiceOutputService>()> makeVoiceOutput;
        // Make the speech service and the listen recorder; the platform's when unset.
        std::function<std::unique_ptr<SpeechService>()> makeSpeech;
        std::function<std::unique_ptr<AudioListenService>()> makeAudioListen;
        // Make the voice loop and its barge-in detector; the platform's when unset.
        std::function<std::unique_ptr<VoiceModeService>()> makeVoiceMode;
        std::function<std::unique_ptr<BargeInService>()> makeBargeIn;
        // Makes the permission primer's backend; the platform's when unset.
        std::function<std::shared_ptr<PermissionBackend>()> makePermissionBackend;
        // Makes the browser that finds the paired phone; Avahi's when unset.
        std::function<std::unique_ptr<ServiceBrowser>()> makeServiceBrowser;
        // Makes the camera's device backend; Qt Multimedia's when unset.
        std::function<std::unique_ptr<CameraBackend>()> makeCameraBackend;
    };

    // One row of the service table that this build of the studio has.
    struct ServiceSlot
    {
        int row = 0;
        QString property;
        QString type;
        bool injected = false;
        QObject *service = nullptr;
    };

    explicit RodozizUvezirApp(QObject *parent = nullptr);
    explicit RodozizUvezirApp(Options options, QObject *parent = nullptr);
    ~RodozizUvezirApp() override;

    // Everything the process needs before the application instance exists:
    // private file modes (umask 077), WebEngine's shared GL context, names,
    // the sandbox switch when run as root.
    static void prepareProcess();
    // The program's entry: prepare, hand over to a running studio or become
    // the studio, show the window, run.
    static int main(int argc, char *argv[]);

    // Raises the visible window, or builds a new one over the same services
    // when none is visible. Returns false with a diagnostic line when the
    // window could not be made.
    bool showMainWindow();

    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    QQuickWindow *mainWindow() const { return m_window; }
    // Made and started when the first window shows; null before. A window
    // shown again starts nothing again.
    StartupSequence *startup() const { return m_startup.get(); }

    // The present rows, in the table's order.
    QList<ServiceSlot> serviceSlots() const;

    ClusterClient &cluster() const { return *m_cluster; }
    ProjectStore &store() const { return *m_store; }
    DesignProjectViewModel &project() const { return *m_project; }
    ChatViewModel &chat() const { return *m_chat; }
    DesignToolbarState &toolbar() const { return *m_toolbar; }
    DazerorConversationStore &conversations() const { return *m_conversations; }
    OllamaCatalogService &ollamaCatalog() const { return *m_ollamaCatalog; }
    AdapterPruneService &adapterPruner() const { return *m_adapterPruner; }
    BrainDownloadManager &brainDownloads() const { return *m_brainDownloads; }
    AgentGreetingService &agentGreeting() const { return *m_agentGreeting; }
    MeetingService &meeting() const { return *m_meeting; }
    WebSearchService &webSearch() const { return *m_webSearch; }
    ComputeStatusService &computeStatus() const { return *m_computeStatus; }
    DazerorPeerDiscovery &peerDiscovery() const { return *m_peerDiscovery; }
    iPhoneComputeService &iphoneCompute() const { return *m_iphoneCompute; }
    GlassesAudioRouter &glassesAudio() const { return *m_glassesAudio; }
    HomePodRoutingService &homePod() const { return *m_homePod; }
    DriftBridgeService &driftBridge() const { return *m_driftBridge; }
    VoiceCaptureTagsService &voiceTags() const { return *m_voiceTags; }
    MacPermissionPrimer &permissionPrimer() const { return *m_permissionPrimer; }
    MemoryPressureGuard &memGuard() const { return *m_memGuard; }
    LMStudioCatalogService &lmStudioCatalog() const { return *m_lmStudioCatalog; }
    ProfileStore &profileStore() const { return *m_profileStore; }
    BundledLLMService &bundledLLM() const { return *m_bundledLLM; }
    CaptureService &captureService() const { return *m_captureService; }
    LocalKnowledgeService &localKnowledge() const { return *m_localKnowledge; }
    VoiceDaemonWatchdog &voiceWatchdog() const { return *m_voiceWatchdog; }
    FleetScanService &fleetScan() const { return *m_fleetScan; }
    VariantsService &variantsService() const { return *m_variantsService; }
    DesignCritic &designCritic() const { return *m_designCritic; }
    LiveDesignService &liveDesign() const { return *m_liveDesign; }
    DesignSessionRecorder &sessionRecorder() const { return *m_sessionRecorder; }
    DesignerAdapterStatusService &adapterStatus() const { return *m_adapterStatus; }
    BundledKnowledgeService &knowledge() const { return *m_knowledge; }
    KnowledgeSyncService &knowledgeSync() const { return *m_knowledgeSync; }
    AdapterInstallerService &adapterInstaller() const { return *m_adapterInstaller; }
    AdapterUpdateService &adapterUpdates() const { return *m_adapterUpdates; }
    AudioListenService &audioListen() const { return *m_audioListen; }
    CameraService &camera() const { return *m_camera; }
    CameraContextService &cameraContext() const { return *m_cameraContext; }
    GlassesContextService &glassesContext() const { return *m_glassesContext; }
    VoiceOutputService &voiceOutput() const { return *m_voiceOutput; }
    ModelCatalogService &modelCatalog() const { return *m_modelCatalog; }
    ModelInstallerService &modelInstaller() const { return *m_modelInstaller; }
    AppleIntelligenceService &appleAI() const { return *m_appleAI; }
    SpeechService &speech() const { return *m_speech; }
    VoiceModeService &voiceMode() const { return *m_voiceMode; }
    BargeInService &bargeIn() const { return *m_bargeIn; }
    HardwareProfiler &hardware() const { return *m_hardware; }
    MemoryBudgetService &memoryBudget() const { return *m_memoryBudget; }
    SubstrateProfiler &substrates() const { return *m_substrates; }
    HostRoleCoordinator &hostRole() const { return *m_hostRole; }
    ToolDispatcher &toolDispatcher() const { return *m_toolDispatcher; }
    DesignLoop &designLoop() const { return *m_designLoop; }
    OrchestrationService &orchestration() const { return *m_orchestration; }
    BlockRecommender &blockRecommender() const { return *m_blockRecommender; }
    ToolDetectorService &toolDetector() const { return *m_toolDetector; }
    SkillInductionService &skillInduction() const { return *m_skillInduction; }
    SkillInvokerService &skillInvoker() const { return *m_skillInvoker; }
    FlowTelemetryService &flowTelemetry() const { return *m_flowTelemetry; }
    AppAnnotationStore &annotationStore() const { return *m_annotationStore; }
    DazerorApplyService &dazerorApply() const { return *m_dazerorApply; }
    SourceEditorService &sourceEditor() const { return *m_sourceEditor; }
    WorkflowStateStore &workflowStore() const { return *m_workflowStore; }
    SkillWorkflowStore &skillWorkflowStore() const { return *m_skillWorkflowStore; }
    AgentBriefingService &briefing() const { return *m_briefing; }

private slots:
    void dropClosedWindow();

private:
    void exposeToQml();
    void startStartupOnce();

    Options m_options;
    // Declared in the table's order; the cluster client outlives the chat engine.
    std::unique_ptr<ClusterClient> m_cluster;
    // The process-wide store: not owned, never built twice.
    ProjectStore *m_store;
    std::unique_ptr<DesignProjectViewModel> m_project;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<DesignToolbarState> m_toolbar;
    std::unique_ptr<DazerorConversationStore> m_conversations;
    std::unique_ptr<OllamaCatalogService> m_ollamaCatalog;
    std::unique_ptr<AdapterPruneService> m_adapterPruner;
    std::unique_ptr<BrainDownloadManager> m_brainDownloads;
    std::unique_ptr<AgentGreetingService> m_agentGreeting;
    std::unique_ptr<MeetingService> m_meeting;
    std::unique_ptr<WebSearchService> m_webSearch;
    std::unique_ptr<ComputeStatusService> m_computeStatus;
    std::unique_ptr<DazerorPeerDiscovery> m_peerDiscovery;
    std::unique_ptr<iPhoneComputeService> m_iphoneCompute;
    std::unique_ptr<GlassesAudioRouter> m_glassesAudio;
    std::unique_ptr<HomePodRoutingService> m_homePod;
    std::unique_ptr<DriftBridgeService> m_driftBridge;
    std::unique_ptr<VoiceCaptureTagsService> m_voiceTags;
    std::unique_ptr<MacPermissionPrimer> m_permissionPrimer;
    std::unique_ptr<MemoryPressureGuard> m_memGuard;
    std::unique_ptr<LMStudioCatalogService> m_lmStudioCatalog;
    std::unique_ptr<ProfileStore> m_profileStore;
    std::unique_ptr<BundledLLMService> m_bundledLLM;
    std::unique_ptr<CaptureService> m_captureService;
    std::unique_ptr<LocalKnowledgeService> m_localKnowledge;
    std::unique_ptr<VoiceDaemonWatchdog> m_voiceWatchdog;
    std::unique_ptr<FleetScanService> m_fleetScan;
    std::unique_ptr<AudioListenService> m_audioListen;
    std::unique_ptr<CameraService> m_camera;
    std::unique_ptr<CameraContextService> m_cameraContext;
    std::unique_ptr<GlassesContextService> m_glassesContext;
    std::unique_ptr<VariantsService> m_variantsService;
    std::unique_ptr<DesignCritic> m_designCritic;
    std::unique_ptr<LiveDesignService> m_liveDesign;
    std::unique_ptr<VoiceOutputService> m_voiceOutput;
    std::unique_ptr<DesignSessionRecorder> m_sessionRecorder;
    std::unique_ptr<DesignerAdapterStatusService> m_adapterStatus;
    std::unique_ptr<BundledKnowledgeService> m_knowledge;
    std::unique_ptr<OrchestrationService> m_orchestration;
    std::unique_ptr<KnowledgeSyncService> m_knowledgeSync;
    std::unique_ptr<AdapterInstallerService> m_adapterInstaller;
    std::unique_ptr<AdapterUpdateService> m_adapterUpdates;
    std::unique_ptr<BlockRecommender> m_blockRecommender;
    std::unique_ptr<ToolDetectorService> m_toolDetector;
    std::unique_ptr<SkillInductionService> m_skillInduction;
    std::unique_ptr<ModelCatalogService> m_modelCatalog;
    std::unique_ptr<ModelInstallerService> m_modelInstaller;
    std::unique_ptr<AppleIntelligenceService> m_appleAI;
    std::unique_ptr<SpeechService> m_speech;
    std::unique_ptr<VoiceModeService> m_voiceMode;
    std::unique_ptr<BargeInService> m_bargeIn;
    std::unique_ptr<HardwareProfiler> m_hardware;
    std::unique_ptr<MemoryBudgetService> m_memoryBudget;
    std::unique_ptr<SubstrateProfiler> m_substrates;
    std::unique_ptr<HostRoleCoordinator> m_hostRole;
    std::unique_ptr<ToolDispatcher> m_toolDispatcher;
    std::unique_ptr<DesignLoop> m_designLoop;
    std::unique_ptr<SkillInvokerService> m_skillInvoker;
    std::unique_ptr<AppAnnotationStore> m_annotationStore;
    std::unique_ptr<DazerorApplyService> m_dazerorApply;
    std::unique_ptr<SourceEditorService> m_sourceEditor;
    std::unique_ptr<FlowTelemetryService> m_flowTelemetry;
    std::unique_ptr<WorkflowStateStore> m_workflowStore;
    std::unique_ptr<SkillWorkflowStore> m_skillWorkflowStore;
    std::unique_ptr<AgentBriefingService> m_briefing;

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Each design project's chat and newest design, kept in its folder.
    std::unique_ptr<ProjectWorkKeeper> m_workKeeper;
    QPointer<QQuickWindow> m_window;
    // Last, so it goes first: its background pieces hold the services weakly.
    std::unique_ptr<StartupSequence> m_startup;
};
