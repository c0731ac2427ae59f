#pragma once

#include "Lanes/ClusterClient.h"
#include "Platform/Async.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

class ChatViewModel;
class OllamaCatalogService;
class VoiceOutputService;
class WebSearchService;

// Lets several agents of the cast talk a topic through in the chat while the
// user watches: a meeting of fixed rounds closed by the host's synthesis, or a
// timed dialogue of one or two agents that runs until its end time. Each turn
// is one prompt to an Ollama server; the cleaned reply enters the chat through
// the chat engine, so it is logged and spoken like any agent message, and is
// then written to the day's dialogue log as training material.
//
// One run at a time; a start while one runs is ignored. Every link is
// non-owning and may go away at any time; the run holds the service weakly.
class MeetingService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QStringList participants READ participants NOTIFY participantsChanged)
    Q_PROPERTY(QString topic READ topic NOTIFY topicChanged)
    Q_PROPERTY(qint64 round READ round NOTIFY roundChanged)
    Q_PROPERTY(qint64 maxRounds READ maxRounds NOTIFY maxRoundsChanged)
    // null when nobody speaks
    Q_PROPERTY(QVariant currentSpeaker READ currentSpeakerValue NOTIFY currentSpeakerChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    // null when absent
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(QString researchContext READ researchContext NOTIFY researchContextChanged)
    // invalid outside a timed dialogue
    Q_PROPERTY(QDateTime sustainedEndsAt READ sustainedEndsAtValue NOTIFY sustainedEndsAtChanged)
    Q_PROPERTY(qint64 sustainedSecondsRemaining READ sustainedSecondsRemaining NOTIFY sustainedSecondsRemainingChanged)
    Q_PROPERTY(int capturedTurns READ capturedTurns NOTIFY capturedTurnsChanged)

public:
    using Clock = std::function<QDateTime()>;

    // The pacing and the request bounds; tests shorten them.
    struct Timings
    {
        std::chrono::milliseconds kickoffPause{1200};
        std::chrono::milliseconds meetingTurnPause{1500};
        std::chrono::milliseconds dialogueTurnPause{1800};
        std::chrono::milliseconds countdownTick{1000};
        std::chrono::milliseconds turnDeadline{60'000};
        std::chrono::milliseconds synthesisDeadline{90'000};
    };

    static constexpr qint64 sustainedMaxRounds = std::numeric_limits<qint64>::max();
    static constexpr int researchResultLimit = 4;
    static constexpr qsizetype researchBlockBudget = 1500;
    static constexpr qsizetype replyLengthLimit = 600;
    static constexpr int turnTranscriptMessages = 6;
    static constexpr int synthesisTranscriptMessages = 14;
    static constexpr int captureTranscriptMessages = 12;
    // Tried on this machine only, in this order, when an agent has no trained model.
    static const QStringList &fallbackModelNames();

    explicit MeetingService(QObject *parent = nullptr);
    // Ends a running meeting or dialogue; its task then ends quietly.
    ~MeetingService() override;

    // ---- Published state ---------------------------------------------------
    bool isActive() const { return m_isActive; }
    const QStringList &participants() const { return m_participants; }
    const QString &topic() const { return m_topic; }
    qint64 round() const { return m_round; }
    qint64 maxRounds() const { return m_maxRounds; }
    const std::optional<QString> &currentSpeaker() const { return m_currentSpeaker; }
    const QString &statusLine() const { return m_statusLine; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const QString &researchContext() const { return m_researchContext; }
    const std::optional<QDateTime> &sustainedEndsAt() const { return m_sustainedEndsAt; }
    qint64 sustainedSecondsRemaining() const { return m_sustainedSecondsRemaining; }
    int capturedTurns() const { return m_capturedTurns; }
    // The running (or last finished) meeting's id; absent after stop and
    // after a dialogue's end. Captures are written only while it is present.
    const std::optional<QString> &sustainedSessionID() const { return m_sustainedSessionID; }

    // ---- Actions -----------------------------------------------------------
    void attach(ChatViewModel *chat, ClusterClient *cluster, OllamaCatalogService *ollamaCatalog,
                VoiceOutputService *voiceOutput, WebSearchService *webSearch);
    // A meeting of max(rounds, 1) rounds hosted by the first participant,
    // with web research first when asked. Ignored while a run is active.
    Q_INVOKABLE void start(const QString &topic, const QStringList &participants, int rounds, bool research);
    // A timed dialogue of the first two participants (a long take for one)
    // until now + durationSeconds. Ignored while a run is active.
    Q_INVOKABLE void startSustained(const QString &topic, const QStringList &participants, int durationSeconds,
                                    bool research);
    // Ends whatever runs at once; a request in flight reports its cancellation.
    Q_INVOKABLE void stop();

    // ---- The pieces of a turn, public so each can be checked on its own ----
    struct ResolvedModel
    {
        QUrl baseURL;
        QString name;
        friend bool operator==(const ResolvedModel &, const ResolvedModel &) = default;
    };
    // "o-<id>:latest" on the main LAN machine, then on this machine, then
    // the fallback names on this machine; none when nothing fits.
    std::optional<ResolvedModel> resolveLLM(const QString &agentID) const;
    QString buildMeetingPrompt(const QString &agentID, qint64 round, const QString &transcript) const;
    QString synthesisPrompt(const QString &host) const;
    static QString roleHint(const QString &agentID);
    // Trimmed, one leading speaker label of a participant removed, then
    // bounded to 600 characters followed by "…".
    QString sanitize(const QString &reply) const;
    // The last `maxMessages` chat messages as "author: body" lines; "" without a chat.
    QString recentTranscript(int maxMessages) const;
    // Options by the host of `baseURL`: this machine gets a small context
    // and an unload right after the reply, any other host a large one kept 30 min.
    static ClusterClient::OllamaTextRequest requestBody(const ResolvedModel &model, const QString &prompt,
                                                       std::optional<bool> think);
    // The built-in title, else the id with each word capitalised.
    static QString displayName(const QString &agentID);
    // Replaces the phrases by which a page could take over the model's
    // instructions with "[redacted]", then bounds the text to 4000
    // user-perceived characters followed by "…". Pure; never fails.
    static QString sanitizeForPromptInjection(const QString &text);
    // "~/.claude/data/lora-train/learning/agent-dialogue-<local date>.jsonl"
    // for `now`; creates the folder on the way (a failure shows at the append).
    static QString dialogueCaptureURL(const QDateTime &now);

    // ---- Test seams --------------------------------------------------------
    void setTimings(const Timings &timings) { m_timings = timings; }
    const Timings &timings() const { return m_timings; }
    // The clock of end times, the countdown, capture stamps and day files.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }

signals:
    void isActiveChanged();
    void participantsChanged();
    void topicChanged();
    void roundChanged();
    void maxRoundsChanged();
    void currentSpeakerChanged();
    void statusLineChanged();
    void lastErrorChanged();
    void researchContextChanged();
    void sustainedEndsAtChanged();
    void sustainedSecondsRemainingChanged();
    void capturedTurnsChanged();

private:
    enum class PromptMode { meeting, dialogue, longTake };

    // The run's steps. Each takes the run's token and re-checks the service
    // after every await.
    QCoro::Task<> runMeeting(QString topic, bool research, CancelToken run);
    QCoro::Task<> runSustained(QString topic, bool research, CancelToken run);
    QCoro::Task<> runResearch(QString topic, QPointer<WebSearchService> webSearch, CancelToken run);
    // Researches first when asked; false when the service went or the run was stopped meanwhile.
    QCoro::Task<bool> researchBeforeRounds(QString topic, bool research, CancelToken run);
    QCoro::Task<> runLoop(CancelToken run);
    QCoro::Task<> runSustainedLoop(CancelToken run);
    QCoro::Task<> runTicker(CancelToken ticker);
    // The id of the message this turn posted (its reply or its passing
    // message), or nothing when it posted none.
    QCoro::Task<std::optional<QUuid>> runTurn(QString agentID, qint64 round, CancelToken run);
    QCoro::Task<> runSynthesis(QString host, CancelToken run);
    // Writes the turn's posted message with its context to the day's log.
    void captureLastTurn(const QString &speaker, qint64 round, const std::optional<QUuid> &posted);
    // Appends one line; the file is created private (600) when new.
    static std::optional<QString> appendToFile(const QString &path, const QByteArray &line);

    std::optional<QUuid> post(const QString &text, const QString &agentID);
    PromptMode promptMode() const;
    bool endTimeReached() const;
    // Ends a run that finished by itself (not one stopped), as stop() would
    // leave the state, but keeping the countdown and the meeting's session id.
    void finishMeeting();
    void finishDialogue();
    void cancelTicker();

    void setIsActive(bool active);
    void setParticipants(const QStringList &participants);
    void setTopic(const QString &topic);
    void setRound(qint64 round);
    void setMaxRounds(qint64 rounds);
    void setCurrentSpeaker(const std::optional<QString> &speaker);
    void setStatusLine(const QString &line);
    void setLastError(const std::optional<QString> &error);
    void setResearchContext(const QString &context);
    void setSustainedEndsAt(const std::optional<QDateTime> &endsAt);
    void setSustainedSecondsRemaining(qint64 seconds);
    void setCapturedTurns(int count);

    QVariant currentSpeakerValue() const;
    QVariant lastErrorValue() const;
    QDateTime sustainedEndsAtValue() const { return m_sustainedEndsAt.value_or(QDateTime()); }

    bool m_isActive = false;
    QStringList m_participants;
    QString m_topic;
    qint64 m_round = 0;
    qint64 m_maxRounds = 3;
    std::optional<QString> m_currentSpeaker;
    QString m_statusLine;
    std::optional<QString> m_lastError;
    QString m_researchContext;
    std::optional<QDateTime> m_sustainedEndsAt;
    qint64 m_sustainedSecondsRemaining = 0;
    int m_capturedTurns = 0;
    std::optional<QString> m_sustainedSessionID;
    std::optional<CancelToken> m_tickerTask;
    std::optional<CancelToken> m_runTask;

    QPointer<ChatViewModel> m_chat;
    QPointer<ClusterClient> m_cluster;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QPointer<VoiceOutputService> m_voiceOutput;
    QPointer<WebSearchService> m_webSearch;

    Timings m_timings;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};
