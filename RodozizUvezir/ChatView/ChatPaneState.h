#pragma once

#include "ChatModeChoice.h"

#include "ChatReplyActions.h"

#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Chat/ModelBadges.h"
#include "Lanes/ClusterClient.h"
#include "VoiceInput/AudioListenService.h"
#include "VoiceInput/SpeechService.h"
#include "VoiceInput/VoiceModeService.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The view state of one chat pane (composer, attachments, press-to-talk
// flags, meeting participants, composer height, pane flags) and the small
// decisions its views forward here. Each pane has its own; the services are
// shared. Links left unset are taken from the QML environment when the pane
// is built; a missing voice partner disables the voice controls.
class ChatPaneState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY clusterChanged)
    Q_PROPERTY(MeetingService *meeting READ meeting WRITE setMeeting NOTIFY meetingChanged)
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY voiceModeChanged)
    Q_PROPERTY(SpeechService *speech READ speech WRITE setSpeech NOTIFY speechChanged)
    Q_PROPERTY(bool voiceAvailable READ voiceAvailable NOTIFY speechChanged)
    // The listen-and-remember recorder behind the listen button.
    Q_PROPERTY(AudioListenService *audioListen READ audioListen WRITE setAudioListen NOTIFY audioListenChanged)
    Q_PROPERTY(bool listenAvailable READ listenAvailable NOTIFY audioListenChanged)
    // The listen button's idle colour and the accent of its replies.
    Q_PROPERTY(QColor listenAccent READ listenAccentColour CONSTANT)

    // "standard" or "singleWave"; other texts are ignored.
    Q_PROPERTY(QString voicePresentation READ voicePresentation WRITE setVoicePresentation NOTIFY voicePresentationChanged)
    Q_PROPERTY(QString composer READ composer WRITE setComposer NOTIFY composerChanged)
    // Whether the editor holds the whole composer; otherwise it shows the
    // preview, read-only, and the note says why.
    Q_PROPERTY(bool composerFitsEditor READ composerFitsEditor NOTIFY composerChanged)
    Q_PROPERTY(QString composerPreview READ composerPreview NOTIFY composerChanged)
    Q_PROPERTY(QString composerNote READ composerNote NOTIFY composerChanged)
    Q_PROPERTY(QList<QUrl> attachedFiles READ attachedFiles NOTIFY attachedFilesChanged)
    Q_PROPERTY(bool pressToTalkActive READ pressToTalkActive WRITE setPressToTalkActive NOTIFY pressToTalkActiveChanged)
    Q_PROPERTY(bool pressToTalkSubmitting READ pressToTalkSubmitting WRITE setPressToTalkSubmitting NOTIFY pressToTalkSubmittingChanged)
    Q_PROPERTY(QStringList meetingParticipants READ meetingParticipants WRITE setMeetingParticipants NOTIFY meetingParticipantsChanged)
    Q_PROPERTY(qreal composerHeight READ composerHeight NOTIFY composerHeightChanged)
    Q_PROPERTY(qreal composerMinHeight READ composerMinHeight CONSTANT)
    Q_PROPERTY(qreal composerMaxHeight READ composerMaxHeight CONSTANT)
    Q_PROPERTY(bool workflowActive READ workflowActive WRITE setWorkflowActive NOTIFY workflowActiveChanged)
    Q_PROPERTY(bool lineageActive READ lineageActive WRITE setLineageActive NOTIFY lineageActiveChanged)
    Q_PROPERTY(bool twinActive READ twinActive WRITE setTwinActive NOTIFY twinActiveChanged)
    // Meeting was chosen in the mode menu: the composer picks participants
    // and its next message starts a meeting.
    Q_PROPERTY(bool meetingArmed READ meetingArmed WRITE setMeetingArmed NOTIFY meetingArmedChanged)
    // Voice failures for the warning row; empty while there is none.
    Q_PROPERTY(QString voiceErrorMessage READ voiceErrorMessage NOTIFY voiceErrorMessageChanged)

    // Derived.
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(QString attachDialogTitle READ attachDialogTitle NOTIFY attachDialogTitleChanged)
    Q_PROPERTY(QString callerLabel READ callerLabel NOTIFY callerLabelChanged)
    // The iterate, speak and rating chips under each reply.
    Q_PROPERTY(ChatReplyActions *replyActions READ replyActions CONSTANT)

    // Header: interaction mode, model badges, agent picker.
    Q_PROPERTY(ChatModeChoice currentChatMode READ currentChatMode NOTIFY currentChatModeChanged)
    // The menu's rows, as ChatModeChoice values in menu order.
    Q_PROPERTY(QVariantList chatModeChoices READ chatModeChoices CONSTANT)
    // A ModelBadges::QualityBadge / RoutingBadge, or null while absent.
    Q_PROPERTY(QVariant qualityBadge READ qualityBadgeValue NOTIFY qualityBadgeChanged)
    Q_PROPERTY(QVariant routingBadge READ routingBadgeValue NOTIFY routingBadgeChanged)
    Q_PROPERTY(QStringList selectableAgentSlugs READ selectableAgentSlugs NOTIFY selectableAgentSlugsChanged)
    Q_PROPERTY(QString agentPickerLabel READ agentPickerLabel NOTIFY agentPickerLabelChanged)
    // Meeting participants: the chip row's condition and entries
    // ({id, title, selected, accent, help}) in the public cast's order.
    Q_PROPERTY(bool showsParticipantChips READ showsParticipantChips NOTIFY showsParticipantChipsChanged)
    Q_PROPERTY(QVariantList participantChips READ participantChips NOTIFY meetingParticipantsChanged)
    Q_PROPERTY(QString participantCountText READ participantCountText NOTIFY meetingParticipantsChanged)

