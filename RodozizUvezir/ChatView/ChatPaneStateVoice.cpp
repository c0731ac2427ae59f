// The chat pane's voice input: press-to-talk dictation into the composer,
// the listen-and-remember button and the voice warning row.

#include "ChatPaneState.h"

#include "Platform/PropertyValue.h"
#include "Platform/SoundSettings.h"
#include "Platform/UuidText.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPromise>

#include <QCoro/QCoroFuture>

namespace {

ChatPaneState::SettingsOpener &settingsOpener()
{
    // Empty by default, in which case openMicrophonePrivacySettings falls back to the platform's
    // input settings; shared by all panes.
    static ChatPaneState::SettingsOpener opener;
    return opener;
}

void log(const QString &line)
{
    SpeechService::debugLog(line);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QStringList &unspokenAuthors()
{
    // speakNewestReply skips messages by these authors when it looks for a reply to read aloud.
    static const QStringList authors{QStringLiteral("You"), QStringLiteral("system"), QStringLiteral("Design Plane")};
    return authors;
}

} // namespace

void ChatPaneState::setSettingsOpener(SettingsOpener opener)
{
    settingsOpener() = std::move(opener);
}

VoiceOutputService *ChatPaneState::voiceOutput() const
{
    // Press-to-talk and the speak chip use the same voice output through the reply actions, which
    // must exist because they are dereferenced here.
    return m_replyActions->voiceOutput();
}

void ChatPaneState::micTapped()
{
    // The returned task is not awaited; the coroutine runs until its first suspension and then
    // continues on its own.
    togglePressToTalk();
}

QCoro::Task<> ChatPaneState::togglePressToTalk()
{
    // Weak pointers are taken before any co_await, because the pane or the speech service may be
    // destroyed while suspended.
    QPointer<ChatPaneState> self(this);
    QPointer<SpeechService> speech = m_speech;
    if (!speech)
        co_return;
    log(QStringLiteral("ChatPane mic tapped; pressToTalkActive=") + flag(m_pressToTalkActive)
        + QStringLiteral(" speech.isListening=") + flag(speech->isListening()));
    // A second tap while dictating submits whatever is in the composer instead of starting over.
    if (m_pressToTalkActive || speech->isListening()) {
        co_await submitPressToTalkTranscript(m_composer);
        co_return;
    }
    if (QPointer<VoiceModeService> voiceMode = m_voiceMode; voiceMode && VoiceModeService::isActive(voiceMode->state())) {
        const char *state = QMetaEnum::fromType<VoiceModeService::State>().valueToKey(int(voiceMode->state()));
        log(QStringLiteral("ChatPane press-to-talk stopping voiceMode state=") + QLatin1String(state)
            + QStringLiteral(" before direct dictation"));
        // Voice mode is fully stopped before dictation opens the mic; the pane and service are
        // re-checked afterward because either may be gone by then.
        co_await voiceMode->stop();
        if (!self || !speech)
            co_return;
    }
    // Order matters: submitting is cleared and active set before the composer is emptied, so the
    // dictated text starts from a blank composer.
    setPressToTalkSubmitting(false);
    setPressToTalkActive(true);
    emit composerFocusRequested();
    setComposer(QString());
    // Barge-in: any reply still being read aloud stops before the mic opens.
    if (VoiceOutputService *output = voiceOutput(); output && output->isSpeaking()) {
        log(QStringLiteral("ChatPane press-to-talk: stopping in-flight TTS before mic open (barge-in)"));
        output->stopAll();
    }
    log(QStringLiteral("ChatPane press-to-talk starting SpeechService"));
    // Named before it is awaited: a temporary inside a co_await is not safe with this compiler.
    SpeechService::OnFinal onFinal = [self](const QString &text) {
        // The service calls this from its own turn end; the submit follows
        // once that step is over.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text] {
                // The queued call may run after the pane is gone, hence the check.
                if (self)
                    self->onFinalTranscript(text);
            },
            Qt::QueuedConnection);
    };
    co_await speech->toggleListen(std::move(onFinal));
}

