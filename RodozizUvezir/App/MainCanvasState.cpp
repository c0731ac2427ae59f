/*
 * Keeps the main canvas's view state and its links to the chat engine, briefing, speech output,
 * camera and device services, and raises a change signal only when a value really changes. Links
 * left unset from QML are looked up in componentComplete, after QML has assigned its properties.
 * The camera caption and vision-in-flight flag mirror the canvas's own CameraCaptioner, while the
 * active surface label is cached and recomputed whenever the chat's sending state or dispatch host
 * changes. The phone web-app server comes from a process-wide factory that runs in the
 * constructor, so the factory must be set before a canvas is built.
 */
#include "MainCanvasState.h"

#include "App/CameraCaptioner.h"
#include "App/ChatColumnText.h"
#include "Capture/CameraContextService.h"
#include "Capture/CameraService.h"
#include "Lanes/ClusterClient.h"
#include "Core/QmlEnvironment.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Platform/Diagnostics.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PropertyValue.h"

namespace {

// A function-local static, so every canvas shares one factory. A canvas only uses it while it is
// being constructed, so replacing it later does not touch canvases that already exist.
MainCanvasState::ServerFactory &serverFactory()
{
    static MainCanvasState::ServerFactory factory;
    return factory;
}

// Null, an invalid value and blank text all read as "none".
QVariant optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QString text = value.toString();
    // A non-string value becomes its string form, so an int 7 reads as "7"; only an empty result
    // counts as none.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

void MainCanvasState::setMobileAppServerFactory(ServerFactory factory)
{
    // Takes effect for canvases constructed after this call.
    serverFactory() = std::move(factory);
}

MainCanvasState::MainCanvasState(QObject *parent)
    : QObject(parent)
    , m_rail(new AgentRailState(this))
    , m_cameraCaptioner(new CameraCaptioner(this))
{
    // The canvas's caption follows its own captioner, never another view's.
    connect(m_cameraCaptioner, &CameraCaptioner::cameraCaptionChanged, this,
            [this] { setCameraCaption(m_cameraCaptioner->cameraCaption()); });
    // Mirrors the captioner's in-flight flag in the same way as the caption, so the canvas's
    // setter decides whether a change is emitted.
    connect(m_cameraCaptioner, &CameraCaptioner::cameraVisionInFlightChanged, this,
            [this] { setCameraVisionInFlight(m_cameraCaptioner->cameraVisionInFlight()); });
    // The brief record lives in the rail; one rail signal drives both canvas properties because
    // both read from it.
    connect(m_rail, &AgentRailState::briefShownChanged, this, [this] {
        emit briefShownTodayChanged();
        emit briefShownDateChanged();
    });
    // With an empty factory m_mobileAppServer stays null and canvasShown does nothing. The server
    // is made as a child of this state, so it ends with it.
    if (serverFactory())
        m_mobileAppServer = serverFactory()(this);
}

void MainCanvasState::componentComplete()
{
    // Only links QML left unset are looked up; a lookup that finds nothing leaves the link null,
    // which reads as absent.
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_briefing)
        setBriefing(QmlEnvironment::lookupObject(this, "AgentBriefingService"));
    if (!m_voiceOutput)
        setVoiceOutput(QmlEnvironment::lookupObject(this, "VoiceOutputService"));
    m_rail->lookUpPartners(this);
    lookUpDevices();
    // The camera services are looked up only when the captioner has no camera yet. cameraChanged
    // is emitted by hand because camera() reads through the captioner, which raises no signal of
    // this class.
    if (!m_cameraCaptioner->camera()) {
        m_cameraCaptioner->setCamera(QmlEnvironment::lookup<CameraService>(this, "CameraService"));
        m_cameraCaptioner->setCameraContext(QmlEnvironment::lookup<CameraContextService>(this, "CameraContextService"));
        m_cameraCaptioner->setCluster(QmlEnvironment::lookup<ClusterClient>(this, "ClusterClient"));
        emit cameraChanged();
    }
}

