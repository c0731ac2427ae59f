/*
 * Drives the login strip: the host sets partner services, and each label, symbol, tint and tooltip
 * is worked out on demand from their current state, with a fallback when a partner or the profile
 * is absent. Every partner setter goes through replace, which rewires that partner's change
 * signals to displayChanged so the views re-read all the derived getters. Buttons either post an
 * app-wide notification or call straight into a partner. Separately, the last voice settings read
 * from the profile are kept so that only the ones that changed are pushed to voice mode.
 */
#include "SideRail/LoginStripModel.h"

#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Platform/NotificationCenter.h"

namespace {

// A name or address is drawn on one line, whatever breaks it holds.
QString stripOneLine(const QString &text)
{
    // Each CR and each LF becomes one space, without collapsing, so "a\r\nb" comes out as "a  b"
    // with two spaces.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void stripPost(const QString &name)
{
    NotificationCenter::shared().post(name);
}

} // namespace

// The captioner is a Qt child of the strip, so it is owned and deleted with it; its two signals
// are re-emitted as the strip's own.
LoginStripModel::LoginStripModel(QObject *parent)
    : QObject(parent)
    , m_captioner(new CameraCaptioner(this))
{
    connect(m_captioner, &CameraCaptioner::cameraCaptionChanged, this, &LoginStripModel::cameraCaptionChanged);
    connect(m_captioner, &CameraCaptioner::cameraVisionInFlightChanged, this,
            &LoginStripModel::cameraVisionInFlightChanged);
    // A second request while the sheet is open changes nothing.
    NotificationCenter::shared().addObserver(NotificationNames::dazerorOpenModelBrowser, this, [this](const QVariantMap &) {
        // When m_presentsModelBrowser is false the request is ignored outright and no sheet opens.
        if (m_presentsModelBrowser)
            setModelBrowserOpen(true);
    });
    // The record button works before the host sets anything, because the shared recorder is the
    // default; a later setRecorder replaces it through the usual path.
    setRecorder(&SessionRecorder::shared());
}

// Passing the partner already held returns without emitting anything. Any number of change signals
// may be given, including none; each one is connected to displayChanged. partnersChanged and
// displayChanged are emitted even when the slot is cleared to null.
template<typename Partner, typename... Changes>
void LoginStripModel::replace(QPointer<Partner> &slot, Partner *partner, Changes... changes)
{
    if (slot == partner)
        return;
    // This drops every connection from the old partner to the strip, including extra ones a setter
    // made itself, which is why those setters connect again after calling replace.
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = partner;
    if (partner)
        (connect(partner, changes, this, &LoginStripModel::displayChanged), ...);
    emit partnersChanged();
    emit displayChanged();
}

void LoginStripModel::setCluster(ClusterClient *cluster)
{
    replace(m_cluster, cluster, &ClusterClient::isReachableChanged);
    // The captioner gets the same pointer, null included.
    m_captioner->setCluster(cluster);
}

void LoginStripModel::setProfileStore(ProfileStore *store)
{
    replace(m_profileStore, store, &ProfileStore::profileChanged);
    // The settings present when the strip appears are the loop's own business.
    m_lastVoice = voiceSettings();
    // This has to come after replace, which has already cut the old store's connections. Because
    // it is connected after displayChanged, it runs after displayChanged on each profileChanged.
    if (store)
        connect(store, &ProfileStore::profileChanged, this, &LoginStripModel::syncVoiceSettings);
}

void LoginStripModel::setCaptureService(CaptureService *service)
{
    replace(m_captureService, service, &CaptureService::capturesTodayCountChanged);
}

void LoginStripModel::setAdapterStatus(DesignerAdapterStatusService *status)
{
    replace(m_adapterStatus, status, &DesignerAdapterStatusService::statusChanged);
}

void LoginStripModel::setChat(ChatViewModel *chat)
{
    replace(m_chat, chat, &ChatViewModel::targetAgentChanged);
}

void LoginStripModel::setVoiceMode(VoiceModeService *voiceMode)
{
    // No change signal is listed, so the display is refreshed only when the partner itself is
    // swapped.
    replace(m_voiceMode, voiceMode);
}

void LoginStripModel::setAppleAI(AppleIntelligenceService *appleAI)
{
    replace(m_appleAI, appleAI, &AppleIntelligenceService::availabilityChanged);
    // This is re-made for each new service for the same reason as the profile store's extra
    // connection.
    if (appleAI)
        connect(appleAI, &AppleIntelligenceService::availabilityChanged, this, &LoginStripModel::syncOnDeviceModel);
}

void LoginStripModel::setAnnotationStore(AppAnnotationStore *store)
{
    replace(m_annotationStore, store, &AppAnnotationStore::annotateModeChanged);
}

void LoginStripModel::setCamera(CameraService *camera)
{
    replace(m_camera, camera, &CameraService::isRunningChanged);
    m_captioner->setCamera(camera);
}

void LoginStripModel::setCameraContext(CameraContextService *context)
{
    replace(m_cameraContext, context);
    m_captioner->setCameraContext(context);
}

void LoginStripModel::setRecorder(SessionRecorder *recorder)
{
    replace(m_recorder, recorder, &SessionRecorder::isRecordingChanged);
}

const Profile *LoginStripModel::currentProfile() const
{
    // Null when there is no store or when the store holds no profile yet.
    if (!m_profileStore || !m_profileStore->profile())
        return nullptr;
    return &*m_profileStore->profile();
}

QString LoginStripModel::displayName() const
{
    const Profile *profile = currentProfile();
    // Without a profile the name reads "guest" and the tooltip reads "no profile yet".
    return profile ? stripOneLine(profile->displayName) : QStringLiteral("guest");
}

QString LoginStripModel::nameTooltip() const
{
    const Profile *profile = currentProfile();
    return profile ? stripOneLine(profile->email) : QStringLiteral("no profile yet");
}

QString LoginStripModel::captureBadgeText() const
{
    // With no capture service the badge reads "0 today".
    const int count = m_captureService ? m_captureService->capturesTodayCount() : 0;
    return QString::number(count) + QStringLiteral(" today");
}

QString LoginStripModel::captureTooltip() const
{
    const Profile *profile = currentProfile();
    // A profile with no "contribute" lane entry counts as not contributing.
    if (profile && profile->connectedLanes.value(QStringLiteral("contribute"), false))
        return QStringLiteral("Contributing anonymized captures to the corpus.\nClick to browse and manage.");
    return QStringLiteral("Captures stay on this machine only.\nClick to browse and manage.");
}

int LoginStripModel::discoveredAdapters() const
{
    // The Ollama and Mac adapters are added together, for example 2 + 1 = 3; without a status
    // service the result is 0.
    return m_adapterStatus ? m_adapterStatus->ollamaAdapterCount() + m_adapterStatus->macAdapterCount() : 0;
}

bool LoginStripModel::appleAvailable() const
{
    return m_appleAI && m_appleAI->isAvailable();
}

bool LoginStripModel::adapterLit() const
{
    return (m_adapterStatus && m_adapterStatus->activeAdapter().has_value()) || appleAvailable();
}

bool LoginStripModel::adapterBadgeShown() const
{
    if (!m_adapterStatus)
        return false;
    // adapterCount is checked on its own, so the badge can show even when no adapter was
    // discovered.
    return m_adapterStatus->activeAdapter().has_value() || m_adapterStatus->adapterCount() > 0
           || discoveredAdapters() > 0;
}

QString LoginStripModel::adapterSymbol() const
{
    // An available Apple model wins over a trained adapter for both the symbol and the tint.
    if (appleAvailable())
        return QStringLiteral("sparkles");
    if (m_adapterStatus && m_adapterStatus->activeAdapter())
        return QStringLiteral("checkmark.seal.fill");
    return QStringLiteral("brain.head.profile.fill");
}

QString LoginStripModel::adapterTint() const
{
    // With the Apple model on, the tint is "neutral" when 0 adapters were discovered and "trained"
    // when there are, say, 2.
    if (appleAvailable())
        return discoveredAdapters() < 1 ? QStringLiteral("neutral") : QStringLiteral("trained");
    if (m_adapterStatus && m_adapterStatus->activeAdapter())
        return QStringLiteral("trained");
    return QStringLiteral("untrained");
}

double LoginStripModel::adapterFillOpacity() const
{
    return adapterLit() ? 0.1 : 0.0;
}

QString LoginStripModel::adapterTooltip() const
{
    // Names the running adapter when one is active; otherwise it gives the discovered total, for
    // example "click to see all 3".
    if (m_adapterStatus && m_adapterStatus->activeAdapter())
        return QStringLiteral("Designer is running the trained adapter '%1' · click to see all")
            .arg(stripOneLine(*m_adapterStatus->activeAdapter()));
    return QStringLiteral("Designer adapter trained on accepted designs · click to see all %1")
        .arg(discoveredAdapters());
}

QColor LoginStripModel::currentAgentAccent() const
{
    if (m_chat) {
        // The fixed purple is used when there is no chat or the target agent has no standard
        // accent.
        if (const std::optional<QColor> accent = StandardAgents::accentColor(m_chat->targetAgent()))
            return *accent;
    }
    return QColor::fromRgbF(0.61f, 0.44f, 0.94f);
}

bool LoginStripModel::voiceButtonShown() const
{
    const Profile *profile = currentProfile();
    return profile && profile->voiceModeEnabled;
}

QString LoginStripModel::voiceTooltip() const
{
    // Without a chat the text ends just after "current agent: ".
    return QStringLiteral("Voice Mode · Ctrl+Shift+V · current agent: ") + (m_chat ? m_chat->targetAgent() : QString());
}

QString LoginStripModel::annotateSymbol() const
{
    return annotateMode() ? QStringLiteral("scribble.variable") : QStringLiteral("scribble");
}

QString LoginStripModel::annotateTooltip() const
{
    return annotateMode() ? QStringLiteral("Annotate ON — click anywhere to drop a marker. Click again to disable.")
                          : QStringLiteral("Annotate the app — drop markers + route to Claude / O");
}

QString LoginStripModel::annotateMenuTitle() const
{
    return annotateMode() ? QStringLiteral("Turn Off Annotation") : QStringLiteral("Annotate App");
}

QString LoginStripModel::recordSymbol() const
{
    return isRecording() ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle");
}

QString LoginStripModel::recordTooltip() const
{
    return isRecording() ? QStringLiteral("Recording session — click to stop & save")
                         : QStringLiteral("Remember — record this session (screen + sound)");
}

QString LoginStripModel::recordMenuTitle() const
{
    return isRecording() ? QStringLiteral("Stop Recording") : QStringLiteral("Record Session");
}

QString LoginStripModel::cameraTooltip() const
{
    return cameraRunning() ? QStringLiteral("Camera connected — open preview")
                           : QStringLiteral("Connect camera vision lane");
}

// Like the other open flags, this emits only on a real change, so views that write back the same
// value cause no signal.
void LoginStripModel::setBrowserOpen(bool open)
{
    if (m_browserOpen == open)
        return;
    m_browserOpen = open;
    emit browserOpenChanged();
}

void LoginStripModel::setModelBrowserOpen(bool open)
{
    if (m_modelBrowserOpen == open)
        return;
    m_modelBrowserOpen = open;
    emit modelBrowserOpenChanged();
}

void LoginStripModel::setAdapterPopoverOpen(bool open)
{
    if (m_adapterPopoverOpen == open)
        return;
    m_adapterPopoverOpen = open;
    emit adapterPopoverOpenChanged();
}

void LoginStripModel::setCameraPopoverOpen(bool open)
{
    if (m_cameraPopoverOpen == open)
        return;
    m_cameraPopoverOpen = open;
    emit cameraPopoverOpenChanged();
}

void LoginStripModel::openDigitalTwin()
{
    // Only posts the notification; opening the view is left to whoever observes it.
    stripPost(NotificationNames::dazerorOpenOBrain);
}

void LoginStripModel::openLineage()
{
    stripPost(NotificationNames::dazerorOpenLineage);
}

void LoginStripModel::openSetup()
{
    stripPost(NotificationNames::dazerorReopenSetup);
}

void LoginStripModel::toggleAnnotate()
{
    // Flips the store's own mode; the strip updates through the store's annotateModeChanged rather
    // than here.
    if (m_annotationStore)
        m_annotationStore->setAnnotateMode(!m_annotationStore->annotateMode());
}

void LoginStripModel::toggleRecording()
{
    if (!m_recorder)
        return;
    // Start or stop is chosen from the recorder's current state, not from anything the strip
    // caches.
    if (m_recorder->isRecording())
        m_recorder->stop();
    else
        m_recorder->start();
}

void LoginStripModel::clickAdapterBadge()
{
    if (m_adapterStatus)
        m_adapterStatus->refresh();
    // The status is asked to refresh on every click, on closing as well as opening.
    setAdapterPopoverOpen(!m_adapterPopoverOpen);
}

void LoginStripModel::clickCamera()
{
    // The toggle comes first, so a start is requested only on the click that opens the popover,
    // and only if the camera is not already running.
    setCameraPopoverOpen(!m_cameraPopoverOpen);
    if (m_cameraPopoverOpen && m_camera && !m_camera->isRunning())
        m_camera->requestStart();
}

void LoginStripModel::syncOnDeviceModel()
{
    // Pushes Apple availability into the adapter status; it also runs on each availabilityChanged
    // from the Apple service.
    if (m_adapterStatus)
        m_adapterStatus->updateAppleAIState(appleAvailable());
}

LoginStripModel::VoiceSettings LoginStripModel::voiceSettings() const
{
    const Profile *profile = currentProfile();
    // With no profile every field takes its default, so losing the profile compares as a change
    // from the previous values.
    if (!profile)
        return {};
    return {profile->voiceModeEnabled, profile->voiceModeContinuous, profile->voiceModeSilenceThreshold};
}

void LoginStripModel::syncVoiceSettings()
{
    const VoiceSettings now = voiceSettings();
    // m_lastVoice is updated even when there is no voice mode, so a voice mode attached later
    // never receives earlier differences.
    const VoiceSettings before = std::exchange(m_lastVoice, now);
    if (!m_voiceMode)
        return;
    // Turning voice mode on in the profile leaves the loop to the user.
    if (now.enabled != before.enabled && now.enabled == false) {
        auto task = m_voiceMode->stop();
        Q_UNUSED(task)
    }
    // An unset value differs from a set one; unset continuous applies false, and an unset
    // threshold applies defaultSilenceThreshold.
    if (now.continuous != before.continuous)
        m_voiceMode->setContinuousMode(now.continuous.value_or(false));
    if (now.threshold != before.threshold)
        m_voiceMode->setSilenceThreshold(now.threshold.value_or(defaultSilenceThreshold));
}
