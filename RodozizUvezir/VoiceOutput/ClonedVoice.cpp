/*
 * Turns text into cloned-voice speech for VoiceOutputService: text is split into sentence-sized
 * pieces, each piece is fetched from the daemon endpoint with the local voice service as fallback,
 * cached on disk under a hash of text and agent, then played. Streaming speaks sentence by
 * sentence with three tries each; single shot speaks the whole text with four tries and growing
 * pauses, then hands it to the local engine. Coroutines are started and left running; the
 * utterance number from beginTask and isCurrent keep stale tasks off the shared speaking state and
 * tier label, and a cancel token stops rendering and playback. Prewarming fills the cache with
 * fixed phrases, never playing them.
 */
#include "VoiceOutputService.h"

#include "Core/AgentId.h"
#include "Core/AppPaths.h"
#include "Platform/Endpoints.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/Network.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

using namespace std::chrono_literals;

namespace {

// Wait limits per request: the daemon gets 60 s, the fallback voice service twice that.
constexpr auto daemonTimeout = 60s;
constexpr auto voiceServiceTimeout = 120s;
constexpr auto retryPause = 400ms;
// Streaming tries each sentence this many times, pausing retryPause between tries.
constexpr int streamTries = 3;
const std::chrono::milliseconds singleShotBackoff[] = {1500ms, 3000ms, 6000ms, 12000ms};
constexpr int singleShotAttempts = 4;
// Pieces shorter than this many characters are merged with a neighbour by sentencesFor.
constexpr qsizetype shortPiece = 25;

const QString temporaryAudioPrefix = QStringLiteral("rodozizuvezir-voice-");

bool isEndOfSentence(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
}

// Every character belongs to exactly one piece; a piece ends after a run of
// ".", "!" or "?" that white space or the end follows.
QStringList piecesOf(const QString &text)
{
    // Example: "Wait... what?! 3.5 is fine" yields "Wait...", "what?!" and "3.5 is fine", because
    // the dot in 3.5 is followed by a digit, not white space.
    QStringList pieces;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isEndOfSentence(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        // Takes the whole run, so "?!" or "..." closes one piece rather than several.
        while (end < text.size() && isEndOfSentence(text[end]))
            ++end;
        if (end == text.size() || text[end].isSpace()) {
            const QString piece = text.mid(start, end - start).trimmed();
            if (!piece.isEmpty())
                pieces << piece;
            start = end;
        }
        i = end;
    }
    // Text after the last ending, or all of it when there was none, becomes the final piece.
    const QString rest = text.mid(start).trimmed();
    if (!rest.isEmpty())
        pieces << rest;
    return pieces;
}

QString encodedComponent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl joined(const QString &endpoint, const QString &pathAndQuery)
{
    QString base = Endpoints::value(endpoint);
    // Trailing slashes are dropped because pathAndQuery starts with one; a base ending in "/" plus
    // "/tts" would otherwise give a double slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Components were already percent-encoded, so strict parsing takes them as they are; a result
    // that fails it is invalid and fetchF5Audio refuses it.
    return QUrl::fromEncoded((base + pathAndQuery).toLatin1(), QUrl::StrictMode);
}

QUrl daemonURL(const QString &text, const QString &agentID)
{
    return joined(Endpoints::voiceCloneDaemon, QStringLiteral("/tts?cast=") + encodedComponent(agentID)
                                                  + QStringLiteral("&text=") + encodedComponent(text));
}

QUrl voiceServiceURL(const QString &text, const QString &agentID)
{
    return joined(Endpoints::localVoiceService, QStringLiteral("/api/superpower/voice-local/")
                                                    + encodedComponent(agentID) + QStringLiteral("?text=")
                                                    + encodedComponent(text) + QStringLiteral("&user_initiated=1"));
}

bool isTemporaryAudio(const QString &path)
{
    // Both the name prefix and the directory must match, so a cache file in the app-support folder
    // is never taken for a temporary copy.
    return QFileInfo(path).fileName().startsWith(temporaryAudioPrefix)
           && QFileInfo(path).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath();
}

} // namespace

