/*
 * Keeps the service's published state, its stopping and task numbering, the text cleanup, the
 * cloned voice's eligibility checks and file and synthesizer playback. stopAll and beginTask both
 * raise m_utterance and cancel the previous task's token; endTask and the synthesizer's reports
 * act only while their number is still the current one. playAndAwait parks its caller on a
 * PlaybackWaiter, which is released by the end of playback, a decode error, a failed start, a
 * newer playAndAwait or stopAll. Player and synthesizer signals arrive through queued connections,
 * after the emitting call has returned.
 */
#include "VoiceOutputService.h"

#include "Core/AgentId.h"
#include "Core/AppPaths.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Platform/Network.h"

#include <QFileInfo>

#include <coroutine>

// The one waiting caller of playAndAwait. It is always resumed through a
// queued call, so a player signal never runs an engine's code on its stack.
class PlaybackWaiter : public QObject
{
public:
    using QObject::QObject;

    // Empty until the caller suspends and await_suspend stores it.
    std::coroutine_handle<> handle;

    // A release that comes before the caller has suspended still works: the queued call runs only
    // after the co_await has stored the handle.
    void release()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Taking the handle out means a second run of this call resumes nothing.
                const std::coroutine_handle<> waiting = std::exchange(handle, {});
                deleteLater();
                if (waiting)
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }
};

namespace {

// Always suspends and hands the caller to the waiter; the waiter alone resumes it.
struct AwaitRelease
{
    PlaybackWaiter *waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) noexcept { waiter->handle = caller; }
    void await_resume() const noexcept {}
};

} // namespace

VoiceOutputService::Layers VoiceOutputService::Layers::platformDefault()
{
    return {AudioPlayerFactory::platformDefault(), SystemVoices::platformDefault(),
            SpeechSynthesizer::platformDefault(), PersonalVoiceProvider::platformDefault(), nullptr};
}

VoiceOutputService::VoiceOutputService(QObject *parent)
    : QObject(parent)
{
}

VoiceOutputService::VoiceOutputService(Layers layers, VoiceWaits waits, QObject *parent)
    : QObject(parent)
    , m_layers(std::move(layers))
    , m_waits(std::move(waits))
{
    // The pattern is case-insensitive; the matcher is kept only when it compiles, otherwise
    // m_maleVoiceMatcher stays empty.
    const QRegularExpression matcher(QStringLiteral("(?i)(daniel|oliver|arthur)"));
    if (matcher.isValid())
        m_maleVoiceMatcher = matcher;
    // The cancelled report ends the utterance the same way a finished one does.
    if (SpeechSynthesizer *synth = m_layers.synthesizer.get()) {
        connect(synth, &SpeechSynthesizer::started, this, &VoiceOutputService::synthesizerDidStart,
                Qt::QueuedConnection);
        connect(synth, &SpeechSynthesizer::finished, this, &VoiceOutputService::synthesizerDidEnd,
                Qt::QueuedConnection);
        connect(synth, &SpeechSynthesizer::cancelled, this, &VoiceOutputService::synthesizerDidEnd,
                Qt::QueuedConnection);
    }
    // Keys and the toolchain are known before the first label is computed and before the health
    // watch starts.
    readKeys();
    m_hasLocalCloneVoices = hasCloneToolchain();
    setActiveTierLabel(computeActiveTierLabel());
    startF5Watchdog();
}

VoiceOutputService::~VoiceOutputService()
{
    // The synthesizer is shared and may outlive the service, so its connections to this object are
    // removed.
    if (m_f5WatchdogTask)
        m_f5WatchdogTask->cancel();
    if (m_fetchTask)
        m_fetchTask->cancel();
    if (m_layers.synthesizer)
        m_layers.synthesizer->disconnect(this);
}

// ---- published state

void VoiceOutputService::setSpeaking(bool speaking)
{
    // This setter and the two below emit only on a real change.
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    emit isSpeakingChanged();
}

void VoiceOutputService::setCurrentMessageID(const std::optional<QUuid> &id)
{
    if (m_currentMessageID == id)
        return;
    m_currentMessageID = id;
    emit currentMessageIDChanged();
}

void VoiceOutputService::setActiveTierLabel(const QString &label)
{
    if (m_activeTierLabel == label)
        return;
    m_activeTierLabel = label;
    emit activeTierLabelChanged();
}

QVariant VoiceOutputService::currentMessageIDValue() const
{
    return m_currentMessageID ? QVariant(m_currentMessageID->toString(QUuid::WithoutBraces)) : QVariant();
}

QVariant VoiceOutputService::personalVoiceDisplayNameValue() const
{
    return m_personalVoiceDisplayName ? QVariant(*m_personalVoiceDisplayName) : QVariant();
}

void VoiceOutputService::setProfileStore(ProfileStore *store)
{
    m_profileStore = store;
}

