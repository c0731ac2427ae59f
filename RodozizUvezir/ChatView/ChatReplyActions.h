#pragma once

#include "ReplyActionRules.h"

#include "Capture/CaptureService.h"
#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The actions under a reply, for one chat pane: the iterate chip that runs
// the designer/critic loop on the reply's design, the speak chip, and the
// up, down and star chips that keep the reply as a liked, disliked or saved
// example of the agent addressed now. Nothing is stored here: every chip
// reads the services each time. A partner left unset is found in the QML
// environment, else through the chat engine's own link; without the loop the
// iterate chip is hidden, without voice output the speak chip is disabled,
// without capture only the profile is written.
class ChatReplyActions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool iterateAvailable READ iterateAvailable NOTIFY iterateAvailableChanged)
    // True while any revision loop runs; every iterate chip is disabled then.
    Q_PROPERTY(bool iterating READ iterating NOTIFY iteratingChanged)
    // "Iterate", or "Iter 2/3" while a loop runs (see iterateLabelFor).
    Q_PROPERTY(QString iterateLabel READ iterateLabel NOTIFY iterateLabelChanged)
    Q_PROPERTY(bool speakAvailable READ speakAvailable NOTIFY speakAvailableChanged)
    // The id text of the message being read aloud; empty while nothing speaks.
    Q_PROPERTY(QString speakingMessageID READ speakingMessageID NOTIFY speakingMessageIDChanged)
    // Moves whenever a reply's rating may read differently (profile or
    // target agent changed); the chips re-read their state on it.
    Q_PROPERTY(int feedbackRevision READ feedbackRevision NOTIFY feedbackRevisionChanged)
    // No chat model of this machine for the loop: every iterate chip is
    // disabled and its help says what to do.
    Q_PROPERTY(bool iterateBlocked READ iterateBlocked NOTIFY iterateBlockedChanged)
    Q_PROPERTY(QString iterateHelp READ iterateHelp NOTIFY iterateBlockedChanged)

public:
    using Feedback = ReplyActionRules::Feedback;

    static inline const QString iterateHelpText =
        QStringLiteral("Run Designer ↔ Reviewer critic-loop up to 3 times to clear all issues");
    static inline const QString iterateBlockedHelpText =
        QStringLiteral("Needs a local chat model — install one from Browse free models");

    explicit ChatReplyActions(QObject *parent = nullptr);

    void setChat(ChatViewModel *chat);
    void setDesignLoop(DesignLoop *loop);
    void setDesignProject(DesignProjectViewModel *project);
    void setProfileStore(ProfileStore *store);
    void setCapture(CaptureService *capture);
    void setVoiceOutput(VoiceOutputService *voiceOutput);
    // Fills each unset link from the environment of `viewObject`, else from
    // the chat engine's links.
    void resolveLinks(const QObject *viewObject);

    DesignLoop *designLoop() const { return m_designLoop; }
    DesignProjectViewModel *designProject() const { return m_designProject; }
    ProfileStore *profileStore() const { return m_profileStore; }
    CaptureService *capture() const { return m_capture; }
    VoiceOutputService *voiceOutput() const { return m_voiceOutput; }

    bool iterateAvailable() const { return m_designLoop != nullptr; }
    bool iterating() const;
    QString iterateLabel() const;
    // Whether the running loop works on the design of this reply.
    Q_INVOKABLE bool iteratesOn(const QString &body) const;
    // The loop's progress under the reply it works on; "Iterate" under any other.
    Q_INVOKABLE QString iterateLabelFor(const QString &body) const;
    bool speakAvailable() const { return m_voiceOutput != nullptr; }
    QString speakingMessageID() const;
    int feedbackRevision() const { return m_feedbackRevision; }
    bool iterateBlocked() const { return m_designLoop && !m_designLoop->canRun(); }
    QString iterateHelp() const { return iterateBlocked() ? iterateBlockedHelpText : iterateHelpText; }

    // ---- Iterate -----------------------------------------------------------
    // Runs the loop on the body's first html block and appends its verdict
    // and design through the engine, also when this pane is gone by then.
    // Does nothing without a complete block, without a loop, while one runs
    // or while it is blocked.
    void triggerIterate(const ChatMessage &message);
    Q_INVOKABLE void triggerIterate(const QString &body);

    // ---- Feedback ----------------------------------------------------------
    Feedback feedbackState(const ChatMessage &message) const;
    void recordFeedback(const ChatMessage &message, Feedback feedback);
    // Label forms for QML: "none", "up", "down", "saved".
    Q_INVOKABLE QString feedbackStateOf(const QString &body) const;
    Q_INVOKABLE void recordFeedback(const QString &body, const QString &label);
    // A chip's tap: clears the lit chip, records any other.
    Q_INVOKABLE void tapFeedback(const QString &body, const QString &chipLabel);
    Q_INVOKABLE static QString feedbackHelp(const QString &chipLabel, bool active);

    // ---- Read aloud --------------------------------------------------------
    Q_INVOKABLE bool isPlaying(const QString &messageID) const;
    // Stops the reply being read, or reads this one in the target agent's voice.
    Q_INVOKABLE void tapSpeak(const QString &messageID, const QString &prose);
    Q_INVOKABLE static QString speakHelp(bool playing);

signals:
    void iterateAvailableChanged();
    void iteratingChanged();
    void iterateBlockedChanged();
    void iterateLabelChanged();
    void speakAvailableChanged();
    void speakingMessageIDChanged();
    void feedbackRevisionChanged();

private:
    std::optional<AgentPreferences> targetPreferences() const;
    QString targetAgent() const;
    void fillLinksFromChat();
    void bumpFeedbackRevision();

    QPointer<ChatViewModel> m_chat;
    QPointer<DesignLoop> m_designLoop;
    QPointer<DesignProjectViewModel> m_designProject;
    QPointer<ProfileStore> m_profileStore;
    QPointer<CaptureService> m_capture;
    QPointer<VoiceOutputService> m_voiceOutput;
    QList<QMetaObject::Connection> m_chatLinks, m_loopLinks, m_profileLinks, m_voiceLinks;
    int m_feedbackRevision = 0;
};
