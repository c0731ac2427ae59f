// The meeting service's state: what it is attached to, starting and stopping a meeting or dialogue, and its properties.

#include "MeetingService.h"

#include "Chat/ChatViewModel.h"
#include "Models/OllamaCatalogService.h"

MeetingService::MeetingService(QObject *parent)
    : QObject(parent)
{
}

// Cancelling here is also what lets a stopped run's weak hold on the service find it gone rather
// than keep working.
MeetingService::~MeetingService()
{
    // The run and the ticker hold the service weakly; cancelling lets their
    // pauses and requests end now instead of at their own time.
    if (m_runTask)
        m_runTask->cancel();
    if (m_tickerTask)
        m_tickerTask->cancel();
}

// Stores each link as a QPointer, so any of them reads null once its object is destroyed. It does
// not check whether a run is active, and it replaces whatever was attached before.
void MeetingService::attach(ChatViewModel *chat, ClusterClient *cluster, OllamaCatalogService *ollamaCatalog,
                            VoiceOutputService *voiceOutput, WebSearchService *webSearch)
{
    m_chat = chat;
    m_cluster = cluster;
    m_ollamaCatalog = ollamaCatalog;
    m_voiceOutput = voiceOutput;
    m_webSearch = webSearch;
}

void MeetingService::start(const QString &topic, const QStringList &participants, int rounds, bool research)
{
    // This is what makes a second start during a run do nothing, even with a different topic or
    // cast.
    if (m_isActive)
        return;
    setTopic(topic);
    setParticipants(participants);
    // Anything below 2 becomes one round: 0 or -3 give 1, and 5 stays 5.
    setMaxRounds(rounds > 1 ? rounds : 1);
    setRound(0);
    setIsActive(true);
    setLastError(std::nullopt);
    setResearchContext(QString());
    // A fresh id for each meeting, an uppercase UUID without braces. Captures are written only
    // while it is set.
    m_sustainedSessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    setCapturedTurns(0);
    // Each run gets its own token, kept in m_runTask so stop() and the destructor can cancel it.
    const CancelToken run;
    m_runTask = run;
    runMeeting(topic, research, run);
}

void MeetingService::startSustained(const QString &topic, const QStringList &participants, int durationSeconds,
                                    bool research)
{
    if (m_isActive)
        return;
    setTopic(topic);
    // Lists of three or more are cut to their first two, so a dialogue has at most two agents.
    setParticipants(participants.size() < 3 ? participants : participants.mid(0, 2));
    setMaxRounds(sustainedMaxRounds);
    setRound(0);
    setIsActive(true);
    setLastError(std::nullopt);
    setResearchContext(QString());
    setCapturedTurns(0);
    // A negative duration gives an end time already past, while the seconds shown below are
    // clamped to 0.
    setSustainedEndsAt(now().addSecs(durationSeconds));
    // Seconds left are never negative, whatever the duration asked.
    setSustainedSecondsRemaining(std::max(0, durationSeconds));
    m_sustainedSessionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Any earlier ticker is cancelled before the new one starts, so only one countdown ticks at a
    // time.
    cancelTicker();
    const CancelToken ticker;
    m_tickerTask = ticker;
    runTicker(ticker);
    const CancelToken run;
    m_runTask = run;
    runSustained(topic, research, run);
}

// Cancels the run first, then clears the published state. Resetting the token means the destructor
// has nothing left to cancel.
void MeetingService::stop()
{
    if (m_runTask) {
        m_runTask->cancel();
        m_runTask.reset();
    }
    cancelTicker();
    setIsActive(false);
    setCurrentSpeaker(std::nullopt);
    setStatusLine(QString());
    setSustainedEndsAt(std::nullopt);
    setSustainedSecondsRemaining(0);
    // With the session id cleared, no later capture of this run is written.
    m_sustainedSessionID.reset();
}

// Cancels the ticker and drops its token, so calling this again with no ticker does nothing.
void MeetingService::cancelTicker()
{
    if (m_tickerTask) {
        m_tickerTask->cancel();
        m_tickerTask.reset();
    }
}

void MeetingService::finishMeeting()
{
    setIsActive(false);
    setCurrentSpeaker(std::nullopt);
    setStatusLine(QString());
}

// A dialogue that ends by itself also loses its end time and session id, but
// sustainedSecondsRemaining keeps its last value.
void MeetingService::finishDialogue()
{
    finishMeeting();
    setSustainedEndsAt(std::nullopt);
    m_sustainedSessionID.reset();
    cancelTicker();
}

// ---- Setters: each publishes only a change ----------------------------------

#define DZ_MEETING_SETTER(Name, Type, member, signal)                                                                  \
    void MeetingService::Name(Type value)                                                                              \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

// Each setter stores the new value before it emits, so handlers of the signal already read the new
// value. An equal value emits nothing.
DZ_MEETING_SETTER(setIsActive, bool, m_isActive, isActiveChanged)
DZ_MEETING_SETTER(setParticipants, const QStringList &, m_participants, participantsChanged)
DZ_MEETING_SETTER(setTopic, const QString &, m_topic, topicChanged)
DZ_MEETING_SETTER(setRound, qint64, m_round, roundChanged)
DZ_MEETING_SETTER(setMaxRounds, qint64, m_maxRounds, maxRoundsChanged)
DZ_MEETING_SETTER(setCurrentSpeaker, const std::optional<QString> &, m_currentSpeaker, currentSpeakerChanged)
DZ_MEETING_SETTER(setStatusLine, const QString &, m_statusLine, statusLineChanged)
DZ_MEETING_SETTER(setLastError, const std::optional<QString> &, m_lastError, lastErrorChanged)
DZ_MEETING_SETTER(setResearchContext, const QString &, m_researchContext, researchContextChanged)
DZ_MEETING_SETTER(setSustainedEndsAt, const std::optional<QDateTime> &, m_sustainedEndsAt, sustainedEndsAtChanged)
DZ_MEETING_SETTER(setSustainedSecondsRemaining, qint64, m_sustainedSecondsRemaining,
                  sustainedSecondsRemainingChanged)
DZ_MEETING_SETTER(setCapturedTurns, int, m_capturedTurns, capturedTurnsChanged)

#undef DZ_MEETING_SETTER

QVariant MeetingService::currentSpeakerValue() const
{
    // An absent speaker becomes an invalid QVariant, which the property reads as null.
    return m_currentSpeaker ? QVariant(*m_currentSpeaker) : QVariant();
}

QVariant MeetingService::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}
