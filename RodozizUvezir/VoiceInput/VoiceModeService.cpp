/*
 * Runs the hands-free voice loop as a state machine over State, working with a speech recogniser,
 * a voice output and a chat engine that arrive as function bundles. start greets once per session
 * or opens the mic. armMic starts a repeating tick that watches the live transcript, and once the
 * text holds still past the effective silence threshold, autoSubmit routes it and sends it to
 * chat. handleResponseLanded then speaks the newest reply and, in continuous mode, starts again.
 * Changes in whether the output is speaking drive agentBeganSpeaking and agentEndedSpeaking, which
 * silence the mic, start barge-in and later re-arm. Each coroutine records m_session before a wait
 * and gives up afterwards if a stop or a new start has moved it on or the state is ended.
 */
#include "VoiceModeService.h"

#include "BargeInService.h"
#include "SpeechService.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The two target ids that get greetings of their own; any other id, including an empty one, gets
// the generic wording.
const QString companion = QStringLiteral("companion");
const QString designer = QStringLiteral("designer");

// Runs a task of the loop without waiting for it.
void launch(QCoro::Task<> task)
{
    Q_UNUSED(task);
}

} // namespace

VoiceModeService::VoiceModeService(Classify classify, VoiceWaits waits, QObject *parent)
    : QObject(parent), m_classify(std::move(classify)), m_waits(std::move(waits))
{
}

VoiceModeService::~VoiceModeService()
{
    // Cancelling both tokens lets a pending tick or fallback coroutine see the cancellation, and
    // dropping the subscriptions keeps partner signals from calling back into this object.
    stopTick();
    cancelGreetingFallback();
    for (const QMetaObject::Connection &connection : std::as_const(m_subs))
        disconnect(connection);
}

// ---- Settings ---------------------------------------------------------------

void VoiceModeService::setContinuousMode(bool on)
{
    if (m_continuousMode == on)
        return;
    m_continuousMode = on;
    emit continuousModeChanged();
    // effectiveSilenceThreshold picks between the two thresholds on this flag, so its listeners
    // must hear of the switch too.
    emit effectiveSilenceThresholdChanged();
}

void VoiceModeService::setHasGreetedThisSession(bool greeted)
{
    if (m_hasGreetedThisSession == greeted)
        return;
    m_hasGreetedThisSession = greeted;
    emit hasGreetedThisSessionChanged();
}

void VoiceModeService::setSilenceThreshold(double seconds)
{
    // Setting the same value again emits nothing.
    if (m_silenceThreshold == seconds)
        return;
    m_silenceThreshold = seconds;
    emit silenceThresholdChanged();
    // This is the value effectiveSilenceThreshold returns while continuous mode is off.
    emit effectiveSilenceThresholdChanged();
}

void VoiceModeService::setContinuousSilenceThreshold(double seconds)
{
    if (m_continuousSilenceThreshold == seconds)
        return;
    m_continuousSilenceThreshold = seconds;
    emit continuousSilenceThresholdChanged();
    // This is the value effectiveSilenceThreshold returns while continuous mode is on.
    emit effectiveSilenceThresholdChanged();
}

double VoiceModeService::effectiveSilenceThreshold() const
{
    // With the defaults this is 3.0 s in continuous mode and 1.5 s otherwise.
    return m_continuousMode ? m_continuousSilenceThreshold : m_silenceThreshold;
}

// ---- Links ------------------------------------------------------------------

void VoiceModeService::attach(SpeechService *speech, VoiceLoopOutput voiceOutput, VoiceLoopChat chat)
{
    // Calling attach again replaces all three links; wireObservers then drops the old
    // subscriptions.
    m_speech = speech;
    m_voiceOutput = std::move(voiceOutput);
    m_chat = std::move(chat);
    wireObservers();
}

void VoiceModeService::attachBargeIn(BargeInService *bargeIn)
{
    m_bargeIn = bargeIn;
}

