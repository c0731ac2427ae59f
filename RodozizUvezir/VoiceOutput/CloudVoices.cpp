/*
 * Speaks text through two cloud text-to-speech services. Each render looks up the stored API key
 * and returns a cached MP3 for the same voice and text if one exists. Otherwise it POSTs JSON to
 * the service, writes the reply to the cache and yields the file's path. streamSpeakViaCloud
 * splits text into sentences, renders them with at most cloudPermits requests in flight and plays
 * them in order, calling onFailure if none played. fallthroughAfterTier0 tries the OpenAI voice
 * with capped text and, if that fails, hands the whole text to the local clone or system voice.
 * Utterances carry the number from beginTask, so a superseded one finishes without touching the
 * current task state.
 */
#include "VoiceOutputService.h"

#include "Core/AppPaths.h"
#include "Core/KeychainHelper.h"
#include "Core/LocalOnly.h"
#include "DazerorRuntime/ParallelLimiter.h"
#include "Platform/Endpoints.h"
#include "Platform/FileModes.h"
#include "Platform/Graphemes.h"
#include "Platform/Network.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <vector>

using namespace std::chrono_literals;
using Dazeror::ParallelLimiter;

namespace {

// Each timeout is the deadline for one whole request.
constexpr auto elevenLabsTimeout = 20s;
constexpr auto openAITimeout = 10s;
// Limits how many sentence renders of one stream hit the network at the same time.
constexpr int cloudPermits = 4;

// A key that would break the header line (or is not plain ASCII) is never sent.
bool isSendableKey(const QString &key)
{
    // Only printable ASCII from '!' to '~' passes. Spaces, control characters such as CR or LF,
    // and any non-ASCII character reject the key.
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

QUrl apiURL(const QString &endpoint, const QString &path)
{
    QString base = Endpoints::value(endpoint);
    // Trailing slashes are removed, so a base ending in '/' joined with "/v1/audio/speech" gets
    // one slash, not two.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict parsing turns a malformed endpoint into an invalid URL, which postCloud then refuses.
    return QUrl::fromEncoded((base + path).toLatin1(), QUrl::StrictMode);
}

QCoro::Task<std::optional<QString>> renderInTurn(std::shared_ptr<ParallelLimiter> limiter,
                                                 VoiceOutputService::Render render, QString sentence,
                                                 CancelToken cancel)
{
    // Waits for one of the limiter's permits. The permit is returned whatever the render yields,
    // so a failed sentence frees its slot for the next one.
    co_await limiter->acquire();
    std::optional<QString> path;
    // A stream cancelled while queued skips the request but still releases its permit.
    if (!cancel.isCancelled())
        path = co_await render(sentence, cancel);
    limiter->release();
    co_return path;
}

} // namespace

QString VoiceOutputService::cacheDir()
{
    const QString dir = AppPaths::appSupport() + QStringLiteral("/voice-cache");
    // The folder is ensured on every call, not only the first.
    FileModes::ensurePrivateDir(dir);
    return dir;
}

QString VoiceOutputService::elevenLabsCacheFile(const QString &text, const QString &voiceID)
{
    // The name hashes a service prefix, the voice and the text. The same sentence in another voice
    // or service gets its own file, and a repeat is served from disk.
    return cacheDir() + QLatin1Char('/') + sha256(QStringLiteral("el:") + voiceID + QLatin1Char(':') + text)
           + QStringLiteral(".mp3");
}

QString VoiceOutputService::openAICacheFile(const QString &text, const QString &voice)
{
    return cacheDir() + QLatin1Char('/') + sha256(QStringLiteral("openai:") + voice + QLatin1Char(':') + text)
           + QStringLiteral(".mp3");
}

QCoro::Task<std::optional<QByteArray>> VoiceOutputService::postCloud(QUrl url, QByteArray body,
                                                                     QList<QPair<QByteArray, QByteArray>> headers,
                                                                     std::chrono::milliseconds timeout,
                                                                     CancelToken cancel)
{
    // No request is made when the URL is invalid or LocalOnly::refusal reports a refusal for cloud
    // voice.
    if (!url.isValid() || LocalOnly::refusal(QStringLiteral("cloud voice")))
        co_return std::nullopt;
    Net::Options options;
    options.deadline = timeout;
    options.cancel = cancel;
    options.headers = headers;
    const Net::Response response = co_await Net::post(network(), url, body, "application/json", options);
    // Only a finished 200 with a non-empty body counts, so an empty reply is never cached.
    if (response.finished() && response.status == 200 && !response.body.isEmpty())
        co_return response.body;
    co_return std::nullopt;
}

// Without a key nothing is rendered, not even from the cache.
QCoro::Task<std::optional<QString>> VoiceOutputService::renderElevenLabsAudio(QString text, QString voiceID,
                                                                              CancelToken cancel)
{
    QPointer self(this);
    const std::optional<QString> key = storedKey(elevenLabsAccount);
    if (!key)
        co_return std::nullopt;
    const QString cacheFile = elevenLabsCacheFile(text, voiceID);
    // The cache is consulted before the key's characters are checked, so a cached line plays even
    // when the stored key is not sendable.
    if (QFileInfo::exists(cacheFile))
        co_return cacheFile;
    if (!isSendableKey(*key))
        co_return std::nullopt;
    const QUrl url = apiURL(Endpoints::elevenLabsApi,
                            QStringLiteral("/v1/text-to-speech/") + QString::fromLatin1(QUrl::toPercentEncoding(voiceID)));
    const QJsonObject body{
        {QStringLiteral("text"), text},
        {QStringLiteral("model_id"), elevenLabsModelID},
        {QStringLiteral("voice_settings"),
         QJsonObject{{QStringLiteral("stability"), 0.55},
                     {QStringLiteral("similarity_boost"), 0.75},
                     {QStringLiteral("style"), 0.1},
                     {QStringLiteral("use_speaker_boost"), true}}},
    };
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray("xi-api-key"), key->toLatin1()});
    headers.append({QByteArray("Accept"), QByteArray("audio/mpeg")});
    const std::optional<QByteArray> audio =
        co_await postCloud(url, QJsonDocument(body).toJson(QJsonDocument::Compact), headers, elevenLabsTimeout, cancel);
    // A destroyed service or a failed request writes nothing to the cache.
    if (!self || !audio)
        co_return std::nullopt;
    co_return storeBody(cacheFile, *audio);
}

