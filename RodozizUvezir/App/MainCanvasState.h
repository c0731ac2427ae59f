#pragma once

#include "Cast/AgentRailState.h"
#include "Chat/ChatViewModel.h"

class CameraCaptioner;

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// The view state of the main canvas, which its rail, chat column, chips and
// sheets share, and the canvas's one service of its own: the phone web-app
// server, made with the state and ended with it. Nothing here is saved; a new
// canvas starts afresh. Service links left unset are taken from the QML
// environment when the canvas is built; a missing one reads as absent.
class MainCanvasState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    // The briefing service: `isPreparing`, `status`, `presentingURL`,
    // `presentingAgent` and `dismissBrief()`.
    Q_PROPERTY(QObject *briefing READ briefing WRITE setBriefing NOTIFY briefingChanged)
    // The speech output: `isSpeaking`.
    Q_PROPERTY(QObject *voiceOutput READ voiceOutput WRITE setVoiceOutput NOTIFY voiceOutputChanged)
    // The phone web-app server: `start()`, `isRunning`, `lastError`; null
    // when this build has none.
    Q_PROPERTY(QObject *mobileAppServer READ mobileAppServer CONSTANT)
    // The device chips' services, as the canvas found them; null when this
    // build has none: the memory guard, the glasses router and context, the
    // paired phone and the speaker routing.
    Q_PROPERTY(QObject *memGuard READ memGuard WRITE setMemGuard NOTIFY devicesChanged)
    Q_PROPERTY(QObject *glassesAudio READ glassesAudio WRITE setGlassesAudio NOTIFY devicesChanged)
    Q_PROPERTY(QObject *glassesContext READ glassesContext WRITE setGlassesContext NOTIFY devicesChanged)
    Q_PROPERTY(QObject *iphoneCompute READ iphoneCompute WRITE setIphoneCompute NOTIFY devicesChanged)
    Q_PROPERTY(QObject *homePod READ homePod WRITE setHomePod NOTIFY devicesChanged)
    // The agent rail's operations and its first-touch record; it shares the
    // canvas's links.
    Q_PROPERTY(AgentRailState *rail READ rail CONSTANT)

    Q_PROPERTY(bool showingTagSheet READ showingTagSheet WRITE setShowingTagSheet NOTIFY showingTagSheetChanged)
    Q_PROPERTY(QString tagDraft READ tagDraft WRITE setTagDraft NOTIFY tagDraftChanged)
    Q_PROPERTY(bool showingMobileInstall READ showingMobileInstall WRITE setShowingMobileInstall NOTIFY showingMobileInstallChanged)
    Q_PROPERTY(bool showingGlassesConnect READ showingGlassesConnect WRITE setShowingGlassesConnect NOTIFY showingGlassesConnectChanged)
    Q_PROPERTY(bool showingCameraPreview READ showingCameraPreview WRITE setShowingCameraPreview NOTIFY showingCameraPreviewChanged)
    Q_PROPERTY(bool cameraVisionInFlight READ cameraVisionInFlight WRITE setCameraVisionInFlight NOTIFY cameraVisionInFlightChanged)
    // The camera service the camera chip drives; null when there is none.
    Q_PROPERTY(QObject *camera READ camera NOTIFY cameraChanged)
    // Null while there is none.
    Q_PROPERTY(QVariant cameraCaption READ cameraCaption WRITE setCameraCaption NOTIFY cameraCaptionChanged)
    Q_PROPERTY(bool brainConsoleOpen READ brainConsoleOpen WRITE setBrainConsoleOpen NOTIFY brainConsoleOpenChanged)
    // The first-touch brief record: agents whose brief was shown on the UTC
    // day `briefShownDate` ("yyyy-MM-dd").
    Q_PROPERTY(QStringList briefShownToday READ briefShownToday WRITE setBriefShownToday NOTIFY briefShownTodayChanged)
    Q_PROPERTY(QString briefShownDate READ briefShownDate WRITE setBriefShownDate NOTIFY briefShownDateChanged)
    // The agent whose soul dashboard is shown; null while closed.
    Q_PROPERTY(QVariant soulDashboardAgent READ soulDashboardAgent WRITE setSoulDashboardAgent NOTIFY soulDashboardAgentChanged)
    Q_PROPERTY(QString soulDashboardInitialTab READ soulDashboardInitialTab WRITE setSoulDashboardInitialTab NOTIFY soulDashboardInitialTabChanged)
    Q_PROPERTY(bool showTopology READ showTopology WRITE setShowTopology NOTIFY showTopologyChanged)

    // Derived from the chat engine.
    Q_PROPERTY(QString chatCaption READ chatCaption NOTIFY chatCaptionChanged)
    // The surface a running turn works on ("Mac", "Zode1", "Cloud"); null otherwise.
    Q_PROPERTY(QVariant activeSurfaceLabel READ activeSurfaceLabel NOTIFY activeSurfaceLabelChanged)