void VoiceModeService::wireObservers()
{
    // Old connections go first, so a second attach does not call each handler twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_subs))
        disconnect(connection);
    m_subs.clear();
    if (m_speech) {
        m_subs << connect(m_speech, &SpeechService::transcriptChanged, this, &VoiceModeService::onTranscriptChanged);
        // Only a non-empty recogniser error is copied over; when the recogniser clears its error,
        // the loop keeps its own.
        m_subs << connect(m_speech, &SpeechService::lastErrorChanged, this, [this] {
            if (m_speech && m_speech->lastError() && !m_speech->lastError()->isEmpty())
                setLastError(m_speech->lastError());
        });
    }
    if (outputPresent() && m_voiceOutput.watchSpeaking) {
        // Seeding from the output's current state means onSpeakingChanged reacts only to real
        // changes made after attaching.
        m_lastSeenSpeaking = outputSpeaking();
        m_subs << m_voiceOutput.watchSpeaking(this, [this] { onSpeakingChanged(); });
    }
}

void VoiceModeService::onTranscriptChanged()
{
    // Partials count only while listening and while the agent is silent, the same rule vadTick
    // applies.
    if (m_state != State::listening || !m_speech || outputSpeaking())
        return;
    const QString text = m_speech->transcript().trimmed();
    if (text.isEmpty() || text == m_lastSeenTranscript)
        return;
    setCurrentTranscript(text);
    m_lastSeenTranscript = text;
    // Every new partial restarts the silence countdown that vadTick measures.
    m_lastPartialTimestamp = now();
}

void VoiceModeService::onSpeakingChanged()
{
    const bool speaking = outputSpeaking();
    // The watch may fire without isSpeaking changing; only a flip from the last value seen leads
    // to began or ended.
    if (speaking == m_lastSeenSpeaking)
        return;
    m_lastSeenSpeaking = speaking;
    if (speaking)
        agentBeganSpeaking();
    else
        agentEndedSpeaking();
}

bool VoiceModeService::outputSpeaking() const
{
    // False when the output is gone or supplies no isSpeaking.
    return outputPresent() && m_voiceOutput.isSpeaking && m_voiceOutput.isSpeaking();
}

// ---- Start, stop, toggle, interrupt -------------------------------------------

QCoro::Task<> VoiceModeService::toggle()
{
    if (isActive(m_state))
        co_await stop();
    else
        co_await start();
}

QCoro::Task<> VoiceModeService::start()
{
    if (!m_speech) {
        setLastError(speechMissingMessage);
        co_return;
    }
    // Moving the session on makes any flow from before this start give up after its next wait.
    ++m_session;
    if (outputPresent() && m_voiceOutput.stopAll)
        m_voiceOutput.stopAll();
    clearTurn();
    setLastError(std::nullopt);
    m_lastPartialTimestamp = now();
    // The greeting plays once per session: later starts, from continuous mode or after an
    // interrupt, go straight to listening. stop clears the flag so the next start greets again.
    if (m_hasGreetedThisSession) {
        armMic();
        co_return;
    }
    setHasGreetedThisSession(true);
    // The flag lets agentEndedSpeaking open the mic when the greeting finishes; the fallback arms
    // it if speech never starts, for example when speakGreeting returns early.
    m_rearmMicAfterSpeech = true;
    setState(State::speaking);
    speakGreeting();
    scheduleGreetingFallback();
}

QCoro::Task<> VoiceModeService::stop()
{
    // The session moves on first, so every pending flow finds itself stale before the timers,
    // barge-in, recogniser and output are shut down.
    ++m_session;
    stopTick();
    m_rearmMicAfterSpeech = false;
    cancelGreetingFallback();
    if (m_bargeIn && m_bargeIn->isListening())
        m_bargeIn->stop();
    if (m_speech)
        m_speech->stop();
    if (outputPresent() && m_voiceOutput.stopAll)
        m_voiceOutput.stopAll();
    setCurrentTranscript(QString());
    setState(State::ended);
    setHasGreetedThisSession(false);
    co_return;
}

QCoro::Task<> VoiceModeService::interrupt()
{
    // Only the speaking state can be interrupted; in any other state this does nothing.
    if (m_state != State::speaking)
        co_return;
    // interruptPending still counts as active, so a toggle during the pause stops the loop instead
    // of starting it.
    setState(State::interruptPending);
    m_rearmMicAfterSpeech = false;
    cancelGreetingFallback();
    if (m_bargeIn && m_bargeIn->isListening())
        m_bargeIn->stop();
    if (outputPresent() && m_voiceOutput.stopAll)
        m_voiceOutput.stopAll();
    // If stop runs during the 150 ms pause, stillCurrent fails and the restart is skipped;
    // otherwise start finds the session already greeted and arms the mic.
    const quint64 session = m_session;
    QPointer<VoiceModeService> self(this);
    co_await m_waits.sleep(interruptDelay, CancelToken());
    if (!self || !stillCurrent(session))
        co_return;
    co_await start();
}

