#pragma once

#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "VoiceInput/VoiceModeService.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// What the agent rail does and shows: the fixed role lines, skill tags and
// dialogue partners of its cards, each card's interaction state, and a click
// on a card (make the agent the target, welcome the user with today's brief
// or a greeting line, start a timed dialogue while a hands-free conversation
// is live). It keeps the first-touch record: which agents' briefs were opened
// on the current UTC day, in memory only.
//
// Partners are non-owning links, each optional. Voice output, the greeting
// service and the briefing service are reached through their published
// interface only (`isSpeaking`; `generate(agentID, kind)` returning the line,
// kind "" for none; `openBrief(agentID)`), so any object offering it will do.
// Links left unset are taken from the QML environment when the rail is built.
// QML knows it as AgentRailState once the application object exists.
class AgentRailState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(MeetingService *meeting READ meeting WRITE setMeeting NOTIFY meetingChanged)
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY voiceModeChanged)
    Q_PROPERTY(QObject *voiceOutput READ voiceOutput WRITE setVoiceOutput NOTIFY voiceOutputChanged)
    Q_PROPERTY(QObject *greeting READ greeting WRITE setGreeting NOTIFY greetingChanged)
    Q_PROPERTY(QObject *briefing READ briefing WRITE setBriefing NOTIFY briefingChanged)

    Q_PROPERTY(QStringList agentIDs READ agentIDs CONSTANT)
    // The chat engine's target, "" without an engine.
    Q_PROPERTY(QString selectedAgent READ selectedAgent NOTIFY selectedAgentChanged)
    // The state the selected card shows; every other card is idle.
    Q_PROPERTY(InteractionState selectedState READ selectedState NOTIFY selectedStateChanged)
    // The first-touch record: the UTC date "yyyy-MM-dd" ("" at first) and the
    // agents whose brief a first touch opened on it, sorted.
    Q_PROPERTY(QString briefShownDate READ briefShownDate WRITE setBriefShownDate NOTIFY briefShownChanged)
    Q_PROPERTY(QStringList briefShownToday READ briefShownTodayIDs WRITE setBriefShownToday NOTIFY briefShownChanged)

public:
    enum class InteractionState { idle, wakingUp, listening, thinking, speaking };
    Q_ENUM(InteractionState)

    using Clock = std::function<QDateTime()>;

    static inline const QString dialogueTopicStart = QStringLiteral("an open, useful exchange between ");
    static constexpr int dialogueSeconds = 1800;

    explicit AgentRailState(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;
    // Fills every unset link from the environment of `viewObject`'s engine.
    void lookUpPartners(const QObject *viewObject);

    // ---- The cards' fixed facts (exact, case-sensitive ids) ----------------
    // Pure functions of the id; members only so views can call them.
    Q_INVOKABLE QString railRole(const QString &agentID) const;
    Q_INVOKABLE QStringList railSkills(const QString &agentID) const;
    Q_INVOKABLE QString defaultPartner(const QString &agentID) const;
    // The built-in title, else the id capitalised.
    Q_INVOKABLE QString displayName(const QString &agentID) const;
    // The built-in accent, else an opaque mid grey.
    Q_INVOKABLE QColor accent(const QString &agentID) const;
    // The cards, top to bottom.
    QStringList agentIDs() const;

    // ---- Card state --------------------------------------------------------
    QString selectedAgent() const;
    InteractionState selectedState() const;
    Q_INVOKABLE AgentRailState::InteractionState interactionState(const QString &agentID) const;
    // The same as its name ("idle", "listening", …), for the views.
    Q_INVOKABLE QString interactionStateName(const QString &agentID) const;

    // ---- A click on a card: selectAgent, then fireGreeting -----------------
    Q_INVOKABLE void selectAgent(const QString &agentID);
    Q_INVOKABLE void fireGreeting(const QString &agentID);
    // A continuous hands-free conversation in any state but idle and ended.
    Q_INVOKABLE bool isInActiveConversation() const;
    Q_INVOKABLE void startSustainedDialogue(const QString &seedAgentID);
    // The body of the newest message by "You".
    std::optional<QString> lastUserUtterance() const;

    // ---- First-touch record ------------------------------------------------
    // Rolls the record over to today's UTC date, then: is this the agent's
    // first brief of the day?
    Q_INVOKABLE bool shouldOpenBriefForFirstTouch(const QString &agentID);
    Q_INVOKABLE void recordBriefShown(const QString &agentID);
    const QString &briefShownDate() const { return m_briefShownDate; }
    const QSet<QString> &briefShownToday() const { return m_briefShownToday; }
    QStringList briefShownTodayIDs() const;
    // For a host that keeps the record with the rest of its view state.
    void setBriefShownDate(const QString &date);
    void setBriefShownToday(const QStringList &agentIDs);
    // The clock's instant as a UTC date "yyyy-MM-dd".
    QString today() const;
    // Tests set the instant; an empty function restores the system clock.
    void setClock(Clock clock);

    // ---- Links -------------------------------------------------------------
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    MeetingService *meeting() const { return m_meeting; }
    void setMeeting(MeetingService *meeting);
    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);
    QObject *voiceOutput() const { return m_voiceOutput; }
    void setVoiceOutput(QObject *voiceOutput);
    QObject *greeting() const { return m_greeting; }
    void setGreeting(QObject *greeting);
    QObject *briefing() const { return m_briefing; }
    void setBriefing(QObject *briefing);

signals:
    void chatChanged();
    void meetingChanged();
    void voiceModeChanged();
    void voiceOutputChanged();
    void greetingChanged();
    void briefingChanged();
    void selectedAgentChanged();
    void selectedStateChanged();
    void briefShownChanged();

private slots:
    void refreshSelectedState();
    // A brief the first touch asked for could not be prepared: the agent
    // greets instead, so the touch is never answered by nothing.
    void greetAfterFailedBrief(const QString &agentKey);
    // A brief that shows needs no greeting.
    void forgetPresentedBrief();

private:
    VoiceModeService::State voiceState() const;
    bool outputIsSpeaking() const;
    void targetAndDesign(const QString &agentID);
    void openBrief(const QString &agentID);
    void appendGreeting(const QString &agentID);
    // Follows `object`'s published `property`, when it publishes one.
    QMetaObject::Connection followProperty(QObject *object, const char *property);

    QPointer<ChatViewModel> m_chat;
    QPointer<MeetingService> m_meeting;
    QPointer<VoiceModeService> m_voiceMode;
    QPointer<QObject> m_voiceOutput;
    QPointer<QObject> m_greeting;
    QPointer<QObject> m_briefing;
    QList<QMetaObject::Connection> m_chatLinks;
    QMetaObject::Connection m_voiceModeLink;
    QMetaObject::Connection m_voiceOutputLink;
    QMetaObject::Connection m_briefFailureLink;
    QMetaObject::Connection m_briefPresentedLink;
    // Agents whose first touch opened a brief, by brief key, until it fails.
    QHash<QString, QString> m_briefsAwaited;

    InteractionState m_selectedState = InteractionState::idle;
    QString m_briefShownDate;
    QSet<QString> m_briefShownToday;
    Clock m_clock;
};