QStringList VoiceOutputService::sentencesFor(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QStringList pieces = piecesOf(trimmed);
    if (pieces.isEmpty())
        pieces << trimmed;
    QStringList sentences;
    QString pending;
    // Example: "Hi. How are you doing today my friend? Ok." gives pieces of 3, 34 and 3
    // characters; "Hi." is held and prefixed to the next, and the trailing "Ok." is appended to
    // that sentence, leaving one sentence in all.
    for (const QString &piece : std::as_const(pieces)) {
        // A held short piece takes whatever piece follows, short or not, so two short pieces join
        // into one sentence.
        if (!pending.isEmpty()) {
            sentences << pending + QLatin1Char(' ') + piece;
            pending.clear();
        } else if (piece.size() < shortPiece) {
            pending = piece;
        } else {
            sentences << piece;
        }
    }
    // A short piece at the end joins the previous sentence, or stands alone when it is all there
    // is.
    if (!pending.isEmpty()) {
        if (sentences.isEmpty())
            sentences << pending;
        else
            sentences.last() += QLatin1Char(' ') + pending;
    }
    return sentences;
}

QString VoiceOutputService::sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString VoiceOutputService::localTTSCacheDir()
{
    const QString dir = AppPaths::appSupport() + QStringLiteral("/local-tts-cache");
    FileModes::ensurePrivateDir(dir);
    return dir;
}

QString VoiceOutputService::localTTSCacheFile(const QString &text, const QString &agentID)
{
    // Keyed by text and agent together, so the same sentence in two voices gets two files; for
    // example "Hi." for builder hashes "Hi.|builder".
    return localTTSCacheDir() + QLatin1Char('/') + sha256(text + QLatin1Char('|') + agentID) + QStringLiteral(".wav");
}

// Written whole or not at all; when the cache cannot take it, the body goes to
// a private temporary file so that the sentence is still heard.
std::optional<QString> VoiceOutputService::storeBody(const QString &cacheFile, const QByteArray &body)
{
    if (Json::writeBytesAtomically(cacheFile, body))
        return cacheFile;
    // Template in the system temp folder ending in XXXXXX plus the cache file's suffix;
    // QTemporaryFile replaces the X's with a unique part.
    QTemporaryFile temporary(QDir::tempPath() + QLatin1Char('/') + temporaryAudioPrefix + QStringLiteral("XXXXXX.")
                             + QFileInfo(cacheFile).suffix());
    // The file must outlive this object so it can be played; playRendered or renderAndPlayPiece
    // deletes it afterwards.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return std::nullopt;
    temporary.setPermissions(FileModes::privateFile);
    // A short write removes the file so no truncated audio is left behind or played.
    if (temporary.write(body) != body.size()) {
        temporary.remove();
        return std::nullopt;
    }
    temporary.close();
    return temporary.fileName();
}

QCoro::Task<> VoiceOutputService::playRendered(QString path)
{
    QPointer self(this);
    co_await playAndAwait(path);
    // Cache files stay for reuse; only temporary copies are deleted once playback has ended.
    if (isTemporaryAudio(path))
        QFile::remove(path);
    Q_UNUSED(self)
}

QCoro::Task<std::optional<QByteArray>> VoiceOutputService::fetchF5Audio(QUrl url, std::chrono::milliseconds timeout,
                                                                        CancelToken cancel)
{
    if (!url.isValid())
        co_return std::nullopt;
    Net::Options options;
    options.deadline = timeout;
    options.cancel = cancel;
    const Net::Response response = co_await Net::get(network(), url, options);
    // Anything but a finished 200 reply with a body, including a timeout, cancel or empty reply,
    // counts as no audio.
    if (response.finished() && response.status == 200 && !response.body.isEmpty())
        co_return response.body;
    co_return std::nullopt;
}

QCoro::Task<bool> VoiceOutputService::speakViaLocalF5TTS(QString text, QString agentID)
{
    co_return co_await renderAndPlayPiece(text, agentID, currentCancel());
}