// ---- Greeting -----------------------------------------------------------------

QString VoiceModeService::greeting(const QString &target, bool history)
{
    if (history) {
        if (target == companion)
            return QStringLiteral("Hey, good to have you back — want to pick up where we left off, or start something new?");
        if (target == designer)
            return QStringLiteral("Welcome back. Should we keep going on what we were building, or take on something fresh?");
        return QStringLiteral("Welcome back — where do you want to pick up?");
    }
    if (target == companion)
        return QStringLiteral("Hey, I'm Companion. I'm listening — what's on your mind?");
    if (target == designer)
        return QStringLiteral("Hi, I'm Designer. Ready when you are — tell me what we're building.");
    return QStringLiteral("Hi. I'm listening — go ahead.");
}

void VoiceModeService::speakGreeting()
{
    // Without an output, a chat or a speak function nothing is spoken, and the fallback opens the
    // mic after 2 s.
    if (!outputPresent() || !chatPresent() || !m_voiceOutput.speak)
        return;
    const QList<VoiceLoopMessage> messages = m_chat.messages ? m_chat.messages() : QList<VoiceLoopMessage>();
    // A message written by "You" means the user has already spoken in this chat, which selects the
    // welcome-back wording.
    const bool history = std::any_of(messages.begin(), messages.end(),
                                     [](const VoiceLoopMessage &m) { return m.author == QStringLiteral("You"); });
    const QString target = m_chat.targetAgent ? m_chat.targetAgent() : QString();
    m_voiceOutput.speak(greeting(target, history), target, false);
}

void VoiceModeService::scheduleGreetingFallback()
{
    // Cancelling the earlier token first keeps at most one fallback live.
    cancelGreetingFallback();
    CancelToken token;
    m_greetingArmFallback = token;
    launch(greetingFallbackAfterWait(m_session, token));
}

QCoro::Task<> VoiceModeService::greetingFallbackAfterWait(quint64 session, CancelToken token)
{
    QPointer<VoiceModeService> self(this);
    const bool waited = co_await m_waits.sleep(greetingFallback, token);
    // A cancelled or unfinished wait means armMic or stop has already taken over.
    if (!self || !waited || token.isCancelled() || !stillCurrent(session))
        co_return;
    // The fallback arms only if the greeting never got the output speaking; if the greeting is
    // still playing, agentEndedSpeaking re-arms when it ends.
    if (m_rearmMicAfterSpeech && !outputSpeaking() && m_state == State::speaking) {
        m_rearmMicAfterSpeech = false;
        armMic();
    }
}

void VoiceModeService::cancelGreetingFallback()
{
    if (m_greetingArmFallback)
        m_greetingArmFallback->cancel();
    m_greetingArmFallback.reset();
}

// ---- Listening and the end of a turn ---------------------------------------------

void VoiceModeService::armMic()
{
    if (!m_speech)
        return;
    // Cancelling the fallback here keeps it from arming the mic a second time, and the cleared
    // turn and timestamp restart the silence clock from now.
    cancelGreetingFallback();
    clearTurn();
    m_lastPartialTimestamp = now();
    setState(State::listening);
    startTick();
    // Only a recogniser that is not already listening is started; one that is listening keeps
    // feeding transcriptChanged and the tick.
    if (m_speech->isListening())
        return;
    QPointer<VoiceModeService> self(this);
    // The final text replaces the transcript only when non-empty, then autoSubmit runs; since
    // autoSubmit returns unless the state is listening, a result arriving after a submission or a
    // stop does nothing.
    launch(m_speech->toggleListen([self](const QString &text) {
        if (!self)
            return;
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            self->setCurrentTranscript(trimmed);
        launch(self->autoSubmit());
    }));
}

void VoiceModeService::startTick()
{
    // Stopping first keeps only one tick loop alive.
    stopTick();
    CancelToken token;
    m_vadTimer = token;
    launch(runTick(token));
}

void VoiceModeService::stopTick()
{
    if (m_vadTimer)
        m_vadTimer->cancel();
    m_vadTimer.reset();
}

