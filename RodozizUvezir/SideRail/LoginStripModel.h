/*
 * Declares a view model whose eleven partner services sit in QPointer slots, so a destroyed
 * partner reads as null and each derived getter falls back to an empty, false or zero value
 * instead of touching it. All partner properties share partnersChanged, and all derived strip
 * properties share displayChanged, so one emit makes the view reread the whole group. Each of the
 * four sheet and popover flags has its own change signal and setter. Caption state is not stored
 * here: cameraCaption and cameraVisionInFlight read straight through to the held captioner, which
 * is exposed as a constant property.
 */
#pragma once

#include "Adapters/DesignerAdapterStatusService.h"
#include "Lanes/CameraCaptioner.h"
#include "Capture/CameraContextService.h"
#include "Capture/CameraService.h"
#include "Capture/CaptureService.h"
#include "Capture/SessionRecorder.h"
#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "Feedback/AppAnnotationStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/ClusterClient.h"
#include "VoiceInput/VoiceModeService.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

// What the top tool strip shows and does: the user's name, the capture and
// adapter badges, the voice button's tooltip and accent, the looks of the
// annotate, record and camera actions, and which sheet or popover is open.
// It keeps the voice loop in line with the profile's voice settings (on
// changes only) and tells the adapter status whether the on-device model
// answers. Its own captioner describes camera frames for the strip alone.
// Every partner is set by the host. Main thread only.
class LoginStripModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY partnersChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY partnersChanged)
    Q_PROPERTY(CaptureService *captureService READ captureService WRITE setCaptureService NOTIFY partnersChanged)
    Q_PROPERTY(DesignerAdapterStatusService *adapterStatus READ adapterStatus WRITE setAdapterStatus
                   NOTIFY partnersChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY partnersChanged)
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY partnersChanged)
    Q_PROPERTY(AppleIntelligenceService *appleAI READ appleAI WRITE setAppleAI NOTIFY partnersChanged)
    Q_PROPERTY(AppAnnotationStore *annotationStore READ annotationStore WRITE setAnnotationStore
                   NOTIFY partnersChanged)
    Q_PROPERTY(CameraService *camera READ camera WRITE setCamera NOTIFY partnersChanged)
    Q_PROPERTY(CameraContextService *cameraContext READ cameraContext WRITE setCameraContext NOTIFY partnersChanged)
    // The studio's one recorder unless a host says otherwise.
    Q_PROPERTY(SessionRecorder *recorder READ recorder WRITE setRecorder NOTIFY partnersChanged)

    Q_PROPERTY(QString displayName READ displayName NOTIFY displayChanged)
    Q_PROPERTY(QString nameTooltip READ nameTooltip NOTIFY displayChanged)
    Q_PROPERTY(QString captureBadgeText READ captureBadgeText NOTIFY displayChanged)
    Q_PROPERTY(QString captureTooltip READ captureTooltip NOTIFY displayChanged)
    Q_PROPERTY(bool adapterBadgeShown READ adapterBadgeShown NOTIFY displayChanged)
    Q_PROPERTY(QString adapterSymbol READ adapterSymbol NOTIFY displayChanged)
    // "neutral" (on-device model alone), "trained" (green) or "untrained"
    // (purple): the view picks the palette's colours.
    Q_PROPERTY(QString adapterTint READ adapterTint NOTIFY displayChanged)
    Q_PROPERTY(double adapterFillOpacity READ adapterFillOpacity NOTIFY displayChanged)
    Q_PROPERTY(double adapterStrokeOpacity READ adapterStrokeOpacity NOTIFY displayChanged)
    Q_PROPERTY(QString adapterLabel READ adapterLabel NOTIFY displayChanged)
    Q_PROPERTY(QString adapterTooltip READ adapterTooltip NOTIFY displayChanged)
    Q_PROPERTY(QColor currentAgentAccent READ currentAgentAccent NOTIFY displayChanged)
    Q_PROPERTY(bool voiceButtonShown READ voiceButtonShown NOTIFY displayChanged)
    Q_PROPERTY(QString voiceTooltip READ voiceTooltip NOTIFY displayChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY displayChanged)
    Q_PROPERTY(bool annotateMode READ annotateMode NOTIFY displayChanged)
    Q_PROPERTY(QString annotateSymbol READ annotateSymbol NOTIFY displayChanged)
    Q_PROPERTY(QString annotateTooltip READ annotateTooltip NOTIFY displayChanged)
    Q_PROPERTY(QString annotateMenuTitle READ annotateMenuTitle NOTIFY displayChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY displayChanged)
    Q_PROPERTY(QString recordSymbol READ recordSymbol NOTIFY displayChanged)
    Q_PROPERTY(QString recordTooltip READ recordTooltip NOTIFY displayChanged)
    Q_PROPERTY(QString recordMenuTitle READ recordMenuTitle NOTIFY displayChanged)
    Q_PROPERTY(bool cameraRunning READ cameraRunning NOTIFY displayChanged)
    Q_PROPERTY(QString cameraTooltip READ cameraTooltip NOTIFY displayChanged)

    Q_PROPERTY(bool browserOpen READ browserOpen WRITE setBrowserOpen NOTIFY browserOpenChanged)
    Q_PROPERTY(bool modelBrowserOpen READ modelBrowserOpen WRITE setModelBrowserOpen NOTIFY modelBrowserOpenChanged)
    Q_PROPERTY(bool adapterPopoverOpen READ adapterPopoverOpen WRITE setAdapterPopoverOpen
                   NOTIFY adapterPopoverOpenChanged)
    Q_PROPERTY(bool cameraPopoverOpen READ cameraPopoverOpen WRITE setCameraPopoverOpen
                   NOTIFY cameraPopoverOpenChanged)
    // Whether a model browser request opens this strip's own sheet; a host
    // that presents the browser itself turns it off.
    Q_PROPERTY(bool presentsModelBrowser MEMBER m_presentsModelBrowser NOTIFY presentsModelBrowserChanged)
    Q_PROPERTY(CameraCaptioner *captioner READ captioner CONSTANT)
    Q_PROPERTY(QVariant cameraCaption READ cameraCaption NOTIFY cameraCaptionChanged)
    Q_PROPERTY(bool cameraVisionInFlight READ cameraVisionInFlight NOTIFY cameraVisionInFlightChanged)