// A stopped task renders no further and plays nothing.
QCoro::Task<bool> VoiceOutputService::renderAndPlayPiece(QString text, QString agentID, CancelToken cancel)
{
    QPointer self(this);
    // Rejected ids fail before the id reaches a file name or URL.
    if (!AgentId::isSafe(agentID))
        co_return false;
    const QString cacheFile = localTTSCacheFile(text, agentID);
    // A cache hit counts as spoken even when cancelled, so callers neither retry nor fall back.
    if (QFileInfo::exists(cacheFile)) {
        if (!cancel.isCancelled())
            co_await playAndAwait(cacheFile);
        co_return true;
    }
    std::optional<QByteArray> body = co_await fetchF5Audio(daemonURL(text, agentID), daemonTimeout, cancel);
    // The object may have been destroyed during the await; QPointer turns null then, and no member
    // may be touched.
    if (!self)
        co_return false;
    // The voice service is tried only after the daemon gives nothing and the task is still
    // running.
    if (!body && !cancel.isCancelled())
        body = co_await fetchF5Audio(voiceServiceURL(text, agentID), voiceServiceTimeout, cancel);
    if (!self || !body)
        co_return false;
    const std::optional<QString> stored = storeBody(cacheFile, *body);
    if (!stored)
        co_return false;
    // A render that finishes after a stop is still kept in the cache for next time but not played;
    // returning true stops callers from retrying.
    if (cancel.isCancelled()) {
        if (isTemporaryAudio(*stored))
            QFile::remove(*stored);
        co_return true;
    }
    co_await playRendered(*stored);
    co_return true;
}

void VoiceOutputService::streamSpeakViaF5(const QString &text, const QString &agentID)
{
    const QStringList sentences = sentencesFor(text);
    if (sentences.isEmpty())
        return;
    setSpeaking(true);
    // Example: three sentences show "F5 streaming · 3 sentences"; one shows "F5 streaming · 1
    // sentence".
    setActiveTierLabel(QStringLiteral("F5 streaming · %1 sentence%2")
                           .arg(sentences.size())
                           .arg(sentences.size() == 1 ? QString() : QStringLiteral("s")));
    // beginTask numbers this utterance; isCurrent(utterance) later tells whether a newer one has
    // replaced it.
    const quint64 utterance = beginTask();
    // The cancel token passed is the one held in m_fetchTask as it stands after beginTask.
    auto task = runF5Stream(sentences, agentID, utterance, *m_fetchTask);
    Q_UNUSED(task) // runs on by itself
}

QCoro::Task<> VoiceOutputService::runF5Stream(QStringList sentences, QString agentID, quint64 utterance,
                                              CancelToken cancel)
{
    QPointer self(this);
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        if (cancel.isCancelled())
            break;
        const QString prefix = QStringLiteral("F5 streaming · sentence %1").arg(i + 1);
        bool spoken = false;
        for (int attempt = 1; attempt <= streamTries && !cancel.isCancelled(); ++attempt) {
            spoken = co_await renderAndPlayPiece(sentences[i], agentID, cancel);
            if (!self)
                co_return;
            // Example: a sentence that fails twice and then plays shows "retry 1/3…" and then
            // "retry 2/3…"; a third failure skips the retry label and gets the unrenderable one.
            if (spoken || attempt == streamTries)
                break;
            // Only the current utterance writes the label, so an old stream cannot overwrite a
            // newer one's status.
            if (isCurrent(utterance))
                setActiveTierLabel(prefix + QStringLiteral(" retry %1/3…").arg(attempt));
            co_await m_waits.sleep(retryPause, cancel);
            if (!self)
                co_return;
        }
        if (!spoken && isCurrent(utterance))
            setActiveTierLabel(prefix + QStringLiteral(" unrenderable after 3 tries"));
    }
    // Reached after the last sentence or a cancel; a destroyed object returns earlier without it.
    endTask(utterance);
}