QObject *MainCanvasState::camera() const
{
    return m_cameraCaptioner->camera();
}

void MainCanvasState::cameraChipClicked()
{
    // Toggles first and then tests the new state, so only an opening click can start the camera.
    setShowingCameraPreview(!m_showingCameraPreview);
    CameraService *camera = m_cameraCaptioner->camera();
    if (m_showingCameraPreview && camera && !camera->isRunning())
        camera->requestStart();
}

void MainCanvasState::captureCameraCaption()
{
    m_cameraCaptioner->capture();
}

// ---- Links ------------------------------------------------------------------

void MainCanvasState::setChat(ChatViewModel *chat)
{
    // Setting the same chat again keeps its connections and emits nothing.
    if (m_chat == chat)
        return;
    // Drops the old chat's connections so its signals no longer reach this state.
    for (const QMetaObject::Connection &connection : std::as_const(m_chatConnections))
        disconnect(connection);
    m_chatConnections.clear();
    m_chat = chat;
    m_rail->setChat(chat);
    if (chat) {
        // The caption and surface label depend on these chat signals. On destruction the same
        // three notifications as a swap are raised so views re-read the departing chat.
        m_chatConnections << connect(chat, &ChatViewModel::targetAgentChanged, this,
                                     &MainCanvasState::chatCaptionChanged)
                          << connect(chat, &ChatViewModel::isSendingChanged, this,
                                     &MainCanvasState::refreshActiveSurfaceLabel)
                          << connect(chat, &ChatViewModel::lastDispatchHostChanged, this,
                                     &MainCanvasState::refreshActiveSurfaceLabel)
                          << connect(chat, &QObject::destroyed, this, [this] {
                                 emit chatChanged();
                                 emit chatCaptionChanged();
                                 refreshActiveSurfaceLabel();
                             });
    }
    // Emitted for a null chat too, so clearing the link refreshes the caption and clears the
    // label.
    emit chatChanged();
    emit chatCaptionChanged();
    refreshActiveSurfaceLabel();
}

void MainCanvasState::setBriefing(QObject *briefing)
{
    if (m_briefing == briefing)
        return;
    m_briefing = briefing;
    m_rail->setBriefing(briefing);
    emit briefingChanged();
}

void MainCanvasState::setVoiceOutput(QObject *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    m_voiceOutput = voiceOutput;
    m_rail->setVoiceOutput(voiceOutput);
    emit voiceOutputChanged();
}

void MainCanvasState::setDevice(QPointer<QObject> &slot, QObject *service)
{
    // Compared by pointer; every slot shares devicesChanged, so a view re-reads all device
    // properties after any one changes.
    if (slot == service)
        return;
    slot = service;
    emit devicesChanged();
}

void MainCanvasState::lookUpDevices()
{
    const std::pair<QPointer<QObject> *, const char *> devices[] = {
        {&m_memGuard, "MemoryPressureGuard"},
        {&m_glassesAudio, "GlassesAudioRouter"},
        {&m_glassesContext, "GlassesContextService"},
        {&m_iphoneCompute, "IPhoneComputeService"},
        {&m_homePod, "HomePodRoutingService"},
    };
    for (const auto &[slot, typeName] : devices) {
        // A service QML already assigned is kept; each slot that changes emits devicesChanged on
        // its own.
        if (!*slot)
            setDevice(*slot, QmlEnvironment::lookupObject(this, typeName));
    }
}

// ---- View state -------------------------------------------------------------

void MainCanvasState::setShowingTagSheet(bool on)
{
    if (assignIfChanged(m_showingTagSheet, on))
        emit showingTagSheetChanged();
}

void MainCanvasState::setTagDraft(const QString &text)
{
    if (assignIfChanged(m_tagDraft, text))
        emit tagDraftChanged();
}

void MainCanvasState::setShowingMobileInstall(bool on)
{
    if (assignIfChanged(m_showingMobileInstall, on))
        emit showingMobileInstallChanged();
}

void MainCanvasState::setShowingGlassesConnect(bool on)
{
    if (assignIfChanged(m_showingGlassesConnect, on))
        emit showingGlassesConnectChanged();
}