public:
    static inline const QString standardStyle = QStringLiteral("standard");
    static inline const QString singleWaveStyle = QStringLiteral("singleWave");

    // The file dialog's choice: the chosen files, or nothing when cancelled.
    using FilePicker = std::function<std::optional<QList<QUrl>>(const QString &title)>;
    // Replaces the dialog (tests); an empty function restores it.
    static void setFilePicker(FilePicker picker);

    // Runs `call` once after `delay` on the main thread, even when the pane
    // is gone by then. Tests replace it with a manual timer; an empty
    // function restores the real one.
    using DelayedCall = std::function<void(std::chrono::milliseconds delay, std::function<void()> call)>;
    static void setDelayedCall(DelayedCall delayedCall);
    static constexpr std::chrono::milliseconds meetingStartDelay{600};
    static constexpr int meetingRounds = 3;
    static constexpr qsizetype minimumMeetingParticipants = 2;

    // Press-to-talk: the transcript stable this long is sent; the reply is
    // checked for playback this long after the send returned.
    static constexpr std::chrono::milliseconds pressToTalkSilence{4000};
    static constexpr std::chrono::milliseconds playbackCheckDelay{350};
    static inline const QString listenAgentID = QStringLiteral("o");
    static inline const QString listenReplyPrefix = QStringLiteral("🎵 ");
    static inline const QColor listenAccent = QColor(0x8C, 0x5C, 0xF5);

    // Opens the desktop's microphone settings; tests replace it, an empty
    // function restores the real one.
    using SettingsOpener = std::function<void()>;
    static void setSettingsOpener(SettingsOpener opener);

    static constexpr qreal minComposerHeight = 60;
    static constexpr qreal maxComposerHeight = 300;

    explicit ChatPaneState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    ClusterClient *cluster() const { return m_cluster; }
    void setCluster(ClusterClient *cluster);
    MeetingService *meeting() const { return m_meeting; }
    void setMeeting(MeetingService *meeting);
    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);
    SpeechService *speech() const { return m_speech; }
    void setSpeech(SpeechService *speech);
    bool voiceAvailable() const { return m_speech != nullptr; }
    AudioListenService *audioListen() const { return m_audioListen; }
    void setAudioListen(AudioListenService *audioListen);
    bool listenAvailable() const { return m_audioListen != nullptr; }
    QColor listenAccentColour() const { return listenAccent; }

    const QString &voicePresentation() const { return m_voicePresentation; }
    void setVoicePresentation(const QString &style);
    const QString &composer() const { return m_composer; }
    void setComposer(const QString &text);
    bool composerFitsEditor() const { return m_composerFitsEditor; }
    QString composerPreview() const;
    QString composerNote() const;
    const QList<QUrl> &attachedFiles() const { return m_attachedFiles; }
    bool pressToTalkActive() const { return m_pressToTalkActive; }
    void setPressToTalkActive(bool on);
    bool pressToTalkSubmitting() const { return m_pressToTalkSubmitting; }
    void setPressToTalkSubmitting(bool on);
    const QStringList &meetingParticipants() const { return m_meetingParticipants; }
    void setMeetingParticipants(const QStringList &ids);
    qreal composerHeight() const { return m_composerHeight; }
    qreal composerMinHeight() const { return minComposerHeight; }
    qreal composerMaxHeight() const { return maxComposerHeight; }
    bool workflowActive() const { return m_workflowActive; }
    void setWorkflowActive(bool on);
    bool lineageActive() const { return m_lineageActive; }
    void setLineageActive(bool on);
    bool twinActive() const { return m_twinActive; }
    void setTwinActive(bool on);
    bool meetingArmed() const { return m_meetingArmed; }
    void setMeetingArmed(bool on);
    const QString &voiceErrorMessage() const { return m_voiceErrorMessage; }

    bool canSend() const;
    QString attachDialogTitle() const;
    QString callerLabel() const;

    // ---- Composer ----------------------------------------------------------
    // Builds the message, empties the composer and the attachments at once and
    // hands the message to the engine on the next turn of the event loop.
    Q_INVOKABLE void submit();
    // Return in the editor: submits and returns true (key consumed) only
    // without Shift, with sendable text and no send running.
    Q_INVOKABLE bool handleReturn(bool shiftHeld);
    // Paste in the editor over its selection: a clipboard text that would
    // make the composer too long for the editor goes straight into the
    // composer (returns true); anything else is the editor's own paste.
    Q_INVOKABLE bool pasteIntoComposer(int selectionStart, int selectionEnd);
    // The measured text height; stored clamped when it moved more than a point.
    Q_INVOKABLE void reportComposerHeight(qreal height);
    Q_INVOKABLE void cancelRequest();

    // ---- Attachments -------------------------------------------------------
    Q_INVOKABLE void pickFiles();
    // Local files only, each once.
    Q_INVOKABLE void handleFileDrop(const QList<QUrl> &urls);
    // Every equal entry.
    Q_INVOKABLE void removeAttachment(const QUrl &url);
    Q_INVOKABLE static QString iconName(const QUrl &url);
    Q_INVOKABLE static QString fileName(const QUrl &url) { return url.fileName(); }
    Q_INVOKABLE static QString localPath(const QUrl &url) { return url.toLocalFile(); }

    // ---- Speech mirroring --------------------------------------------------
    Q_INVOKABLE void mirrorTranscript(const QString &transcript);
    Q_INVOKABLE void recognizerListeningChanged(bool listening);

    // ---- Press-to-talk and listen mode --------------------------------------
    // The microphone control: runs togglePressToTalk, not awaited.
    Q_INVOKABLE void micTapped();
    QCoro::Task<> togglePressToTalk();
    Q_INVOKABLE void toggleListen();
    Q_INVOKABLE void schedulePressToTalkAutoSend();
    // The single exit of every dictation.
    QCoro::Task<> submitPressToTalkTranscript(QString text);
    Q_INVOKABLE void openMicrophonePrivacySettings();
    // Runs `call` after `delay` through the replaceable delayed call.
    static void runDelayed(std::chrono::milliseconds delay, std::function<void()> call);

    // ---- Message list and bubbles ------------------------------------------
    Q_INVOKABLE bool isDesignerArtifact(const QString &author) const;

    // ---- Reply actions -----------------------------------------------------
    ChatReplyActions *replyActions() const { return m_replyActions; }
    // The iterate chip's action on a reply's body.
    Q_INVOKABLE void triggerIterate(const QString &body) { m_replyActions->triggerIterate(body); }

    // ---- Header: interaction mode, model badges, agent picker ------------
    ChatModeChoice currentChatMode() const;
    QVariantList chatModeChoices() const;
    // In order: stop a running meeting unless Meeting is chosen, set the pane
    // flags (Meeting arms the composer's meeting start), the engine's chat
    // mode, the voice loop's continuous flag. Nothing is started or sent.
    void setMode(ChatModeChoice choice);
    // By raw value ("plan", "chat", …); unknown texts change nothing.
    Q_INVOKABLE void setMode(const QString &rawValue);
    std::optional<ModelBadges::QualityBadge> qualityBadge() const;
    std::optional<ModelBadges::RoutingBadge> routingBadge() const;
    Q_INVOKABLE void togglePinManualOnly();
    Q_INVOKABLE void toggleAutoCritic();
    QStringList selectableAgentSlugs() const;
    // The cast's ids without the hidden ones, in the cast's order; the
    // public ids (hidden ones included) when nothing remains.
    static QStringList selectableSlugs(const QList<Agent> &cast);
    QString agentPickerLabel() const;
    // Sets the engine's target agent and nothing else.
    Q_INVOKABLE void chooseAgent(const QString &agentID);

    // ---- Meeting strip, participants and start -----------------------------
    Q_INVOKABLE void stopMeeting();
    bool showsParticipantChips() const;
    QVariantList participantChips() const;
    QString participantCountText() const;
    // Adds an unchosen agent; drops a chosen one only while more than two remain.
    Q_INVOKABLE void toggleParticipant(const QString &agentID);
    // Whether a meeting on this topic researches it first.
    static bool wantsResearch(const QString &topic);
    // The composer's meeting start: with a topic and at least two chosen
    // agents, clears the composer and attachments, sends the topic and starts
    // the meeting shortly after. Returns whether it started; changes nothing
    // otherwise.
    bool startMeetingFromComposer();