std::optional<QString> VoiceOutputService::profileElevenLabsVoiceId() const
{
    // A missing store or profile gives nothing; the profile's own value may be empty too.
    if (!m_profileStore || !m_profileStore->profile())
        return std::nullopt;
    return m_profileStore->profile()->elevenLabsVoiceId;
}

std::optional<QString> VoiceOutputService::profileOpenAIVoiceId() const
{
    if (!m_profileStore || !m_profileStore->profile())
        return std::nullopt;
    return m_profileStore->profile()->openaiVoiceId;
}

bool VoiceOutputService::personalVoiceEnabled() const
{
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->personalVoiceEnabled;
}

QNetworkAccessManager &VoiceOutputService::network() const
{
    return m_layers.network ? *m_layers.network : Net::sharedManager();
}

// An empty or blank key is no key; a locked or absent keyring gives none.
std::optional<QString> VoiceOutputService::storedKey(const QString &account) const
{
    const std::optional<QString> key = KeychainHelper::get(account);
    // A key of only spaces counts as no key.
    if (!key || key->trimmed().isEmpty())
        return std::nullopt;
    return key;
}

void VoiceOutputService::readKeys()
{
    // Both flags are re-read on every call; each signal fires only when its flag changes.
    const bool elevenLabs = storedKey(elevenLabsAccount).has_value();
    const bool openAI = storedKey(openAIAccount).has_value();
    if (m_hasElevenLabsVoice != elevenLabs) {
        m_hasElevenLabsVoice = elevenLabs;
        emit hasElevenLabsVoiceChanged();
    }
    if (m_hasFrontierVoice != openAI) {
        m_hasFrontierVoice = openAI;
        emit hasFrontierVoiceChanged();
    }
}

// ---- stopping

void VoiceOutputService::stopAll()
{
    if (m_layers.synthesizer && m_layers.synthesizer->isSpeaking())
        m_layers.synthesizer->stopNow();
    // The player is disconnected before it stops and is deleted later, since it may still be
    // inside one of its own calls.
    if (m_audioPlayer) {
        m_audioPlayer->disconnect(this);
        m_audioPlayer->stop();
        m_audioPlayer.release()->deleteLater();
    }
    // The task is stale before it learns of the cancel: a cancel may resume it at once.
    const std::optional<CancelToken> task = std::exchange(m_fetchTask, std::nullopt);
    ++m_utterance;
    if (task)
        task->cancel();
    // A caller waiting in playAndAwait is resumed later through a queued call, and by then its
    // utterance number is no longer current.
    releaseWaiter();
    setSpeaking(false);
    setCurrentMessageID(std::nullopt);
}

quint64 VoiceOutputService::beginTask()
{
    // The same order as stopAll: for running task 4, the counter becomes 5 before task 4 is
    // cancelled, so when it wakes, isCurrent(4) is false.
    const std::optional<CancelToken> previous = std::exchange(m_fetchTask, CancelToken());
    const quint64 utterance = ++m_utterance;
    if (previous)
        previous->cancel();
    return utterance;
}

void VoiceOutputService::endTask(quint64 utterance)
{
    // A stale task's end leaves the newer utterance's state alone.
    if (!isCurrent(utterance))
        return;
    setSpeaking(false);
    setCurrentMessageID(std::nullopt);
    m_fetchTask.reset();
}

CancelToken VoiceOutputService::currentCancel() const
{
    // Without a running task this is a fresh token that nothing here cancels.
    return m_fetchTask ? *m_fetchTask : CancelToken();
}

// ---- text and the cloned voice's eligibility

