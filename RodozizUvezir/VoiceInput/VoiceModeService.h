#pragma once

#include "Platform/Async.h"
#include "Platform/VoiceWaits.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class BargeInService;
class SpeechService;

// One chat message as the voice loop reads it.
struct VoiceLoopMessage
{
    QString author;
    QString body;
    bool isError = false;
};

// What the loop uses of the voice output. The services above this folder hand
// it over as functions, so the loop needs none of their headers; `service`
// is the object they belong to, held weakly, and its absence is an absent link.
struct VoiceLoopOutput
{
    QPointer<QObject> service;
    std::function<bool()> isSpeaking;
    std::function<void(const QString &text, const QString &agentID, bool fastPath)> speak;
    std::function<void()> stopAll;
    // Connects `changed` to every change of isSpeaking, for as long as `context` lives.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> watchSpeaking;
};

// What the loop uses of the chat engine.
struct VoiceLoopChat
{
    QPointer<QObject> service;
    std::function<QList<VoiceLoopMessage>()> messages;
    std::function<QString()> targetAgent;
    std::function<void(const QString &)> setTargetAgent;
    // Resumes once the turn has ended, or at once when the text was dropped.
    std::function<QCoro::Task<>(QString)> sendAndWait;
};

// The hands-free conversation: a greeting, then listening until the live
// transcript settles, routing, the chat turn, the spoken reply and listening
// again; talking over the agent cuts it short. Main thread only. A stop is
// final: every step of a turn in flight checks, after each of its waits,
// that the session it belongs to is still the current one.
//
// The members the chat engine and the menus use stay virtual, so their
// tests can stand in a loop of their own.
class VoiceModeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool continuousMode READ continuousMode WRITE setContinuousMode NOTIFY continuousModeChanged)
    // The loop's last error, or null.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(QString currentTranscript READ currentTranscript NOTIFY currentTranscriptChanged)
    Q_PROPERTY(bool hasGreetedThisSession READ hasGreetedThisSession WRITE setHasGreetedThisSession NOTIFY
                   hasGreetedThisSessionChanged)
    Q_PROPERTY(double silenceThreshold READ silenceThreshold WRITE setSilenceThreshold NOTIFY silenceThresholdChanged)
    Q_PROPERTY(double continuousSilenceThreshold READ continuousSilenceThreshold WRITE setContinuousSilenceThreshold
                   NOTIFY continuousSilenceThresholdChanged)
    Q_PROPERTY(double effectiveSilenceThreshold READ effectiveSilenceThreshold NOTIFY effectiveSilenceThresholdChanged)