QCoro::Task<> VoiceModeService::runTick(CancelToken token)
{
    QPointer<VoiceModeService> self(this);
    while (true) {
        // The loop ticks every 250 ms and ends only when its token is cancelled or the object is
        // destroyed.
        co_await m_waits.sleep(tickInterval, token);
        if (!self || token.isCancelled())
            co_return;
        vadTick();
    }
}

void VoiceModeService::vadTick()
{
    if (m_state != State::listening || !m_speech)
        return;
    if (outputSpeaking()) {
        // Whatever the microphone hears while the agent talks is not the user's turn.
        m_lastPartialTimestamp = now();
        clearTurn();
        return;
    }
    const QString text = m_speech->transcript().trimmed();
    // Any change, including to empty text, counts as activity and restarts the countdown;
    // submission happens only on a tick that sees the same text as before.
    if (text != m_lastSeenTranscript) {
        m_lastSeenTranscript = text;
        setCurrentTranscript(text);
        m_lastPartialTimestamp = now();
        return;
    }
    // Example: outside continuous mode the threshold is 1.5 s, or 1500 ms, so text last changed at
    // time 0 is submitted by the first tick at or after 1500 ms, at most about 250 ms later.
    if (!text.isEmpty() && m_lastPartialTimestamp
        && m_lastPartialTimestamp->msecsTo(now()) >= qint64(effectiveSilenceThreshold() * 1000))
        launch(autoSubmit());
}

QCoro::Task<> VoiceModeService::autoSubmit()
{
    // A second call, from the tick and the recogniser callback together, finds the state already
    // moved past listening and returns.
    if (m_state != State::listening)
        co_return;
    if (outputSpeaking()) {
        clearTurn();
        co_return;
    }
    const QString text = m_currentTranscript.trimmed();
    if (text.isEmpty())
        co_return;
    // The tick and the recogniser stop before the wait, so the text cannot change while it is
    // being routed.
    stopTick();
    if (m_speech)
        m_speech->stop();
    setState(State::transcribing);
    const quint64 session = m_session;
    QPointer<VoiceModeService> self(this);
    // The session is recorded before the 200 ms transcribing pause, so a stop during the pause
    // ends the flow.
    co_await m_waits.sleep(thinkingDelay, CancelToken());
    if (!self || !stillCurrent(session))
        co_return;
    setState(State::thinking);
    if (!chatPresent()) {
        setLastError(chatMissingMessage);
        setState(State::ended);
        co_return;
    }

    // The provider's target comes first, and the chat's current target is used when the provider
    // is missing or returns empty.
    QString agent = m_targetProvider ? m_targetProvider() : QString();
    if (agent.isEmpty() && m_chat.targetAgent)
        agent = m_chat.targetAgent();
    std::optional<QString> routed;
    if (m_classify)
        routed = co_await m_classify(text, agent);
    // The classifier may suspend, so the session and the chat link are checked again after it.
    if (!self || !stillCurrent(session))
        co_return;
    if (!chatPresent()) {
        setLastError(chatMissingMessage);
        setState(State::ended);
        co_return;
    }
    // A non-empty routing answer wins, then the current agent; when both are empty the chat's
    // target is left alone.
    if (routed && !routed->isEmpty())
        m_chat.setTargetAgent(*routed);
    else if (!agent.isEmpty())
        m_chat.setTargetAgent(agent);

    // The count before sending marks where this turn's messages begin, so newestReply ignores
    // older ones.
    m_lastMessageCount = m_chat.messages().size();
    co_await m_chat.sendAndWait(text);
    if (!self || !stillCurrent(session))
        co_return;
    co_await handleResponseLanded(session);
}

// ---- The reply ----------------------------------------------------------------

QString VoiceModeService::newestReply(const QList<VoiceLoopMessage> &messages, qsizetype firstNew)
{
    static const QStringList notAgents{QStringLiteral("You"), QStringLiteral("system"), QStringLiteral("Design Plane")};
    // Walks from the newest message back to firstNew, with a negative firstNew treated as 0.
    // Example: with [You, A, You, B] and firstNew 2 it returns B; with firstNew 4 the loop never
    // runs and the result is empty.
    for (qsizetype i = messages.size() - 1; i >= std::max<qsizetype>(firstNew, 0); --i) {
        const VoiceLoopMessage &message = messages[i];
        if (!notAgents.contains(message.author) && !message.isError)
            return message.body;
    }
    return {};
}