void MainCanvasState::setShowingCameraPreview(bool on)
{
    if (assignIfChanged(m_showingCameraPreview, on))
        emit showingCameraPreviewChanged();
}

void MainCanvasState::setCameraVisionInFlight(bool on)
{
    if (assignIfChanged(m_cameraVisionInFlight, on))
        emit cameraVisionInFlightChanged();
}

void MainCanvasState::setCameraCaption(const QVariant &caption)
{
    // Any valid, non-null value is stored as its string, so unlike optionalText an empty caption
    // string is kept rather than read as none.
    const QVariant value = (caption.isValid() && !caption.isNull()) ? QVariant(caption.toString()) : QVariant();
    if (assignIfChanged(m_cameraCaption, value))
        emit cameraCaptionChanged();
}

void MainCanvasState::setBrainConsoleOpen(bool open)
{
    if (assignIfChanged(m_brainConsoleOpen, open))
        emit brainConsoleOpenChanged();
}

void MainCanvasState::setSoulDashboardAgent(const QVariant &agentID)
{
    // Passes through optionalText, so null, invalid and empty-string ids all close the dashboard.
    if (assignIfChanged(m_soulDashboardAgent, optionalText(agentID)))
        emit soulDashboardAgentChanged();
}

void MainCanvasState::setSoulDashboardInitialTab(const QString &tab)
{
    if (assignIfChanged(m_soulDashboardInitialTab, tab))
        emit soulDashboardInitialTabChanged();
}

void MainCanvasState::setShowTopology(bool open)
{
    if (assignIfChanged(m_showTopology, open))
        emit showTopologyChanged();
}

// ---- Derived ----------------------------------------------------------------

QString MainCanvasState::chatCaption() const
{
    return ChatColumnText::chattingCaption(m_chat ? m_chat->targetAgent() : QString());
}

QVariant MainCanvasState::activeSurfaceLabel() const
{
    return m_activeSurfaceLabel;
}

void MainCanvasState::refreshActiveSurfaceLabel()
{
    // Without a chat there is no label; an empty optional from ChatColumnText becomes a null
    // QVariant.
    const std::optional<QString> label =
        m_chat ? ChatColumnText::activeSurfaceLabel(m_chat->isSending(), m_chat->lastDispatchHost()) : std::nullopt;
    const QVariant value = label ? QVariant(*label) : QVariant();
    if (assignIfChanged(m_activeSurfaceLabel, value))
        emit activeSurfaceLabelChanged();
}

// ---- Canvas -----------------------------------------------------------------

void MainCanvasState::canvasShown()
{
    // invokeMethod returns false when the server has no invokable start(), which is logged rather
    // than treated as fatal.
    if (m_mobileAppServer && !QMetaObject::invokeMethod(m_mobileAppServer, "start"))
        Diagnostics::log(QStringLiteral("MainCanvas"), QStringLiteral("the phone web-app server has no start()"));
}

void MainCanvasState::dismissSoulDashboard()
{
    setSoulDashboardAgent({});
    setSoulDashboardInitialTab({});
}

void MainCanvasState::soulDashboardDismissedByWindow()
{
    setSoulDashboardAgent({});
}

void MainCanvasState::dismissBrief()
{
    // Without a briefing service nothing happens; the call's return value is not checked.
    if (m_briefing)
        QMetaObject::invokeMethod(m_briefing, "dismissBrief");
}

// ---- Chat column ------------------------------------------------------------

void MainCanvasState::reopenSetup()
{
    // Posted with no user info; this state does not open the drawer itself.
    NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
}

void MainCanvasState::openSoulsAndTraining()
{
    // Sets the agent only, so a previously chosen initial tab is kept.
    setSoulDashboardAgent(StandardAgents::designerID);
}

QObject *MainCanvasState::service(const QString &typeName) const
{
    // The type name is passed to the lookup as UTF-8 bytes.
    return QmlEnvironment::lookupObject(this, typeName.toUtf8().constData());
}
