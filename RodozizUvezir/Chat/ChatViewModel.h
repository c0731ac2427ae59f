#pragma once

#include "Capture/CameraContextService.h"
#include "Capture/CaptureService.h"
#include "Capture/FlowTelemetryService.h"
#include "Capture/GlassesContextService.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "Core/ChatColors.h"
#include "Chat/ChatMessageListModel.h"
#include "Chat/ChatMode.h"
#include "Chat/ChatRecords.h"
#include "Chat/SkillWorkflowChain.h"
#include "Chat/ModelCallError.h"
#include "Chat/QualityLoop.h"
#include "Core/DazerorConversationStore.h"
#include "Core/ProfileStore.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/MemoryBudgetService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/iPhoneComputeService.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/WebSearchService.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Lanes/MultiModelRouter.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/ModelCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Async.h"
#include "Skills/SkillInvokerService.h"
#include "Souls/SoulLoader.h"
#include "Skills/ToolDispatcher.h"
#include "VoiceInput/VoiceModeService.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTimer;

// The chat engine: the conversation, the turn in flight, the user's choices
// (target agent, hand-picked models, mode, switches), the stage roster, and
// non-owning links to the services a turn consults. One per process, made by
// the application object with the shared cluster client; main thread only.
//
// Its work is split by aspect over ChatViewModel<Aspect>.cpp files. Every
// link may be absent or go away at any time: each use checks it first, and a
// step whose partner is missing skips itself.
class ChatViewModel : public QObject, public SkillChainRunner
{
    Q_OBJECT
    Q_INTERFACES(SkillChainRunner)
    Q_PROPERTY(ChatMessageListModel *messages READ messagesModel NOTIFY messagesChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    // A reply's skills are running: the stop control ends them too.
    Q_PROPERTY(bool isRunningSkill READ isRunningSkill NOTIFY isRunningSkillChanged)
    // The optional texts and numbers read as null when absent.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(QVariant lastDispatchHost READ lastDispatchHostValue NOTIFY lastDispatchHostChanged)
    Q_PROPERTY(QVariant lastDispatchEngine READ lastDispatchEngineValue NOTIFY lastDispatchEngineChanged)
    Q_PROPERTY(QVariant lastTurnDurationMs READ lastTurnDurationMsValue NOTIFY lastTurnDurationMsChanged)
    Q_PROPERTY(QString targetAgent READ targetAgent WRITE setTargetAgent NOTIFY targetAgentChanged)
    // Maps with "id" and "role".
    Q_PROPERTY(QVariantList stageRoster READ stageRosterValue NOTIFY stageRosterChanged)
    // In the order picked; no id twice.
    Q_PROPERTY(QStringList selectedLLMIDs READ selectedLLMIDs WRITE setSelectedLLMIDs NOTIFY selectedLLMIDsChanged)
    Q_PROPERTY(QVariant multiModelStatus READ multiModelStatusValue NOTIFY multiModelStatusChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QVariant effectiveLLMName READ effectiveLLMNameValue NOTIFY effectiveLLMNameChanged)
    Q_PROPERTY(QVariant effectiveLLMReason READ effectiveLLMReasonValue NOTIFY effectiveLLMReasonChanged)
    Q_PROPERTY(bool pinManualOnly READ pinManualOnly WRITE setPinManualOnly NOTIFY pinManualOnlyChanged)
    Q_PROPERTY(bool autoCriticEnabled READ autoCriticEnabled WRITE setAutoCriticEnabled NOTIFY autoCriticEnabledChanged)
    // "plan" or "design"; other texts are ignored.
    Q_PROPERTY(QString mode READ modeText WRITE setModeText NOTIFY modeChanged)

    // Derived from the selection.
    Q_PROPERTY(QVariant selectedLLMID READ selectedLLMIDValue WRITE setSelectedLLMIDValue NOTIFY selectedLLMIDsChanged)
    Q_PROPERTY(bool isMultiSelect READ isMultiSelect NOTIFY selectedLLMIDsChanged)
    // The newest design artifact of the conversation, taken only from agents'
    // replies and design entries; null when none.
    Q_PROPERTY(QVariant latestArtifactHTML READ latestArtifactHTMLValue NOTIFY latestArtifactHTMLChanged)

public:
    using Message = ChatMessage;
    using QualityLoopBadge = ::QualityLoopBadge;
    using SkillArtifact = ::SkillArtifact;
    using StagePlayer = ::StagePlayer;
    using WorkflowStepResult = ::WorkflowStepResult;
    using Clock = std::function<QDateTime()>;

    struct LatencyOptions
    {
        int ctx = 0;
        int predict = 0;
        friend bool operator==(const LatencyOptions &, const LatencyOptions &) = default;
    };
    struct CaptureSource
    {
        QString source;
        double weight = 0;
        friend bool operator==(const CaptureSource &, const CaptureSource &) = default;
    };

    static inline const QString defaultTargetAgent = QStringLiteral("designer");
    static constexpr std::chrono::milliseconds defaultStageClearDelay{8000};
    static constexpr std::chrono::milliseconds defaultElapsedTick{1000};
    static constexpr LatencyOptions voiceLatency{8192, 768};

    // Keeps `cluster` (owned by the application, outlives the engine). Starts
    // no task, timer or subscription.
    explicit ChatViewModel(ClusterClient &cluster, QObject *parent = nullptr);
    // Cancels the running turn.
    ~ChatViewModel() override;

    // ---- Published state ---------------------------------------------------
    ChatMessageListModel *messagesModel() { return &m_messages; }
    const QList<Message> &messages() const { return m_messages.messages(); }
    bool isSending() const { return m_isSending; }
    bool isRunningSkill() const { return m_skillPasses > 0; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QString> &lastDispatchHost() const { return m_lastDispatchHost; }
    const std::optional<QString> &lastDispatchEngine() const { return m_lastDispatchEngine; }
    const std::optional<qint64> &lastTurnDurationMs() const { return m_lastTurnDurationMs; }
    const QString &targetAgent() const { return m_targetAgent; }
    void setTargetAgent(const QString &agentID);
    const QList<StagePlayer> &stageRoster() const { return m_stageRoster; }
    const QStringList &selectedLLMIDs() const { return m_selectedLLMIDs; }
    // Duplicates keep their first place.
    void setSelectedLLMIDs(const QStringList &ids);
    const std::optional<QString> &multiModelStatus() const { return m_multiModelStatus; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    const std::optional<QString> &effectiveLLMName() const { return m_effectiveLLMName; }
    const std::optional<QString> &effectiveLLMReason() const { return m_effectiveLLMReason; }
    bool pinManualOnly() const { return m_pinManualOnly; }
    void setPinManualOnly(bool on);
    bool autoCriticEnabled() const { return m_autoCriticEnabled; }
    void setAutoCriticEnabled(bool on);
    ChatMode mode() const { return m_mode; }
    void setMode(ChatMode mode);
    const std::optional<QString> &latestArtifactHTML() const { return m_latestArtifactHTML; }

    // ---- Messages ----------------------------------------------------------
    // A new entry with a fresh id, stamped by the engine's clock.
    Message makeMessage(const QString &author, const QColor &accent, const QString &body,
                        bool isError = false) const;
    // Adds one row; writes nothing to the log (the turn's own append does).
    void appendMessage(const Message &message);
    // Puts a follow-up copy in the place of the message with its id; false
    // when the conversation no longer holds it.
    bool replaceMessage(const Message &message);
    std::optional<Message> message(const QUuid &id) const;
    // Another conversation in place of this one (a design project's own,
    // opened again); nothing is logged, spoken or asked of a model.
    void replaceConversation(QList<Message> messages);

    // ---- Designer artifacts ------------------------------------------------
    // A prompt to the designer, in design mode and outside a voice
    // conversation, that asks for a design (or refines the current one).
    bool shouldForceDesignerArtifact(const QString &prompt) const;
    // The reply, followed by the substitute page when a design was due and none came.
    QString enforceDesignerArtifactIfNeeded(const QString &reply, const QString &userPrompt) const;
    // Merges the snippet into the current design and posts the result as a
    // "Design Plane" message; nothing is logged or sent to a model.
    Q_INVOKABLE void insertBlockSnippet(const QString &snippet, const QString &sourceLabel);
    static QString designArtifactTitle(const QString &prompt);
    static QString fallbackDesignerHTML(const QString &prompt, const QString &modelNotes);
    static QString spliceHTMLArtifact(const QString &text, const QString &newHTML);

    // ---- Send pipeline -----------------------------------------------------
    // The one entry of a chat turn (typed, spoken or composed text). Blank
    // text, and any text while a turn runs, is dropped without a trace.
    Q_INVOKABLE void send(const QString &text);
    // The same, resuming once the turn has ended: its reply or error is in
    // the conversation and the busy state is clear. At once when dropped.
    QCoro::Task<> sendAndWait(QString text);
    // The stop control: ends the running turn without its reply and posts a
    // notice, also when nothing runs. It ends a reply's running skills too;
    // when only those run, their own "stopped" lines are the notice.
    Q_INVOKABLE void cancelRequest();

    // ---- Reply completion --------------------------------------------------
    // Appends, logs, voice-tags and may speak the message; an agent's reply is
    // then scanned for tool calls and tested for a capability gap.
    void appendAndPersist(const Message &message);
    bool shouldAutoSpeak(const Message &message) const;
    // An agent's message (greeting, meeting turn) by its display title.
    Q_INVOKABLE void appendAgentGreeting(const QString &text, const QString &agentID, const QColor &accent);
    // The conversation id of captured turns and gaps: the session file's base
    // name, or "no-session" without a log.
    QString captureConversationID() const;

    // ---- Tool calls in replies ---------------------------------------------
    // Each {"tool": ...} object of the text, brace to matching brace, in order.
    static QStringList extractToolCallObjects(const QString &text);
    // Runs the text's tool calls; searches and the results message land later.
    void dispatchToolCalls(const QString &text);
    void handlePaletteInsertTool(const QJsonObject &args);
    // Posts a "Tool" message once control returns to the event loop.
    void appendToolResultMessage(const QString &text);
    // The chat pane's iterate action, with the design already fenced.
    Q_INVOKABLE void appendIteratedDesign(const QString &text);

    // ---- Follow-up passes --------------------------------------------------
    // Each decides at once whether it applies, then works on its own and, when
    // it lands, changes only its own fields of the reply found again by id.
    void runQualityLoopIfApplicable(const Message &originalMessage, const QString &userPrompt,
                                    const QString &replyBody);
    void runSkillInvokerIfApplicable(const Message &originalMessage, const QString &userPrompt,
                                     const QString &replyBody);
    void runImageGenIfApplicable(const Message &originalMessage, const QString &userPrompt,
                                 const QString &replyBody);
    // The topic of a slide-deck request, or nothing.
    static std::optional<QString> detectDeckIntent(const QString &prompt);

    // ---- Multi-model send --------------------------------------------------
    // The turn for two or more hand-picked models: every lane at once, merged
    // by one of them into one reply. The send pipeline owns the turn (its
    // sending state and status line); `cancel` stops every lane and the merge.
    QCoro::Task<> performMultiModelSend(QString prompt, CancelToken cancel = {});
    // "<n> lanes · <name> <s>s · …", in the lanes' order; a name is read up to its tag.
    static QString multiModelBreakdown(const QList<MultiModelRouter::LaneResult> &results);

    // ---- Skill workflow chains ---------------------------------------------
    using WorkflowStep = SkillWorkflowChain::Step;
    // One result per step, in step order, all from one Ollama model chosen at
    // the start; a step no model answers gets its composed text. Stands apart
    // from the conversation (no message, log line, capture or busy state) and
    // never fails. A cancelled `cancel` gives the remaining steps their texts at once.
    QCoro::Task<QList<WorkflowStepResult>>
    runWorkflowChain(QString goal, QList<WorkflowStep> steps, CancelToken cancel = {},
                     std::chrono::milliseconds requestDeadline = SkillWorkflowChain::requestDeadline);
    // The builder's way in: the chain with no cancel and the standard deadline.
    QCoro::Task<QList<WorkflowStepResult>> runSkillChain(QString goal, QList<WorkflowStep> steps) override;

    // ---- Model selection ---------------------------------------------------
    // The first id picked; nothing when none is.
    std::optional<QString> selectedLLMID() const;
    // An id replaces the whole selection; nothing empties it. One change each.
    void setSelectedLLMID(const std::optional<QString> &id);
    Q_INVOKABLE void toggleLLM(const QString &modelID);
    bool isMultiSelect() const { return m_selectedLLMIDs.size() > 1; }

    // ---- Voice and capture -------------------------------------------------
    // A linked voice loop in any state but idle and ended.
    Q_INVOKABLE bool isVoiceModeActive() const;
    std::optional<LatencyOptions> voiceLatencyOpts() const;
    std::optional<bool> voiceThink() const;
    // The source tag and weight of a captured turn, from voice and glasses.
    CaptureSource captureSourceWeight() const;

    // ---- Model road: lane choice, prompt framing, dispatch ------------------
    // Named waits, shortened by tests.
    struct DispatchTimings
    {
        std::chrono::milliseconds requestDeadline{120'000}; // one Ollama generate request
        std::chrono::milliseconds quickStatusClear{2000};   // "Done…" of a first or direct host
        std::chrono::milliseconds fallbackStatusClear{3000}; // "Done…" of the phone, other host, known-good model
    };
    void setDispatchTimings(const DispatchTimings &timings) { m_dispatchTimings = timings; }
    const DispatchTimings &dispatchTimings() const { return m_dispatchTimings; }

    // The model for a turn the routing daemon did not answer, and why:
    // "manual", "quality", "specialist" or "auto". Synchronous, no network.
    struct LaneChoice
    {
        std::optional<LLM> model;
        QString reason; // empty without a model
        // The hand-picked model that lacks its key, for the no-lane reply.
        std::optional<LLM> blockedManual;
        // Local only was on: no automatic pick left this machine or the LAN.
        bool localOnly = false;
    };
    // Reads the keyed lanes' availability as the cluster last learnt it.
    LaneChoice chooseLane(const QString &prompt) const;
    // The turn's choice: first lets the cluster ask the keyring about keys it
    // does not know (within its wait), then chooseLane.
    QCoro::Task<LaneChoice> chooseLaneForTurn(QString prompt);
    static bool isTaskPrompt(const QString &prompt);
    static std::optional<LLM> firstAvailableFrontierOrFreeLane(const QList<LLM> &llms);
    static std::optional<LLM> fastestCheapestLane(const QList<LLM> &llms, const QString &targetAgent);
    static std::optional<LLM> autoRouteLane(const QList<LLM> &llms);
    static std::optional<LLM> fastLocalOnHost(LLMHost host, const QList<LLM> &llms);
    static std::optional<LLM> bestLocalOnHost(LLMHost host, const QList<LLM> &llms);

    // One model's reply to the user's text (never the framed prompt): LM
    // Studio, one request to `overrideHost`'s Ollama, or the fallback chain
    // from the model's home. Records an in-flight flow. `cancel` stops it.
    QCoro::Task<ModelCallResult> dispatchSingleModel(LLM llm, QString prompt,
                                                     std::optional<LLMHost> overrideHost = std::nullopt,
                                                     CancelToken cancel = {});
    // The Ollama road from `primaryURL` with memory pre-flight, phone, other
    // host and known-good model; `prompt` is only measured, never sent.
    QCoro::Task<ModelCallResult> dispatchOllamaWithFallback(QUrl primaryURL, QString model, QString framedPrompt,
                                                            LLMHost llmHost, QString prompt, CancelToken cancel = {});
    // One generate request with this engine's options; publishes nothing.
    QCoro::Task<ModelCallResult> ollamaGenerate(QUrl baseURL, QString model, QString framedPrompt,
                                                CancelToken cancel = {});
    // Its body: options by host, voice overrides while voice mode is active.
    ClusterClient::OllamaTextRequest ollamaRequest(const QUrl &baseURL, const QString &model,
                                                   const QString &framedPrompt) const;

    QString framedPromptForLLM(const QString &prompt, const QString &ragContext) const;
    QString ragContextIfApplicable(const QString &prompt) const;
    QString conversationHistoryTail(int charBudget) const;
    QString designerComponentBriefing(const QString &prompt) const;
    bool requiresTensorSplit(const LLM &llm, LLMHost host) const;

    // The system line of a failed model call: for a server's error status,
    // what failed and what to do; else "transport error: …", or a Local only
    // refusal as it stands.
    static QString failureLine(const ModelCallError &error);
    static QString hostTag(const QUrl &url);
    static QString prettyHost(const QString &tag);
    static QString errorSummary(const ModelCallError &error);
    // Ollama names that found no server this run; only grows until cleared.
    static const QSet<QString> &quarantinedModels();
    static void quarantine(const QString &model);
    static void clearQuarantine();
    static std::optional<LLM> knownGoodMacFallback(const QList<LLM> &llms);

    // ---- Stage, agents, timers ---------------------------------------------
    // The answering agent speaks; "overlord" and "codex" tiers consult, once
    // each. The roster empties after the stage delay unless called again.
    void updateStage(const QString &primary, const std::optional<QStringList> &tierPath);
    // Cast title, soul display name, built-in title, else the id capitalised.
    QString agentDisplayName(const QString &agentID) const;
    // Cast colour, built-in accent, else gray.
    QColor agentAccent(const QString &agentID) const;
    // A built-in agent or one of the cluster's cast; ids are exact.
    bool isKnownAgent(const QString &agentID) const;
    // The turn's clock: counts whole seconds from 0 until stopped, which
    // sets it back to 0.
    void startElapsedTimer();
    void stopElapsedTimer();

    // The souls the display names come from; the shared loader when none is set.
    void setSoulLoader(SoulLoader *loader) { m_soulLoader = loader; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }
    void setStageClearDelay(std::chrono::milliseconds delay) { m_stageClearDelay = delay; }
    void setElapsedTick(std::chrono::milliseconds tick) { m_elapsedTick = tick; }

    // ---- Links -------------------------------------------------------------
    ClusterClient &cluster() const { return m_cluster; }
    // The first attach of a store writes the conversation held so far; a later
    // attach of the same store only keeps the link.
    void attachConversationStore(DazerorConversationStore *store);
    void attachGlassesAudio(GlassesAudioRouter *router);
    void attachMemoryGuard(MemoryPressureGuard *guard, iPhoneComputeService *iphoneCompute);
    void attachOllamaCatalog(OllamaCatalogService *catalog);
    void attachLMStudioCatalog(LMStudioCatalogService *catalog);
    void attachBundledLLM(BundledLLMService *bundledLLM);
    void attachKnowledgeService(BundledKnowledgeService *knowledge);
    void attachModelCatalog(ModelCatalogService *catalog);
    void attachMemoryServices(HardwareProfiler *profiler, MemoryBudgetService *budget);
    void attachFlowTelemetry(FlowTelemetryService *telemetry);
    void attachCaptureService(CaptureService *capture);
    void attachGlassesContext(GlassesContextService *context);
    void attachCameraContext(CameraContextService *context);
    void attachVoiceOutput(VoiceOutputService *voiceOutput, ProfileStore *profileStore);
    void attachVoiceMode(VoiceModeService *voiceMode);
    void attachToolDispatcher(ToolDispatcher *dispatcher);
    void attachWebSearch(WebSearchService *webSearch);
    void attachDesignLoop(QualityLoop *loop);
    void attachSkillInvoker(SkillInvokerService *invoker);
    // The one link set by plain assignment.
    void setVoiceCaptureTags(VoiceCaptureTagsService *tags) { m_voiceCaptureTags = tags; }

    DazerorConversationStore *conversationStore() const { return m_conversationStore; }
    GlassesAudioRouter *glassesAudio() const { return m_glassesAudio; }
    MemoryPressureGuard *memGuard() const { return m_memGuard; }
    iPhoneComputeService *iphoneCompute() const { return m_iphoneCompute; }
    OllamaCatalogService *ollamaCatalog() const { return m_ollamaCatalog; }
    LMStudioCatalogService *lmStudioCatalog() const { return m_lmStudioCatalog; }
    BundledLLMService *bundledLLM() const { return m_bundledLLM; }
    BundledKnowledgeService *knowledgeService() const { return m_knowledgeService; }
    ModelCatalogService *modelCatalog() const { return m_modelCatalog; }
    HardwareProfiler *hardwareProfiler() const { return m_hardwareProfiler; }
    MemoryBudgetService *memoryBudget() const { return m_memoryBudget; }
    FlowTelemetryService *flowTelemetry() const { return m_flowTelemetry; }
    CaptureService *captureService() const { return m_captureService; }
    GlassesContextService *glassesContext() const { return m_glassesContext; }
    CameraContextService *cameraContext() const { return m_cameraContext; }
    VoiceOutputService *voiceOutput() const { return m_voiceOutput; }
    ProfileStore *profileStore() const { return m_profileStore; }
    VoiceModeService *voiceMode() const { return m_voiceMode; }
    VoiceCaptureTagsService *voiceCaptureTags() const { return m_voiceCaptureTags; }
    ToolDispatcher *toolDispatcher() const { return m_toolDispatcher; }
    WebSearchService *webSearch() const { return m_webSearch; }
    QualityLoop *designLoop() const { return m_designLoop; }
    SkillInvokerService *skillInvoker() const { return m_skillInvoker; }

signals:
    void messagesChanged();
    void isSendingChanged();
    void isRunningSkillChanged();
    void lastErrorChanged();
    void lastDispatchHostChanged();
    void lastDispatchEngineChanged();
    void lastTurnDurationMsChanged();
    void targetAgentChanged();
    void stageRosterChanged();
    void selectedLLMIDsChanged();
    void multiModelStatusChanged();
    void elapsedSecondsChanged();
    void effectiveLLMNameChanged();
    void effectiveLLMReasonChanged();
    void pinManualOnlyChanged();
    void autoCriticEnabledChanged();
    void modeChanged();
    void latestArtifactHTMLChanged();

private:
    // Turn state, written by the turn's own aspects. Each publishes only a change.
    void setIsSending(bool sending);
    void setLastError(const std::optional<QString> &error);
    void setLastDispatchHost(const std::optional<QString> &host);
    void setLastDispatchEngine(const std::optional<QString> &engine);
    void setLastTurnDurationMs(const std::optional<qint64> &milliseconds);
    void setStageRoster(const QList<StagePlayer> &roster);
    void setMultiModelStatus(const std::optional<QString> &status);
    void setElapsedSeconds(int seconds);
    void setEffectiveLLMName(const std::optional<QString> &name);
    void setEffectiveLLMReason(const std::optional<QString> &reason);
    void clearStage();
    void messagesDidChange();
    const SoulLoader &soulLoader() const;
    bool hasBeenGivenBacklog(DazerorConversationStore *store);
    void refreshLatestArtifactHTML();
    // One turn of send(); every failure ends as a message. Its steps live in
    // SendTurn beside it.
    QCoro::Task<> performSend(QString prompt, CancelToken cancel);
    friend class SendTurn;
    // Tests publish turn state through it without running a turn.
    friend class ChatEngineTestSeam;

    // The follow-up passes' tasks; each holds the engine weakly.
    QCoro::Task<> qualityLoopPass(QUuid replyID, QString brief, QString html, QString replyBody);
    QCoro::Task<> skillPass(QUuid replyID, QList<SkillInvokerService::SkillBlock> blocks, QString castAgent);
    void appendSkillFailure(const QString &reason);
    // Ends the skills that replies started, each saying so in the conversation.
    void stopSkills();
    QCoro::Task<> imagePass(QUuid replyID, QString imagePrompt);

    // The multi-model send's steps.
    QList<MultiModelRouter::ModelAssignment>
    assignmentsAfterMemoryFit(const QList<MultiModelRouter::ModelAssignment> &assignments, const QList<LLM> &models);
    void appendMergedReply(const QString &prompt, const QString &finalText,
                           const QList<MultiModelRouter::LaneResult> &results, const LLM &merger);
    QCoro::Task<> multiModelSingleReply(LLM model, QString prompt, CancelToken cancel);

    QVariant lastErrorValue() const;
    QVariant lastDispatchHostValue() const;
    QVariant lastDispatchEngineValue() const;
    QVariant lastTurnDurationMsValue() const;
    QVariantList stageRosterValue() const;
    QVariant multiModelStatusValue() const;
    QVariant effectiveLLMNameValue() const;
    QVariant effectiveLLMReasonValue() const;
    QString modeText() const { return ChatModes::rawValue(m_mode); }
    void setModeText(const QString &raw);
    QVariant selectedLLMIDValue() const;
    void setSelectedLLMIDValue(const QVariant &id);
    QVariant latestArtifactHTMLValue() const;

    // Published state, in the order the screens list it.
    ChatMessageListModel m_messages;
    bool m_isSending = false;
    // Skill passes under way, and how many times the stop control ended them.
    int m_skillPasses = 0;
    int m_skillStops = 0;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastDispatchHost;
    std::optional<QString> m_lastDispatchEngine;
    std::optional<qint64> m_lastTurnDurationMs;
    QString m_targetAgent = defaultTargetAgent;
    QList<StagePlayer> m_stageRoster;
    QTimer *m_stageClearTimer = nullptr; // made on the first updateStage
    QStringList m_selectedLLMIDs;
    std::optional<QString> m_multiModelStatus;
    int m_elapsedSeconds = 0;
    std::optional<QString> m_effectiveLLMName;
    std::optional<QString> m_effectiveLLMReason;
    bool m_pinManualOnly = false;
    bool m_autoCriticEnabled = true;
    ChatMode m_mode = ChatMode::design;
    QTimer *m_elapsedTimer = nullptr; // present only while a turn counts
    std::optional<QString> m_latestArtifactHTML;

    ClusterClient &m_cluster;
    QPointer<DazerorConversationStore> m_conversationStore;
    QList<QPointer<DazerorConversationStore>> m_storesGivenBacklog;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QPointer<LMStudioCatalogService> m_lmStudioCatalog;
    QPointer<BundledLLMService> m_bundledLLM;
    QPointer<CaptureService> m_captureService;
    QPointer<GlassesContextService> m_glassesContext;
    QPointer<CameraContextService> m_cameraContext;
    QPointer<GlassesAudioRouter> m_glassesAudio;
    QPointer<MemoryPressureGuard> m_memGuard;
    QPointer<iPhoneComputeService> m_iphoneCompute;
    QPointer<VoiceOutputService> m_voiceOutput;
    QPointer<ProfileStore> m_profileStore;
    QPointer<VoiceModeService> m_voiceMode;
    QPointer<VoiceCaptureTagsService> m_voiceCaptureTags;
    QPointer<BundledKnowledgeService> m_knowledgeService;
    QPointer<ModelCatalogService> m_modelCatalog;
    QPointer<HardwareProfiler> m_hardwareProfiler;
    QPointer<MemoryBudgetService> m_memoryBudget;
    QPointer<FlowTelemetryService> m_flowTelemetry;
    QPointer<QualityLoop> m_designLoop;
    QPointer<SkillInvokerService> m_skillInvoker;
    // The running turn's cancel handle; cancelled when the engine goes.
    std::optional<CancelToken> m_sendTask;
    QPointer<ToolDispatcher> m_toolDispatcher;
    QPointer<WebSearchService> m_webSearch;

    friend class OllamaFallbackChain;
    // The road choice of dispatchSingleModel, without telemetry.
    QCoro::Task<ModelCallResult> dispatchSingleModelCore(LLM llm, QString prompt, std::optional<LLMHost> overrideHost,
                                                         CancelToken cancel);
    // Voice mode active, or its continuous mode on: the spoken texts apply.
    bool isVoiceStyle() const;
    // Clears a "Done…" status after `delay` unless another text replaced it.
    void scheduleDoneStatusClear(std::chrono::milliseconds delay);
    DispatchTimings m_dispatchTimings;

    QPointer<SoulLoader> m_soulLoader;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    std::chrono::milliseconds m_stageClearDelay = defaultStageClearDelay;
    std::chrono::milliseconds m_elapsedTick = defaultElapsedTick;
};