QString VoiceOutputService::sanitize(const QString &text)
{
    // For "[Agent] Use `x` and **bold**", inline code goes first, giving "[Agent] Use  and
    // **bold**", then the markers, then the tag, giving "Use  and bold". Fences are removed before
    // inline code, and the lazy match removes two fenced blocks one by one and keeps the text
    // between them.
    static const QRegularExpression fences(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression inlineCode(QStringLiteral("`[^`]+`"));
    static const QRegularExpression leadingTag(QStringLiteral("^\\[[^\\]]+\\]\\s*"));
    QString result = text;
    result.remove(fences);
    result.remove(inlineCode);
    result.remove(QStringLiteral("**"));
    result.remove(QStringLiteral("__"));
    const QRegularExpressionMatch tag = leadingTag.match(result);
    if (tag.hasMatch())
        result.remove(tag.capturedStart(), tag.capturedLength());
    return result.trimmed();
}

QString VoiceOutputService::referenceSamplePath(const QString &agentID)
{
    // The id is not checked here; shouldUseLocalCloneForAgent checks it before building this path.
    return AppPaths::claudeRoot() + QStringLiteral("/data/voice-samples/") + agentID
           + QStringLiteral("/reference_short.wav");
}

// The id may come from the routing daemon's reply: only a safe one is looked up.
bool VoiceOutputService::shouldUseLocalCloneForAgent(const QString &agentID)
{
    // An unsafe id is turned away before it becomes part of a file path.
    if (!AgentId::isSafe(agentID))
        return false;
    return QFileInfo::exists(referenceSamplePath(agentID));
}

bool VoiceOutputService::hasCloneToolchain()
{
    // Both the environment's interpreter and the script must exist; the constructor stores the
    // result once.
    return QFileInfo::exists(AppPaths::claudeRoot() + QStringLiteral("/data/audio-venv/bin/python"))
           && QFileInfo::exists(AppPaths::claudeRoot() + QStringLiteral("/bin/superpowers/local_tts.py"));
}

// ---- playback

void VoiceOutputService::releaseWaiter()
{
    if (PlaybackWaiter *waiter = m_playbackContinuation.data()) {
        // The field is cleared first, so it never names a waiter that is already deleting itself.
        m_playbackContinuation.clear();
        waiter->release();
    }
}

QCoro::Task<> VoiceOutputService::playAndAwait(QString path)
{
    // The waiter's parent is the service, so it goes with the service; an earlier waiter is
    // released first, which leaves one at a time.
    auto *waiter = new PlaybackWaiter(this);
    releaseWaiter();
    m_playbackContinuation = waiter;
    // If playback could not start, the waiter is released at once and the caller resumes right
    // after it suspends.
    if (!playCachedAudio(path) && m_playbackContinuation == waiter)
        releaseWaiter();
    co_await AwaitRelease{waiter};
}

bool VoiceOutputService::playCachedAudio(const QString &path)
{
    // A missing factory or a file that fails to open returns false and leaves the current player
    // playing.
    std::unique_ptr<AudioPlayer> player = m_layers.players ? m_layers.players->open(path) : nullptr;
    if (!player)
        return false;
    AudioPlayer *raw = player.get();
    player->setVolume(playerVolume);
    // The handlers compare the reporting player with the current one, so a report from a replaced
    // player is ignored.
    connect(raw, &AudioPlayer::finished, this, [this, raw] { audioPlayerDidFinishPlaying(raw); },
            Qt::QueuedConnection);
    connect(raw, &AudioPlayer::decodeError, this, [this, raw] { audioPlayerDecodeErrorDidOccur(raw); },
            Qt::QueuedConnection);
    // The old player is dropped only once the new one has opened.
    if (m_audioPlayer) {
        m_audioPlayer->disconnect(this);
        m_audioPlayer->stop();
        m_audioPlayer.release()->deleteLater();
    }
    m_audioPlayer = std::move(player);
    setSpeaking(true);
    return m_audioPlayer->play();
}

// A report from a player that was replaced or stopped meanwhile changes nothing.
void VoiceOutputService::audioPlayerDidFinishPlaying(AudioPlayer *player)
{
    if (player != m_audioPlayer.get())
        return;
    // Ownership leaves the pointer now, so hasAudioPlayer turns false before the object is
    // deleted.
    m_audioPlayer.release()->deleteLater();
    // When a caller waits, it is resumed and the speaking state is left to it.
    if (m_playbackContinuation) {
        releaseWaiter();
        return;
    }
    setSpeaking(false);
    setCurrentMessageID(std::nullopt);
}

void VoiceOutputService::audioPlayerDecodeErrorDidOccur(AudioPlayer *player)
{
    if (player != m_audioPlayer.get())
        return;
    // Unlike the end of playback, a decode error both clears the state and releases the waiter.
    m_audioPlayer.release()->deleteLater();
    setSpeaking(false);
    setCurrentMessageID(std::nullopt);
    releaseWaiter();
}

void VoiceOutputService::speakWithVoice(const QString &text, const SystemVoice &voice)
{
    setSpeaking(true);
    // The number lets the synthesizer's later reports be matched to this utterance.
    m_synthUtterance = m_utterance;
    if (m_layers.synthesizer)
        m_layers.synthesizer->speak({text, voice, utteranceRateFactor, utterancePitch, utteranceVolume});
}

bool VoiceOutputService::speakWithLocalEngine(const QString &text)
{
    SpeechSynthesizer *synth = m_layers.synthesizer.get();
    // With no usable engine the label stays as it is, and speak then shows its text-only label.
    if (!synth || !synth->isAvailable())
        return false;
    setActiveTierLabel(QStringLiteral("On-device voice · ") + synth->engineName());
    setSpeaking(true);
    m_synthUtterance = m_utterance;
    synth->speak({text, std::nullopt, utteranceRateFactor, utterancePitch, utteranceVolume});
    return true;
}

// The synthesizer's reports belong to the utterance that started it; one
// that was stopped since leaves the newer utterance alone.
void VoiceOutputService::synthesizerDidStart()
{
    // Utterance 3 speaks and stopAll makes it 4; the queued cancelled report from 3 arrives, 3 is
    // not 4, and the report is ignored.
    if (m_synthUtterance == m_utterance)
        setSpeaking(true);
}

void VoiceOutputService::synthesizerDidEnd()
{
    if (m_synthUtterance != m_utterance)
        return;
    setSpeaking(false);
    setCurrentMessageID(std::nullopt);
}