void VoiceOutputService::speakViaF5TTSOrApple(const QString &text, const QString &agentID)
{
    // Example: agent builder without a clone voice shows "Cloned voice unavailable for builder (no
    // ref audio)" and is spoken by the local engine at once.
    if (!m_hasLocalCloneVoices || !shouldUseLocalCloneForAgent(agentID)) {
        setActiveTierLabel(QStringLiteral("Cloned voice unavailable for ") + agentID
                           + QStringLiteral(" (no ref audio)"));
        speakWithLocalEngine(text);
        return;
    }
    setSpeaking(true);
    const quint64 utterance = beginTask();
    auto task = runF5SingleShot(text, agentID, utterance, *m_fetchTask);
    Q_UNUSED(task) // runs on by itself
}

QCoro::Task<> VoiceOutputService::runF5SingleShot(QString text, QString agentID, quint64 utterance,
                                                  CancelToken cancel)
{
    QPointer self(this);
    for (int attempt = 0; attempt < singleShotAttempts; ++attempt) {
        const bool spoken = co_await renderAndPlayPiece(text, agentID, cancel);
        // A newer utterance owns the speaking state now, so this one leaves without touching it.
        if (!self || !isCurrent(utterance))
            co_return;
        if (spoken) {
            endTask(utterance);
            co_return;
        }
        if (attempt + 1 < singleShotAttempts) {
            co_await m_waits.sleep(singleShotBackoff[attempt], cancel);
            if (!self || !isCurrent(utterance))
                co_return;
        }
    }
    // Clears speaking and drops the fetch task, so this task's state is gone before the local
    // engine takes the turn.
    setSpeaking(false);
    m_fetchTask.reset();
    if (!speakWithLocalEngine(text))
        setActiveTierLabel(QStringLiteral("Cloned voice unreachable — text only this turn"));
}

const QStringList &VoiceOutputService::prewarmPhrases()
{
    // Fixed texts rendered ahead of time per agent; a render is reused only when the text matches
    // exactly, since the cache key hashes the text.
    static const QStringList phrases = {
        QStringLiteral("Hi."), QStringLiteral("Yes."), QStringLiteral("No."), QStringLiteral("Got it."),
        QStringLiteral("Working on it."), QStringLiteral("Done."), QStringLiteral("One moment."),
        QStringLiteral("Let me check."), QStringLiteral("Here's what I found."), QStringLiteral("Tell me more."),
        QStringLiteral("I'm listening."), QStringLiteral("Sounds good."), QStringLiteral("Of course."),
        QStringLiteral("Right away."), QStringLiteral("On it."), QStringLiteral("Anything else?"),
        QStringLiteral("Ready when you are."), QStringLiteral("Thanks for the context."),
        QStringLiteral("Let me think about that."), QStringLiteral("I'll come back to you."),
        QStringLiteral("Today's been quiet."), QStringLiteral("Today: nothing pending."),
        QStringLiteral("Brain is current."), QStringLiteral("Brain is stale."), QStringLiteral("Ready."),
        QStringLiteral("Standing by."), QStringLiteral("Watching the inbox."), QStringLiteral("Meeting started."),
        QStringLiteral("Round one of three."), QStringLiteral("Round two of three."),
        QStringLiteral("Round three of three."), QStringLiteral("Meeting wrapped."),
        QStringLiteral("Designer, your thoughts?"), QStringLiteral("Zoruviz, what would break this?"),
        QStringLiteral("Companion, anything we missed?"), QStringLiteral("Overlord, your call."),
        QStringLiteral("Yes, and."), QStringLiteral("Building on that."), QStringLiteral("I'd add one thing."),
        QStringLiteral("Passing the turn."), QStringLiteral("Routing through Mac."),
        QStringLiteral("Routing through Zode1."), QStringLiteral("Routing through cloud."),
        QStringLiteral("Using cloned voice."), QStringLiteral("Using full local brain."),
        QStringLiteral("Using partial local brain."), QStringLiteral("Using cloud brain."),
        QStringLiteral("Switching modes."), QStringLiteral("Conversation mode on."), QStringLiteral("Plan mode on."),
        QStringLiteral("Chat mode active."), QStringLiteral("Meeting mode active."),
        QStringLiteral("Hmm, let me try again."), QStringLiteral("I'll try a different lane."),
        QStringLiteral("That didn't work — retrying."), QStringLiteral("Something's off — give me a moment."),
        QStringLiteral("Cloned voice unavailable."), QStringLiteral("Switching to cloud."),
        QStringLiteral("Good morning."), QStringLiteral("Here's where we are."),
        QStringLiteral("Quick update from yesterday."), QStringLiteral("Today's priorities."),
        QStringLiteral("Three things on the table."), QStringLiteral("First item."), QStringLiteral("Second item."),
        QStringLiteral("Third item."), QStringLiteral("That's the brief."),
        QStringLiteral("Want me to expand on any of these?"),
        QStringLiteral("Overlord here. I lock the calls others avoid. What's the north-star today?"),
        QStringLiteral("Zoruviz. I see edge cases everyone else ignores. Got a tradeoff for me?"),
        QStringLiteral("Hi — Companion. I keep you sane while the rest of this moves fast. What's on your mind?"),
        QStringLiteral("Designer here. Tell me what you want made and I'll bring back something usable."),
        QStringLiteral("We can lock a decision, set today's priority, or rewind a recent call. Your move."),
        QStringLiteral("I can review code, diagnose a bug, spec a feature, or argue both sides of a tradeoff."),
        QStringLiteral("I can pick the right model for your Mac, find a file, or just listen."),
        QStringLiteral("I can sketch a UI, design a logo, build a feature, write a doc, or research a topic."),
        QStringLiteral("Researching the topic now."), QStringLiteral("Pulled fresh results."),
        QStringLiteral("Here's what the web says."), QStringLiteral("Three sources worth your time."),
        QStringLiteral("The latest on this."), QStringLiteral("Still working."), QStringLiteral("Halfway there."),
        QStringLiteral("Almost done."), QStringLiteral("Wrapping up."), QStringLiteral("Ready to share."),
        QStringLiteral("Saved the result."), QStringLiteral("Filed under your downloads."),
    };
    return phrases;
}