QCoro::Task<> VoiceModeService::handleResponseLanded(quint64 session)
{
    if (!chatPresent() || !outputPresent()) {
        setState(State::ended);
        co_return;
    }
    const QList<VoiceLoopMessage> messages = m_chat.messages();
    // Only a message of this turn is its reply; an older one would answer something else.
    const QString reply = newestReply(messages, m_lastMessageCount);
    // Setting speaking before speak means agentBeganSpeaking sees no listening state and leaves
    // the re-arm flag unset, so this coroutine alone decides what follows the reply.
    setState(State::speaking);
    // The reply is spoken only when the output is silent, the turn added messages and an agent
    // answered.
    if (!outputSpeaking() && messages.size() > m_lastMessageCount && !reply.isEmpty())
        m_voiceOutput.speak(reply, m_chat.targetAgent(), true);

    QPointer<VoiceModeService> self(this);
    // The wait polls every 100 ms for at most 120 s, and leaves early if an interrupt changes the
    // state or the session ends.
    const QDateTime deadline = now().addMSecs(replyLimit.count());
    while (outputSpeaking() && now() < deadline) {
        co_await m_waits.sleep(replyPoll, CancelToken());
        if (!self || !stillCurrent(session) || m_state != State::speaking)
            co_return;
    }
    // After a 700 ms pause, continuous mode starts again, which goes straight to listening because
    // the session has already greeted; otherwise the loop ends.
    co_await m_waits.sleep(rearmDelay, CancelToken());
    if (!self || !stillCurrent(session))
        co_return;
    clearTurn();
    if (m_continuousMode)
        co_await start();
    else
        setState(State::ended);
}

// ---- Speech output ----------------------------------------------------------------

void VoiceModeService::agentBeganSpeaking()
{
    // Speech while idle or ended does not concern the loop.
    if (!isActive(m_state))
        return;
    // Only speech that cuts into listening makes this method take over re-arming; during a reply
    // the state is already speaking and handleResponseLanded handles it.
    const bool wasListening = m_state == State::listening;
    if (m_speech && m_speech->isListening())
        m_speech->stop();
    clearTurn();
    stopTick();
    if (wasListening) {
        setState(State::speaking);
        m_rearmMicAfterSpeech = true;
    }
    if (outputSpeaking() && m_bargeIn) {
        QPointer<VoiceModeService> self(this);
        // The barge-in callback queues the interrupt onto the event loop rather than running it
        // inside the callback, and the guard skips it if the loop is gone by then.
        m_bargeIn->start([self] {
            QMetaObject::invokeMethod(
                self, [self] { if (self) launch(self->interrupt()); }, Qt::QueuedConnection);
        });
    }
}

void VoiceModeService::agentEndedSpeaking()
{
    if (m_bargeIn && m_bargeIn->isListening())
        m_bargeIn->stop();
    // Clearing the flag before acting makes the re-arm happen once per speech.
    if (!m_rearmMicAfterSpeech)
        return;
    m_rearmMicAfterSpeech = false;
    cancelGreetingFallback();
    // After an interrupt or a stop the state is no longer speaking, so nothing is re-armed.
    if (m_state != State::speaking)
        return;
    launch(rearmAfterSpeech(m_session));
}

QCoro::Task<> VoiceModeService::rearmAfterSpeech(quint64 session)
{
    QPointer<VoiceModeService> self(this);
    co_await m_waits.sleep(rearmDelay, CancelToken());
    if (!self || !stillCurrent(session))
        co_return;
    // A flag set again during the pause means new speech has begun, and its own end will re-arm
    // the mic.
    if (m_state == State::speaking && !m_rearmMicAfterSpeech)
        armMic();
}

// ---- Published state ------------------------------------------------------------

void VoiceModeService::clearTurn()
{
    setCurrentTranscript(QString());
    // Forgetting the last seen text makes the next partial count as new, even if it repeats the
    // old one.
    m_lastSeenTranscript.clear();
}

void VoiceModeService::setState(State state)
{
    // Each setter emits only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void VoiceModeService::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void VoiceModeService::setCurrentTranscript(const QString &text)
{
    if (m_currentTranscript == text)
        return;
    m_currentTranscript = text;
    emit currentTranscriptChanged();
}