void ChatPaneState::onFinalTranscript(const QString &text)
{
    log(QStringLiteral("ChatPane press-to-talk final transcript='") + text + QLatin1Char('\''));
    submitPressToTalkTranscript(text);
}

void ChatPaneState::schedulePressToTalkAutoSend()
{
    // Each schedule bumps the generation, and only the callback whose generation still matches
    // fires. Example: a schedule at generation 5, then more speech schedules generation 6; the
    // generation-5 callback sees 6 and does nothing.
    const quint64 generation = ++m_autoSendGeneration;
    const QString snapshot = m_composer;
    QPointer<ChatPaneState> self(this);
    runDelayed(pressToTalkSilence, [self, generation, snapshot] {
        if (self && self->m_autoSendGeneration == generation)
            self->sendIfStillStable(snapshot);
    });
}

void ChatPaneState::cancelPressToTalkAutoSend()
{
    // Bumping alone invalidates any pending auto-send without touching its timer.
    ++m_autoSendGeneration;
}

void ChatPaneState::sendIfStillStable(const QString &snapshot)
{
    if (!m_pressToTalkActive || !speechIsListening() || m_pressToTalkSubmitting)
        return;
    const QString trimmed = m_composer.trimmed();
    // Sends only if the composer still equals the snapshot taken at scheduling, that is, no new
    // words arrived during the silence window.
    if (trimmed.isEmpty() || m_composer != snapshot)
        return;
    log(QStringLiteral("ChatPane press-to-talk silence (4.0s, stable) → submitting '") + trimmed + QLatin1Char('\''));
    submitPressToTalkTranscript(trimmed);
}

QCoro::Task<> ChatPaneState::submitPressToTalkTranscript(QString text)
{
    // Re-entry guard: while one submit is in flight, the second tap, the silence timer and the
    // final transcript all return here.
    if (m_pressToTalkSubmitting)
        co_return;
    QPointer<ChatPaneState> self(this);
    QPointer<SpeechService> speech = m_speech;
    const QString trimmed = text.trimmed();
    // An empty transcript just ends dictation and stops the service; nothing is sent.
    if (trimmed.isEmpty()) {
        log(QStringLiteral("ChatPane press-to-talk submit skipped; empty transcript"));
        setPressToTalkActive(false);
        cancelPressToTalkAutoSend();
        if (speech && speech->isListening())
            speech->stop();
        co_return;
    }
    // The engine drops a text that arrives while it sends: the dictation
    // ends and its text waits in the composer for the user's Return.
    if (m_chat && m_chat->isSending()) {
        setPressToTalkActive(false);
        cancelPressToTalkAutoSend();
        if (speech && speech->isListening())
            speech->stop();
        setComposer(trimmed);
        log(QStringLiteral("ChatPane press-to-talk submit deferred; engine busy"));
        co_return;
    }
    // Submitting is set before anything suspends, so concurrent callers bail out at the guard
    // above until the playback check ends.
    setPressToTalkSubmitting(true);
    setPressToTalkActive(false);
    cancelPressToTalkAutoSend();
    setComposer(trimmed);
    log(QStringLiteral("ChatPane press-to-talk inserted transcript into composer='") + trimmed + QLatin1Char('\''));
    if (speech && speech->isListening())
        speech->stop();
    setComposer(QString());
    log(QStringLiteral("ChatPane press-to-talk sending transcript"));
    // Without a chat the send is skipped, but the delay and playback check still follow.
    if (QPointer<ChatViewModel> chat = m_chat)
        co_await chat->sendAndWait(trimmed);
    if (!self)
        co_return;
    log(QStringLiteral("ChatPane press-to-talk send completed; checking cast voice playback"));
    co_await waitDelayed(playbackCheckDelay);
    if (!self)
        co_return;
    speakNewestReply();
    // The flag is cleared only after the playback check, so no new submit can start in between; if
    // the pane is gone earlier, it is never cleared.
    setPressToTalkSubmitting(false);
}