QCoro::Task<std::optional<QString>> VoiceOutputService::renderOpenAIAudio(QString text, QString voice,
                                                                          CancelToken cancel)
{
    QPointer self(this);
    const std::optional<QString> key = storedKey(openAIAccount);
    if (!key)
        co_return std::nullopt;
    const QString cacheFile = openAICacheFile(text, voice);
    if (QFileInfo::exists(cacheFile))
        co_return cacheFile;
    if (!isSendableKey(*key))
        co_return std::nullopt;
    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("tts-1-hd")},
        {QStringLiteral("voice"), voice},
        {QStringLiteral("input"), text},
        {QStringLiteral("response_format"), QStringLiteral("mp3")},
        {QStringLiteral("speed"), 0.95},
    };
    QList<QPair<QByteArray, QByteArray>> headers;
    // OpenAI takes the key as a Bearer token, while ElevenLabs takes it in its own header.
    headers.append({QByteArray("Authorization"), QByteArray("Bearer ") + key->toLatin1()});
    const std::optional<QByteArray> audio =
        co_await postCloud(apiURL(Endpoints::openAIApi, QStringLiteral("/v1/audio/speech")),
                           QJsonDocument(body).toJson(QJsonDocument::Compact), headers, openAITimeout, cancel);
    if (!self || !audio)
        co_return std::nullopt;
    co_return storeBody(cacheFile, *audio);
}

