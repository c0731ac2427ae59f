// The chat's state: its published properties, the message list and the services it is attached to.

#include "ChatViewModel.h"

#include "HTMLCodeExtractor.h"
#include "Platform/PropertyValue.h"

#include <QTimer>

namespace {

// An absent text becomes an invalid QVariant. A present but empty string stays a valid empty
// string, so the screens can tell "none" from "blank".
QVariant optionalValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// Every QPointer link starts null until its attach call, and the timers are made later, on demand.
ChatViewModel::ChatViewModel(ClusterClient &cluster, QObject *parent) : QObject(parent), m_cluster(cluster) {}

ChatViewModel::~ChatViewModel()
{
    // The optional is empty when no turn has started. Otherwise the running turn's token is
    // signalled before the engine's members are destroyed.
    if (m_sendTask)
        m_sendTask->cancel();
}

// ---- Published state --------------------------------------------------------

void ChatViewModel::setTargetAgent(const QString &agentID)
{
    // assignIfChanged reports a write only for a new value, so setting the same agent twice emits
    // once.
    if (assignIfChanged(m_targetAgent, agentID))
        emit targetAgentChanged();
}

void ChatViewModel::setSelectedLLMIDs(const QStringList &ids)
{
    // Duplicates are dropped before comparing, so ["a","b","a"] is stored as ["a","b"], and
    // nothing is emitted if that is already the selection.
    QStringList unique = ids;
    unique.removeDuplicates();
    if (assignIfChanged(m_selectedLLMIDs, unique))
        emit selectedLLMIDsChanged();
}

void ChatViewModel::setPinManualOnly(bool on)
{
    if (assignIfChanged(m_pinManualOnly, on))
        emit pinManualOnlyChanged();
}

void ChatViewModel::setAutoCriticEnabled(bool on)
{
    if (assignIfChanged(m_autoCriticEnabled, on))
        emit autoCriticEnabledChanged();
}

void ChatViewModel::setMode(ChatMode mode)
{
    if (assignIfChanged(m_mode, mode))
        emit modeChanged();
}

void ChatViewModel::setModeText(const QString &raw)
{
    // A text that names no mode gives nullopt and leaves the mode and its signal untouched.
    if (const std::optional<ChatMode> mode = ChatModes::fromRawValue(raw))
        setMode(*mode);
}

void ChatViewModel::setIsSending(bool sending)
{
    if (assignIfChanged(m_isSending, sending))
        emit isSendingChanged();
}

void ChatViewModel::setLastError(const std::optional<QString> &error)
{
    if (assignIfChanged(m_lastError, error))
        emit lastErrorChanged();
}

void ChatViewModel::setLastDispatchHost(const std::optional<QString> &host)
{
    if (assignIfChanged(m_lastDispatchHost, host))
        emit lastDispatchHostChanged();
}

void ChatViewModel::setLastDispatchEngine(const std::optional<QString> &engine)
{
    if (assignIfChanged(m_lastDispatchEngine, engine))
        emit lastDispatchEngineChanged();
}

void ChatViewModel::setLastTurnDurationMs(const std::optional<qint64> &milliseconds)
{
    if (assignIfChanged(m_lastTurnDurationMs, milliseconds))
        emit lastTurnDurationMsChanged();
}

void ChatViewModel::setStageRoster(const QList<StagePlayer> &roster)
{
    if (assignIfChanged(m_stageRoster, roster))
        emit stageRosterChanged();
}

void ChatViewModel::setMultiModelStatus(const std::optional<QString> &status)
{
    if (assignIfChanged(m_multiModelStatus, status))
        emit multiModelStatusChanged();
}

void ChatViewModel::setElapsedSeconds(int seconds)
{
    if (assignIfChanged(m_elapsedSeconds, seconds))
        emit elapsedSecondsChanged();
}

void ChatViewModel::setEffectiveLLMName(const std::optional<QString> &name)
{
    if (assignIfChanged(m_effectiveLLMName, name))
        emit effectiveLLMNameChanged();
}

void ChatViewModel::setEffectiveLLMReason(const std::optional<QString> &reason)
{
    if (assignIfChanged(m_effectiveLLMReason, reason))
        emit effectiveLLMReasonChanged();
}

QVariant ChatViewModel::lastErrorValue() const { return optionalValue(m_lastError); }
QVariant ChatViewModel::lastDispatchHostValue() const { return optionalValue(m_lastDispatchHost); }
QVariant ChatViewModel::lastDispatchEngineValue() const { return optionalValue(m_lastDispatchEngine); }
QVariant ChatViewModel::multiModelStatusValue() const { return optionalValue(m_multiModelStatus); }
QVariant ChatViewModel::effectiveLLMNameValue() const { return optionalValue(m_effectiveLLMName); }
QVariant ChatViewModel::effectiveLLMReasonValue() const { return optionalValue(m_effectiveLLMReason); }
QVariant ChatViewModel::latestArtifactHTMLValue() const { return optionalValue(m_latestArtifactHTML); }

QVariant ChatViewModel::lastTurnDurationMsValue() const
{
    // A present number is published as a qint64. An absent one is an invalid QVariant, like the
    // optional texts.
    return m_lastTurnDurationMs ? QVariant(*m_lastTurnDurationMs) : QVariant();
}

QVariantList ChatViewModel::stageRosterValue() const
{
    // The list is rebuilt on each read, in roster order, and nothing is cached.
    QVariantList players;
    for (const StagePlayer &player : m_stageRoster)
        players << player.toVariantMap();
    return players;
}

// ---- Messages ---------------------------------------------------------------

ChatViewModel::Message ChatViewModel::makeMessage(const QString &author, const QColor &accent, const QString &body,
                                                  bool isError) const
{
    // The engine's clock is used rather than the constructor's own default, so a clock installed
    // with setClock stamps every new message. The id is the constructor's fresh UUID.
    return Message(author, accent, body, isError, now());
}

void ChatViewModel::appendMessage(const Message &message)
{
    // Every change to the list ends in messagesDidChange, which keeps latestArtifactHTML in step
    // with the rows.
    m_messages.append(message);
    messagesDidChange();
}

void ChatViewModel::replaceConversation(QList<Message> messages)
{
    // All rows are replaced at once, and the latest design is then recomputed from the new
    // conversation alone.
    m_messages.reset(std::move(messages));
    messagesDidChange();
}

bool ChatViewModel::replaceMessage(const Message &message)
{
    // On a miss nothing is emitted and the design is not recomputed.
    if (!m_messages.replace(message))
        return false;
    messagesDidChange();
    return true;
}

std::optional<ChatViewModel::Message> ChatViewModel::message(const QUuid &id) const
{
    // The row is looked up by id and the message copied out. An id from before a
    // replaceConversation may find nothing.
    const std::optional<int> row = m_messages.rowOf(id);
    return row ? std::optional<Message>(messages().at(*row)) : std::nullopt;
}

void ChatViewModel::messagesDidChange()
{
    // The list signal goes first. The refresh then emits its own signal only when the design
    // actually changed.
    emit messagesChanged();
    refreshLatestArtifactHTML();
}

void ChatViewModel::refreshLatestArtifactHTML()
{
    std::optional<QString> latest;
    const QList<Message> &all = messages();
    // The walk runs from the newest message back. It ends at the first message passing
    // mayHoldDesign whose firstHTMLBlock result is set, so an error or user message after a design
    // leaves that design as latest.
    for (auto it = all.crbegin(); it != all.crend() && !latest; ++it) {
        if (ChatAuthors::mayHoldDesign(*it))
            latest = HTMLCodeExtractor::firstHTMLBlock(it->body());
    }
    // A change from some HTML to none also counts and is emitted.
    if (assignIfChanged(m_latestArtifactHTML, latest))
        emit latestArtifactHTMLChanged();
}

// ---- Links ------------------------------------------------------------------

void ChatViewModel::attachGlassesAudio(GlassesAudioRouter *router) { m_glassesAudio = router; }

void ChatViewModel::attachMemoryGuard(MemoryPressureGuard *guard, iPhoneComputeService *iphoneCompute)
{
    // Both links are replaced together, so passing null for either clears that link.
    m_memGuard = guard;
    m_iphoneCompute = iphoneCompute;
}

// Each link is a non-owning QPointer, which reads as null once its service is destroyed.
void ChatViewModel::attachOllamaCatalog(OllamaCatalogService *catalog) { m_ollamaCatalog = catalog; }
void ChatViewModel::attachLMStudioCatalog(LMStudioCatalogService *catalog) { m_lmStudioCatalog = catalog; }
void ChatViewModel::attachBundledLLM(BundledLLMService *bundledLLM) { m_bundledLLM = bundledLLM; }
void ChatViewModel::attachKnowledgeService(BundledKnowledgeService *knowledge) { m_knowledgeService = knowledge; }
void ChatViewModel::attachModelCatalog(ModelCatalogService *catalog) { m_modelCatalog = catalog; }

void ChatViewModel::attachMemoryServices(HardwareProfiler *profiler, MemoryBudgetService *budget)
{
    m_hardwareProfiler = profiler;
    m_memoryBudget = budget;
}

void ChatViewModel::attachFlowTelemetry(FlowTelemetryService *telemetry) { m_flowTelemetry = telemetry; }
void ChatViewModel::attachCaptureService(CaptureService *capture) { m_captureService = capture; }
void ChatViewModel::attachGlassesContext(GlassesContextService *context) { m_glassesContext = context; }
void ChatViewModel::attachCameraContext(CameraContextService *context) { m_cameraContext = context; }

void ChatViewModel::attachVoiceOutput(VoiceOutputService *voiceOutput, ProfileStore *profileStore)
{
    m_voiceOutput = voiceOutput;
    m_profileStore = profileStore;
}

void ChatViewModel::attachVoiceMode(VoiceModeService *voiceMode) { m_voiceMode = voiceMode; }
void ChatViewModel::attachToolDispatcher(ToolDispatcher *dispatcher) { m_toolDispatcher = dispatcher; }
void ChatViewModel::attachWebSearch(WebSearchService *webSearch) { m_webSearch = webSearch; }
void ChatViewModel::attachDesignLoop(QualityLoop *loop) { m_designLoop = loop; }
void ChatViewModel::attachSkillInvoker(SkillInvokerService *invoker) { m_skillInvoker = invoker; }