QCoro::Task<> ChatPaneState::waitDelayed(std::chrono::milliseconds delay)
{
    // The promise is shared so the scheduled lambda keeps it alive until it finishes; the wait
    // honours any scheduler installed with setDelayedCall.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    runDelayed(delay, [promise] { promise->finish(); });
    co_await done;
}

void ChatPaneState::speakNewestReply()
{
    VoiceOutputService *output = voiceOutput();
    if (!output || output->isSpeaking() || !m_chat)
        return;
    const QList<ChatViewModel::Message> &messages = m_chat->messages();
    // Walks from newest to oldest, skipping listed authors and errors. The first other message
    // ends the search whether or not it has prose, so a newest reply with blank prose means
    // nothing is spoken. Nothing happens while output is already speaking.
    for (auto message = messages.crbegin(); message != messages.crend(); ++message) {
        if (unspokenAuthors().contains(message->author()) || message->isError())
            continue;
        if (!message->prose().trimmed().isEmpty()) {
            log(QStringLiteral("ChatPane press-to-talk forcing cast voice playback messageID=")
                + UuidText::canonical(message->id()));
            output->speak(message->prose(), message->id(), m_chat->targetAgent(), true);
        }
        return;
    }
}

void ChatPaneState::toggleListen()
{
    if (!m_audioListen)
        return;
    // A tap while listening stops and posts the reply; otherwise it starts listening.
    if (m_audioListen->isListening())
        postListenReply();
    else
        m_audioListen->start();
}

QCoro::Task<> ChatPaneState::postListenReply()
{
    QPointer<AudioListenService> listen = m_audioListen;
    QPointer<ChatViewModel> chat = m_chat;
    const QString reply = co_await listen->stopAndRemember();
    // The reply belongs to the conversation, whether or not this pane is still open.
    if (chat)
        chat->appendAgentGreeting(listenReplyPrefix + reply, listenAgentID, listenAccent);
}

void ChatPaneState::linkVoiceErrors()
{
    // Taking the list with exchange empties it before relinking, so repeated calls never stack
    // duplicate connections.
    for (const QMetaObject::Connection &link : std::exchange(m_voiceErrorLinks, {}))
        disconnect(link);
    if (m_speech)
        m_voiceErrorLinks << connect(m_speech, &SpeechService::lastErrorChanged, this,
                                     &ChatPaneState::updateVoiceErrorMessage);
    if (m_voiceMode)
        m_voiceErrorLinks << connect(m_voiceMode, &VoiceModeService::lastErrorChanged, this,
                                     &ChatPaneState::updateVoiceErrorMessage);
    if (m_audioListen)
        m_voiceErrorLinks << connect(m_audioListen, &AudioListenService::lastErrorChanged, this,
                                     &ChatPaneState::updateVoiceErrorMessage);
    // Refreshes at once, so a relink shows the new services' current errors.
    updateVoiceErrorMessage();
}

void ChatPaneState::updateVoiceErrorMessage()
{
    // An empty speech error hides the row even when the loop has one; a
    // listen start that failed shows when neither has anything to say.
    const std::optional<QString> speechError = m_speech ? m_speech->lastError() : std::nullopt;
    const std::optional<QString> loopError = m_voiceMode ? m_voiceMode->lastError() : std::nullopt;
    const QString listenError = m_audioListen ? m_audioListen->lastError() : QString();
    const QString message = speechError ? *speechError : loopError.value_or(listenError);
    // The notify signal fires only when the text actually changes.
    if (assignIfChanged(m_voiceErrorMessage, message))
        emit voiceErrorMessageChanged();
}

void ChatPaneState::openMicrophonePrivacySettings()
{
    // An installed opener takes precedence over the platform settings.
    if (const SettingsOpener &opener = settingsOpener())
        opener();
    else
        SoundSettings::openInputSettings();
}