public:
    // Makes the phone web-app server for a new canvas, as a child of `parent`.
    using ServerFactory = std::function<QObject *(QObject *parent)>;
    // Process-wide; an empty factory (the default) means no server.
    static void setMobileAppServerFactory(ServerFactory factory);

    explicit MainCanvasState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    QObject *briefing() const { return m_briefing; }
    void setBriefing(QObject *briefing);
    QObject *voiceOutput() const { return m_voiceOutput; }
    void setVoiceOutput(QObject *voiceOutput);
    QObject *mobileAppServer() const { return m_mobileAppServer; }
    QObject *memGuard() const { return m_memGuard; }
    void setMemGuard(QObject *service) { setDevice(m_memGuard, service); }
    QObject *glassesAudio() const { return m_glassesAudio; }
    void setGlassesAudio(QObject *service) { setDevice(m_glassesAudio, service); }
    QObject *glassesContext() const { return m_glassesContext; }
    void setGlassesContext(QObject *service) { setDevice(m_glassesContext, service); }
    QObject *iphoneCompute() const { return m_iphoneCompute; }
    void setIphoneCompute(QObject *service) { setDevice(m_iphoneCompute, service); }
    QObject *homePod() const { return m_homePod; }
    void setHomePod(QObject *service) { setDevice(m_homePod, service); }

    bool showingTagSheet() const { return m_showingTagSheet; }
    void setShowingTagSheet(bool on);
    const QString &tagDraft() const { return m_tagDraft; }
    void setTagDraft(const QString &text);
    bool showingMobileInstall() const { return m_showingMobileInstall; }
    void setShowingMobileInstall(bool on);
    bool showingGlassesConnect() const { return m_showingGlassesConnect; }
    void setShowingGlassesConnect(bool on);
    bool showingCameraPreview() const { return m_showingCameraPreview; }
    void setShowingCameraPreview(bool on);
    bool cameraVisionInFlight() const { return m_cameraVisionInFlight; }
    void setCameraVisionInFlight(bool on);
    QVariant cameraCaption() const { return m_cameraCaption; }
    void setCameraCaption(const QVariant &caption);
    bool brainConsoleOpen() const { return m_brainConsoleOpen; }
    void setBrainConsoleOpen(bool open);
    QStringList briefShownToday() const { return m_rail->briefShownTodayIDs(); }
    void setBriefShownToday(const QStringList &ids) { m_rail->setBriefShownToday(ids); }
    const QString &briefShownDate() const { return m_rail->briefShownDate(); }
    void setBriefShownDate(const QString &date) { m_rail->setBriefShownDate(date); }
    AgentRailState *rail() const { return m_rail; }
    QVariant soulDashboardAgent() const { return m_soulDashboardAgent; }
    void setSoulDashboardAgent(const QVariant &agentID);
    const QString &soulDashboardInitialTab() const { return m_soulDashboardInitialTab; }
    void setSoulDashboardInitialTab(const QString &tab);
    bool showTopology() const { return m_showTopology; }
    void setShowTopology(bool open);

    QString chatCaption() const;
    QVariant activeSurfaceLabel() const;

    // ---- Canvas ------------------------------------------------------------
    // Every time the canvas is shown: starts the phone web-app server, which
    // itself ignores a start while it listens.
    Q_INVOKABLE void canvasShown();
    // The soul dashboard's own close action clears agent and tab; a dismissal
    // by the window (Escape, a click outside) clears the agent only, so the
    // next opening finds the tab again.
    Q_INVOKABLE void dismissSoulDashboard();
    Q_INVOKABLE void soulDashboardDismissedByWindow();
    // Either dismissal of the brief video.
    Q_INVOKABLE void dismissBrief();

    // ---- Camera chip -------------------------------------------------------
    // Opens or closes the preview; opening starts a camera that is not running.
    // Closing leaves it running.
    Q_INVOKABLE void cameraChipClicked();
    // Captions the newest frame; its outcome lands in cameraCaption.
    Q_INVOKABLE void captureCameraCaption();
    QObject *camera() const;
    CameraCaptioner *cameraCaptioner() const { return m_cameraCaptioner; }

    // ---- Chat column -------------------------------------------------------
    // The "Setup" shortcut: asks the main window for the setup drawer.
    Q_INVOKABLE void reopenSetup();
    // The "Souls & training" shortcut: the designer's soul dashboard, whoever
    // is the target.
    Q_INVOKABLE void openSoulsAndTraining();
    Q_INVOKABLE void toggleTopology() { setShowTopology(!m_showTopology); }

    // An application service by its QML type name, for the partner views
    // that take one; null when this build has none.
    Q_INVOKABLE QObject *service(const QString &typeName) const;

signals:
    void chatChanged();
    void briefingChanged();
    void voiceOutputChanged();
    void devicesChanged();
    void showingTagSheetChanged();
    void tagDraftChanged();
    void showingMobileInstallChanged();
    void showingGlassesConnectChanged();
    void showingCameraPreviewChanged();
    void cameraVisionInFlightChanged();
    void cameraCaptionChanged();
    void cameraChanged();
    void brainConsoleOpenChanged();
    void briefShownTodayChanged();
    void briefShownDateChanged();
    void soulDashboardAgentChanged();
    void soulDashboardInitialTabChanged();
    void showTopologyChanged();
    void chatCaptionChanged();
    void activeSurfaceLabelChanged();

private:
    void refreshActiveSurfaceLabel();
    void setDevice(QPointer<QObject> &slot, QObject *service);
    void lookUpDevices();

    QPointer<ChatViewModel> m_chat;
    QPointer<QObject> m_briefing;
    QPointer<QObject> m_voiceOutput;
    QPointer<QObject> m_mobileAppServer;
    QPointer<QObject> m_memGuard;
    QPointer<QObject> m_glassesAudio;
    QPointer<QObject> m_glassesContext;
    QPointer<QObject> m_iphoneCompute;
    QPointer<QObject> m_homePod;
    QList<QMetaObject::Connection> m_chatConnections;

    bool m_showingTagSheet = false;
    QString m_tagDraft;
    bool m_showingMobileInstall = false;
    bool m_showingGlassesConnect = false;
    bool m_showingCameraPreview = false;
    bool m_cameraVisionInFlight = false;
    QVariant m_cameraCaption;
    bool m_brainConsoleOpen = false;
    AgentRailState *m_rail = nullptr;
    CameraCaptioner *m_cameraCaptioner = nullptr;
    QVariant m_soulDashboardAgent;
    QString m_soulDashboardInitialTab;
    bool m_showTopology = false;
    QVariant m_activeSurfaceLabel;
};