void VoiceOutputService::streamSpeakViaCloud(const QString &text, const QString &tierLabel, Render render,
                                             std::function<void()> onFailure)
{
    const QStringList sentences = sentencesFor(text);
    // Text with no sentences fails at once, before speaking state or a task is set up.
    if (sentences.isEmpty()) {
        if (onFailure)
            onFailure();
        return;
    }
    setSpeaking(true);
    // For tier "OpenAI" with 3 sentences this shows "OpenAI streaming · 3 sentences"; with 1
    // sentence the plural s is dropped.
    setActiveTierLabel(tierLabel + QStringLiteral(" streaming · %1 sentence%2")
                                       .arg(sentences.size())
                                       .arg(sentences.size() == 1 ? QString() : QStringLiteral("s")));
    const quint64 utterance = beginTask();
    auto task = runCloudStream(sentences, std::move(render), std::move(onFailure), utterance, *m_fetchTask);
    Q_UNUSED(task) // runs on by itself
}

// Up to four sentences render at once; they play strictly in sentence order.
QCoro::Task<> VoiceOutputService::runCloudStream(QStringList sentences, Render render,
                                                 std::function<void()> onFailure, quint64 utterance,
                                                 CancelToken cancel)
{
    QPointer self(this);
    auto limiter = std::make_shared<ParallelLimiter>(cloudPermits);
    std::vector<QCoro::Task<std::optional<QString>>> renders;
    renders.reserve(size_t(sentences.size()));
    // All render tasks are created before any is awaited, so the limiter, not the playback loop,
    // paces the requests.
    for (const QString &sentence : std::as_const(sentences))
        renders.push_back(renderInTurn(limiter, render, sentence, cancel));
    bool played = false;
    for (auto &rendering : renders) {
        if (cancel.isCancelled())
            break;
        const std::optional<QString> path = co_await rendering;
        if (!self)
            co_return;
        // A sentence that failed to render is skipped and the next one plays.
        if (!path)
            continue;
        // Checked again after the render, so a cancel that arrives during it does not start
        // playback.
        if (cancel.isCancelled())
            break;
        co_await playRendered(*path);
        if (!self)
            co_return;
        played = true;
    }
    // A newer utterance has taken over; the player and task state are left to it.
    if (!isCurrent(utterance))
        co_return;
    // release() gives up ownership without deleting, and deleteLater frees the player from the
    // event loop.
    if (m_audioPlayer)
        m_audioPlayer.release()->deleteLater();
    endTask(utterance);
    // The fallback runs only when not one sentence played; a partly played reply counts as spoken.
    if (!played && onFailure)
        onFailure();
}

QCoro::Task<bool> VoiceOutputService::speakViaOpenAI(QString text)
{
    // Uses the current task's cancel token.
    co_return co_await speakViaOpenAI(text, currentCancel());
}

QCoro::Task<bool> VoiceOutputService::speakViaOpenAI(QString text, CancelToken cancel)
{
    QPointer self(this);
    const std::optional<QString> path = co_await renderOpenAIAudio(text, openAIVoice(), cancel);
    if (!self || !path)
        co_return false;
    if (!cancel.isCancelled())
        co_await playRendered(*path);
    // True once audio was rendered, even if a cancel skipped playback.
    co_return true;
}

void VoiceOutputService::fallthroughAfterTier0(const QString &text)
{
    const QString agentID = m_lastAgentID.value_or(QStringLiteral("companion"));
    // Without a frontier voice the cloud step is skipped and the local path speaks at once.
    if (!m_hasFrontierVoice) {
        speakViaF5TTSOrApple(text, agentID);
        return;
    }
    setSpeaking(true);
    const quint64 utterance = beginTask();
    // The cloud gets at most cloudTextLimit graphemes, while the local fallback keeps the whole
    // text.
    auto task = runFallthrough(Graphemes::left(text, cloudTextLimit), text, agentID, utterance, *m_fetchTask);
    Q_UNUSED(task) // runs on by itself
}

QCoro::Task<> VoiceOutputService::runFallthrough(QString capped, QString whole, QString agentID,
                                                 quint64 utterance, CancelToken cancel)
{
    QPointer self(this);
    const bool spoken = co_await speakViaOpenAI(capped, cancel);
    // A superseded utterance neither ends the task nor falls back.
    if (!self || !isCurrent(utterance))
        co_return;
    if (spoken) {
        endTask(utterance);
        co_return;
    }
    // Speaking state and the fetch token are cleared before the handoff, so the local path starts
    // from idle.
    setSpeaking(false);
    m_fetchTask.reset();
    speakViaF5TTSOrApple(whole, agentID);
}