public:
    static constexpr double defaultSilenceThreshold = 1.5;

    explicit LoginStripModel(QObject *parent = nullptr);

    ClusterClient *cluster() const { return m_cluster; }
    void setCluster(ClusterClient *cluster);
    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    CaptureService *captureService() const { return m_captureService; }
    void setCaptureService(CaptureService *service);
    DesignerAdapterStatusService *adapterStatus() const { return m_adapterStatus; }
    void setAdapterStatus(DesignerAdapterStatusService *status);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);
    AppleIntelligenceService *appleAI() const { return m_appleAI; }
    void setAppleAI(AppleIntelligenceService *appleAI);
    AppAnnotationStore *annotationStore() const { return m_annotationStore; }
    void setAnnotationStore(AppAnnotationStore *store);
    CameraService *camera() const { return m_camera; }
    void setCamera(CameraService *camera);
    CameraContextService *cameraContext() const { return m_cameraContext; }
    void setCameraContext(CameraContextService *context);
    SessionRecorder *recorder() const { return m_recorder; }
    void setRecorder(SessionRecorder *recorder);

    QString displayName() const;
    QString nameTooltip() const;
    QString captureBadgeText() const;
    QString captureTooltip() const;
    bool adapterBadgeShown() const;
    QString adapterSymbol() const;
    QString adapterTint() const;
    double adapterFillOpacity() const;
    // A lit badge draws its outline at 0.55 and an unlit one at 0.4; adapterLit makes the choice.
    double adapterStrokeOpacity() const { return adapterLit() ? 0.55 : 0.4; }
    // Empty without an adapter status partner; otherwise the service's own label, unchanged.
    QString adapterLabel() const { return m_adapterStatus ? m_adapterStatus->statusLabel() : QString(); }
    QString adapterTooltip() const;
    QColor currentAgentAccent() const;
    bool voiceButtonShown() const;
    QString voiceTooltip() const;
    // True only when a cluster is set and reports itself reachable; once the cluster is destroyed
    // the QPointer is null and this reads false.
    bool ready() const { return m_cluster && m_cluster->isReachable(); }
    // False without an annotation store; otherwise it mirrors the store's own flag.
    bool annotateMode() const { return m_annotationStore && m_annotationStore->annotateMode(); }
    QString annotateSymbol() const;
    QString annotateTooltip() const;
    QString annotateMenuTitle() const;
    // False without a recorder; a destroyed recorder also reads as not recording.
    bool isRecording() const { return m_recorder && m_recorder->isRecording(); }
    QString recordSymbol() const;
    QString recordTooltip() const;
    QString recordMenuTitle() const;
    // False without a camera service, whatever state the camera was last in.
    bool cameraRunning() const { return m_camera && m_camera->isRunning(); }
    QString cameraTooltip() const;

    bool browserOpen() const { return m_browserOpen; }
    void setBrowserOpen(bool open);
    bool modelBrowserOpen() const { return m_modelBrowserOpen; }
    void setModelBrowserOpen(bool open);
    bool adapterPopoverOpen() const { return m_adapterPopoverOpen; }
    void setAdapterPopoverOpen(bool open);
    bool cameraPopoverOpen() const { return m_cameraPopoverOpen; }
    void setCameraPopoverOpen(bool open);
    CameraCaptioner *captioner() const { return m_captioner; }
    // m_captioner is dereferenced without a null check, so it must be set before any of these
    // three members are called.
    QVariant cameraCaption() const { return m_captioner->cameraCaption(); }
    bool cameraVisionInFlight() const { return m_captioner->cameraVisionInFlight(); }

    // The actions of the strip and of its "More tools" menu.
    Q_INVOKABLE void openDigitalTwin();
    Q_INVOKABLE void openLineage();
    Q_INVOKABLE void openSetup();
    Q_INVOKABLE void toggleAnnotate();
    Q_INVOKABLE void toggleRecording();
    // Refreshes the adapter status first, so the popover lists what is there now.
    Q_INVOKABLE void clickAdapterBadge();
    // Opening starts a stopped camera; closing leaves it running.
    Q_INVOKABLE void clickCamera();
    // Passes the request straight to the captioner; the result is read back through cameraCaption
    // rather than returned here.
    Q_INVOKABLE void captureCameraCaption() { m_captioner->capture(); }
    // Each time the strip comes on screen: whether the on-device model answers.
    Q_INVOKABLE void syncOnDeviceModel();

