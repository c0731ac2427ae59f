#pragma once

#include "Platform/Async.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>

class AdapterInstallerService;
class AdapterPruneService;
class AdapterUpdateService;
class AdaptersPrunedObserver;
class AppleIntelligenceService;
class BargeInService;
class BlockRecommender;
class BrainDownloadManager;
class BundledKnowledgeService;
class BundledLLMService;
class CameraContextService;
class CaptureService;
class ChatViewModel;
class ClusterClient;
class DesignToolbarState;
class DazerorConversationStore;
class DesignCritic;
class DesignLoop;
class DesignProjectViewModel;
class DesignSessionRecorder;
class DriftBridgeService;
class FallbackWarmUp;
class FlowTelemetryService;
class GlassesAudioRouter;
class GlassesContextService;
class HardwareProfiler;
class HomePodRoutingService;
class HostRoleCoordinator;
class KnowledgeSyncService;
class LMStudioCatalogService;
class LocalKnowledgeService;
class LiveDesignService;
class MacPermissionPrimer;
class MeetingService;
class MemoryBudgetService;
class MemoryPressureGuard;
class ModelCatalogService;
class OllamaCatalogService;
class OllamaRefreshLoop;
class OrchestrationService;
class ProfileStore;
class SkillInvokerService;
class SpeechService;
class SubstrateProfiler;
class ToolDispatcher;
class VariantsService;
class VoiceDaemonWatchdog;
class VoiceModeService;
class VoiceOutputService;
class WebSearchService;

// The one place that links the studio's services to one another once they
// exist, in a fixed order, and starts the work that goes on afterwards. It
// runs on the main thread; its awaited steps leave the thread free, so the
// window and an early chat turn go on meanwhile. The services are held
// weakly: a step whose service is gone does nothing, and a step that did its
// work adds its number to the trace. The links it makes and the background
// pieces it starts live on after it ends (the pieces as its children).
class StartupSequence : public QObject
{
    Q_OBJECT
public:
    // The services present in this build of the studio, by their slot names.
    struct Services
    {
        QPointer<ClusterClient> cluster;
        QPointer<ChatViewModel> chat;
        QPointer<DazerorConversationStore> conversations;
        QPointer<OllamaCatalogService> ollamaCatalog;
        QPointer<BrainDownloadManager> brainDownloads;
        QPointer<MeetingService> meeting;
        QPointer<DriftBridgeService> driftBridge;
        QPointer<LMStudioCatalogService> lmStudioCatalog;
        QPointer<ProfileStore> profileStore;
        QPointer<BundledLLMService> bundledLLM;
        QPointer<ModelCatalogService> modelCatalog;
        QPointer<AppleIntelligenceService> appleAI;
        QPointer<DesignProjectViewModel> project;
        QPointer<DesignSessionRecorder> sessionRecorder;
        QPointer<MemoryPressureGuard> memGuard;
        QPointer<HardwareProfiler> hardware;
        QPointer<MemoryBudgetService> memoryBudget;
        QPointer<VoiceOutputService> voiceOutput;
        QPointer<OrchestrationService> orchestration;
        QPointer<VariantsService> variantsService;
        QPointer<CaptureService> captureService;
        QPointer<SkillInvokerService> skillInvoker;
        QPointer<ToolDispatcher> toolDispatcher;
        QPointer<BundledKnowledgeService> knowledge;
        QPointer<KnowledgeSyncService> knowledgeSync;
        QPointer<LocalKnowledgeService> localKnowledge;
        QPointer<WebSearchService> webSearch;
        QPointer<FlowTelemetryService> flowTelemetry;
        QPointer<CameraContextService> cameraContext;
        QPointer<GlassesContextService> glassesContext;
        QPointer<DesignCritic> designCritic;
        QPointer<DesignLoop> designLoop;
        QPointer<LiveDesignService> liveDesign;
        QPointer<DesignToolbarState> toolbar;
        QPointer<BlockRecommender> blockRecommender;
        QPointer<MacPermissionPrimer> permissionPrimer;
        QPointer<AdapterInstallerService> adapterInstaller;
        QPointer<AdapterUpdateService> adapterUpdates;
        QPointer<AdapterPruneService> adapterPruner;
        QPointer<VoiceDaemonWatchdog> voiceWatchdog;
        QPointer<GlassesAudioRouter> glassesAudio;
        QPointer<HomePodRoutingService> homePod;
        QPointer<SpeechService> speech;
        QPointer<VoiceModeService> voiceMode;
        QPointer<BargeInService> bargeIn;
        QPointer<SubstrateProfiler> substrates;
        QPointer<HostRoleCoordinator> hostRole;
    };

    // The background periods; tests shorten them.
    struct Periods
    {
        std::chrono::milliseconds ollamaRefresh;
        std::chrono::milliseconds fallbackWarmUp;
    };
    static Periods defaultPeriods();

    explicit StartupSequence(Services services, QObject *parent = nullptr);
    ~StartupSequence() override;

    void setPeriods(Periods periods) { m_periods = periods; }

    // Starts the run; a second call does nothing. Returns at the first awaited step.
    void start();
    // The whole run, for callers that await it; also only once.
    QCoro::Task<> run();

    bool hasStarted() const { return m_started; }
    bool hasFinished() const { return m_finished; }
    // The numbers of the steps that did their work, in order.
    const QList<int> &trace() const { return m_trace; }

    OllamaRefreshLoop *ollamaRefreshLoop() const;
    AdaptersPrunedObserver *adaptersPrunedObserver() const;
    FallbackWarmUp *fallbackWarmUp() const;

signals:
    void stepDone(int step);
    void finished();

private:
    QCoro::Task<> runSteps();
    void done(int step);
    void prepare();
    QCoro::Task<> probePersonalVoice();
    void linkCatalogs();
    void startAudioDevices();
    void startMemoryGuard();
    void linkChat();
    void linkPromptContexts();
    void linkVoiceMode();
    void linkDesignServices();
    void linkDesignSessions();
    void startKnowledgeSync();
    void attachAdapterInstaller();
    void startAdapterUpdates();
    void primeBlockRecommender();
    void registerLaneAdapters();
    void applySortMode();
    QCoro::Task<> refreshCatalogs();
    QCoro::Task<> linkAfterRefresh();
    QCoro::Task<> pruneAdapters();
    void startBackground();
    QCoro::Task<> probeHardware();
    void linkPlacement();
    void linkTools();
    // The last links: the chat engine's web search, the revision loop and the skill runs.
    void linkLast();

    Services m_services;
    Periods m_periods;
    bool m_started = false;
    bool m_finished = false;
    QList<int> m_trace;
    CancelToken m_stop;
    QPointer<AdaptersPrunedObserver> m_prunedObserver;
    QPointer<OllamaRefreshLoop> m_refreshLoop;
    QPointer<FallbackWarmUp> m_warmUp;
};