void VoiceOutputService::prewarmCache(const QStringList &agentIDs)
{
    // A second call while a prewarm runs is ignored, not queued, so its agent list is dropped.
    if (!m_hasLocalCloneVoices || m_prewarming)
        return;
    auto task = runPrewarm(agentIDs);
    Q_UNUSED(task) // runs on by itself
}

// One request at a time, in the background of the main thread; never played.
QCoro::Task<> VoiceOutputService::runPrewarm(QStringList agentIDs)
{
    QPointer self(this);
    m_prewarming = true;
    for (const QString &agentID : std::as_const(agentIDs)) {
        if (!shouldUseLocalCloneForAgent(agentID))
            continue;
        // "Hi." goes first for each agent; when the phrase list reaches it again the cache file
        // exists and no request is sent, provided the first write succeeded.
        co_await prewarmOneF5Phrase(QStringLiteral("Hi."), agentID);
        if (!self)
            co_return;
        for (const QString &phrase : prewarmPhrases()) {
            co_await prewarmOneF5Phrase(phrase, agentID);
            if (!self)
                co_return;
        }
    }
    m_prewarming = false;
    emit prewarmFinished();
}

QCoro::Task<> VoiceOutputService::prewarmOneF5Phrase(QString text, QString agentID)
{
    if (!AgentId::isSafe(agentID))
        co_return;
    const QString cacheFile = localTTSCacheFile(text, agentID);
    if (QFileInfo::exists(cacheFile))
        co_return;
    // Daemon only, with no cancel token and no fallback service; a failure just leaves this phrase
    // uncached.
    const std::optional<QByteArray> body = co_await fetchF5Audio(daemonURL(text, agentID), daemonTimeout, {});
    if (!body)
        co_return;
    // Same cache path as playback, so a later renderAndPlayPiece of this text and agent finds it;
    // a failed write is ignored.
    Json::writeBytesAtomically(cacheFile, *body);
}