signals:
    // Shared by all eleven partner properties, so swapping any one partner makes the view reread
    // every partner property.
    void partnersChanged();
    // One signal for every derived display property; emitting it refreshes names, badges, tooltips
    // and action looks together.
    void displayChanged();
    void browserOpenChanged();
    void modelBrowserOpenChanged();
    void adapterPopoverOpenChanged();
    void cameraPopoverOpenChanged();
    // presentsModelBrowser is a MEMBER property, so Qt emits this only for writes made through the
    // property system; assigning m_presentsModelBrowser directly in C++ does not emit it.
    void presentsModelBrowserChanged();
    void cameraCaptionChanged();
    void cameraVisionInFlightChanged();

private:
    // The profile's voice settings, absent without a profile.
    struct VoiceSettings
    {
        // Each field is nullopt when there is no profile, and a nullopt never compares equal to a
        // set value, so gaining or losing a profile counts as a change.
        std::optional<bool> enabled;
        std::optional<bool> continuous;
        std::optional<double> threshold;
    };

    // Takes `partner` in place of the one held, redrawing on `changes`.
    template<typename Partner, typename... Changes>
    void replace(QPointer<Partner> &slot, Partner *partner, Changes... changes);
    VoiceSettings voiceSettings() const;
    void syncVoiceSettings();
    bool adapterLit() const;
    int discoveredAdapters() const;
    bool appleAvailable() const;
    const Profile *currentProfile() const;

    // QPointer resets itself to null when the partner is destroyed, which is what lets the inline
    // getters above test a partner with a plain truth check.
    QPointer<ClusterClient> m_cluster;
    QPointer<ProfileStore> m_profileStore;
    QPointer<CaptureService> m_captureService;
    QPointer<DesignerAdapterStatusService> m_adapterStatus;
    QPointer<ChatViewModel> m_chat;
    QPointer<VoiceModeService> m_voiceMode;
    QPointer<AppleIntelligenceService> m_appleAI;
    QPointer<AppAnnotationStore> m_annotationStore;
    QPointer<CameraService> m_camera;
    QPointer<CameraContextService> m_cameraContext;
    QPointer<SessionRecorder> m_recorder;

    // Default-constructed, so every field starts as nullopt until settings are first read.
    VoiceSettings m_lastVoice;
    bool m_browserOpen = false;
    bool m_modelBrowserOpen = false;
    bool m_adapterPopoverOpen = false;
    bool m_cameraPopoverOpen = false;
    bool m_presentsModelBrowser = true;
    // Has no default initializer, unlike the flags above, so the constructor must assign it before
    // any caption member or property is used.
    CameraCaptioner *m_captioner;
};