signals:
    void chatChanged();
    void clusterChanged();
    void meetingChanged();
    void voiceModeChanged();
    void speechChanged();
    void audioListenChanged();
    // A dictation starts: the editor takes the keyboard focus.
    void composerFocusRequested();
    void voicePresentationChanged();
    void composerChanged();
    void attachedFilesChanged();
    void pressToTalkActiveChanged();
    void pressToTalkSubmittingChanged();
    void meetingParticipantsChanged();
    void composerHeightChanged();
    void workflowActiveChanged();
    void lineageActiveChanged();
    void twinActiveChanged();
    void meetingArmedChanged();
    void voiceErrorMessageChanged();
    void canSendChanged();
    void attachDialogTitleChanged();
    void callerLabelChanged();
    void currentChatModeChanged();
    void qualityBadgeChanged();
    void routingBadgeChanged();
    void selectableAgentSlugsChanged();
    void agentPickerLabelChanged();
    void showsParticipantChipsChanged();

private:
    void setAttachedFiles(QList<QUrl> files);
    bool speechIsListening() const;
    VoiceOutputService *voiceOutput() const;
    void cancelPressToTalkAutoSend();
    void sendIfStillStable(const QString &snapshot);
    void onFinalTranscript(const QString &text);
    QCoro::Task<> waitDelayed(std::chrono::milliseconds delay);
    QCoro::Task<> postListenReply();
    void speakNewestReply();
    // Follows the errors of the speech service and the voice loop.
    void linkVoiceErrors();
    void updateVoiceErrorMessage();
    bool meetingActive() const;
    // Follows the services the header reads; called whenever a link changes.
    void linkHeader();
    void emitModeInputsChanged();
    QVariant qualityBadgeValue() const;
    QVariant routingBadgeValue() const;

    QPointer<ChatViewModel> m_chat;
    QPointer<ClusterClient> m_cluster;
    QPointer<MeetingService> m_meeting;
    QPointer<VoiceModeService> m_voiceMode;
    QPointer<SpeechService> m_speech;
    QPointer<AudioListenService> m_audioListen;
    QList<QMetaObject::Connection> m_voiceErrorLinks;
    // Each arming of the auto-send wait outdates the earlier ones.
    quint64 m_autoSendGeneration = 0;
    QMetaObject::Connection m_chatTarget, m_chatSelection, m_clusterModels;
    QList<QMetaObject::Connection> m_headerLinks;

    QString m_voicePresentation = standardStyle;
    QString m_composer;
    bool m_composerFitsEditor = true;
    QList<QUrl> m_attachedFiles;
    bool m_pressToTalkActive = false;
    bool m_pressToTalkSubmitting = false;
    QStringList m_meetingParticipants;
    qreal m_composerHeight = minComposerHeight;
    bool m_workflowActive = false;
    bool m_lineageActive = false;
    bool m_twinActive = false;
    bool m_meetingArmed = false;
    QString m_voiceErrorMessage;
    ChatReplyActions *m_replyActions = nullptr;
};