public:
    enum class State { idle, listening, transcribing, thinking, speaking, interruptPending, ended };
    Q_ENUM(State)

    // Asks the routing daemon which agent should take the text; nothing when it has no answer.
    using Classify = std::function<QCoro::Task<std::optional<QString>>(QString text, QString current)>;
    using TargetProvider = std::function<QString()>;

    static constexpr std::chrono::milliseconds tickInterval{250};
    static constexpr std::chrono::milliseconds thinkingDelay{200};
    static constexpr std::chrono::milliseconds replyPoll{100};
    static constexpr std::chrono::milliseconds rearmDelay{700};
    static constexpr std::chrono::milliseconds greetingFallback{2000};
    static constexpr std::chrono::milliseconds interruptDelay{150};
    static constexpr std::chrono::milliseconds replyLimit{120'000};

    static inline const QString speechMissingMessage = QStringLiteral("voice mode: speech service not attached");
    static inline const QString chatMissingMessage = QStringLiteral("voice mode: chat view model not attached");

    explicit VoiceModeService(Classify classify = {}, VoiceWaits waits = {}, QObject *parent = nullptr);
    ~VoiceModeService() override;

    virtual State state() const { return m_state; }
    virtual bool continuousMode() const { return m_continuousMode; }
    void setContinuousMode(bool on);
    virtual std::optional<QString> lastError() const { return m_lastError; }
    const QString &currentTranscript() const { return m_currentTranscript; }
    bool hasGreetedThisSession() const { return m_hasGreetedThisSession; }
    void setHasGreetedThisSession(bool greeted);
    double silenceThreshold() const { return m_silenceThreshold; }
    void setSilenceThreshold(double seconds);
    double continuousSilenceThreshold() const { return m_continuousSilenceThreshold; }
    void setContinuousSilenceThreshold(double seconds);
    double effectiveSilenceThreshold() const;

    // Links the partners (weakly) and subscribes to their changes.
    void attach(SpeechService *speech, VoiceLoopOutput voiceOutput, VoiceLoopChat chat);
    void attachBargeIn(BargeInService *bargeIn);
    void setTargetProvider(TargetProvider provider) { m_targetProvider = std::move(provider); }

    // Stops an active loop, starts an idle or ended one.
    virtual QCoro::Task<> toggle();
    // Switches voice mode on (greeting first), or re-opens listening.
    virtual QCoro::Task<> start();
    // While speaking: stop speech and listen again; otherwise nothing.
    virtual QCoro::Task<> interrupt();
    // Ends the loop: its timers, the recogniser and speech output; the state becomes ended.
    virtual QCoro::Task<> stop();

    // Listening through interrupt-pending: the loop holds the conversation.
    static bool isActive(State state) { return state != State::idle && state != State::ended; }
    // What the agent says first; `history` when the user has spoken in this chat before.
    static QString greeting(const QString &target, bool history);
    // The reply of a turn: the newest agent message among those from `firstNew` on.
    static QString newestReply(const QList<VoiceLoopMessage> &messages, qsizetype firstNew);

signals:
    void stateChanged();
    void continuousModeChanged();
    void lastErrorChanged();
    void currentTranscriptChanged();
    void hasGreetedThisSessionChanged();
    void silenceThresholdChanged();
    void continuousSilenceThresholdChanged();
    void effectiveSilenceThresholdChanged();

protected:
    QVariant lastErrorValue() const
    {
        const std::optional<QString> error = lastError();
        return error ? QVariant(*error) : QVariant();
    }

private:
    void wireObservers();
    void onTranscriptChanged();
    void onSpeakingChanged();
    void speakGreeting();
    void scheduleGreetingFallback();
    QCoro::Task<> greetingFallbackAfterWait(quint64 session, CancelToken token);
    void cancelGreetingFallback();
    void armMic();
    void startTick();
    void stopTick();
    QCoro::Task<> runTick(CancelToken token);
    void vadTick();
    QCoro::Task<> autoSubmit();
    QCoro::Task<> handleResponseLanded(quint64 session);
    void agentBeganSpeaking();
    void agentEndedSpeaking();
    QCoro::Task<> rearmAfterSpeech(quint64 session);

    bool outputPresent() const { return bool(m_voiceOutput.service); }
    bool outputSpeaking() const;
    bool chatPresent() const { return bool(m_chat.service); }
    // Whether a flow of `session` may go on after a wait.
    bool stillCurrent(quint64 session) const { return session == m_session && m_state != State::ended; }
    QDateTime now() const { return m_waits.clock(); }
    void clearTurn();

    void setState(State state);
    void setLastError(std::optional<QString> error);
    void setCurrentTranscript(const QString &text);

    Classify m_classify;
    VoiceWaits m_waits;

    State m_state = State::idle;
    QString m_currentTranscript;
    std::optional<QString> m_lastError;
    bool m_continuousMode = true;
    bool m_hasGreetedThisSession = false;
    double m_silenceThreshold = 1.5;
    double m_continuousSilenceThreshold = 3.0;

    QPointer<SpeechService> m_speech;
    VoiceLoopOutput m_voiceOutput;
    VoiceLoopChat m_chat;
    QPointer<BargeInService> m_bargeIn;

    std::optional<QDateTime> m_lastPartialTimestamp;
    std::optional<CancelToken> m_vadTimer;
    QString m_lastSeenTranscript;
    QList<QMetaObject::Connection> m_subs;
    qsizetype m_lastMessageCount = 0;
    bool m_rearmMicAfterSpeech = false;
    std::optional<CancelToken> m_greetingArmFallback;
    TargetProvider m_targetProvider;
    bool m_lastSeenSpeaking = false;
    // A new number at every start and stop.
    quint64 m_session = 0;
};
