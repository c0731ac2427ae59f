/*
 * Drives press-to-talk speech recognition over replaceable input, recognizer and permission
 * layers. start checks permissions and builds the recognizer, request and input. It then installs
 * a tap that downmixes each buffer to mono and feeds the request, starts the input with retries,
 * and starts a recognition task. Results come back through a queued handler; a final segment is
 * folded into the accumulated text and recognition is re-armed with a fresh request and tap. Every
 * result restarts a silence wait, and when that wait expires stop tears everything down before the
 * trimmed transcript goes to the start's callback. m_startNumber and m_taskNumber let stop
 * invalidate a start still waiting and results still in flight.
 */
#include "SpeechService.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <cmath>
#include <mutex>

namespace {

QString flag(bool value)
{
    // Renders a bool as the true/false words used in the debug log lines.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

} // namespace

// Shared by every buffer of one tap installation.
struct SpeechService::TapState
{
    // The tap closure runs for every buffer, so these flags make each first-buffer log line appear
    // once per installation.
    bool loggedFirstBuffer = false;
    bool loggedFirstLevel = false;
    // The channel count the recognizer is fed; an input with a different count triggers the
    // downmix log line.
    int speechChannels = 1;
};

SpeechService::Layers SpeechService::Layers::platformDefault()
{
    // Each layer is a factory or shared object, so another set of layers can replace the input,
    // the recognizer and the permissions; the recognizer factory receives the locale that start
    // asks for.
    return {[] { return AudioInput::platformDefault(); },
            [](const QString &locale) { return makePlatformRecognizer(locale); },
            std::make_shared<SpeechPermissions>()};
}

SpeechService::SpeechService(Layers layers, VoiceWaits waits, QObject *parent)
    : QObject(parent), m_layers(std::move(layers)), m_waits(std::move(waits))
{
}

SpeechService::~SpeechService()
{
    // The input's thread must be quiet before the request it feeds goes.
    if (m_audioEngine) {
        m_audioEngine->removeTap();
        m_audioEngine->stop();
    }
    if (m_recognitionTask)
        m_recognitionTask->cancel();
}

QCoro::Task<> SpeechService::toggleListen(OnFinal onFinal)
{
    if (m_isListening) {
        stop();
        co_return;
    }
    // The caller resumes only after start has finished its retries, succeeded or given up.
    co_await start(std::move(onFinal));
}

QCoro::Task<> SpeechService::start(OnFinal onFinal)
{
    // Detects destruction during the retry sleep, after which members must not be touched.
    QPointer<SpeechService> self(this);
    debugLog(QStringLiteral("=== start() begin ==="));
    // Cleared so errors from the new task are reported again; stop sets it.
    m_stoppingIntentionally = false;
    m_onFinalCb = std::move(onFinal);
    m_accumulated.clear();
    // The number this start claims. A stop or another start bumps m_startNumber, so a start waking
    // from its sleep can tell it has been superseded.
    const quint64 attempt = ++m_startNumber;

    // A missing permissions layer counts as not granted, so permissions is only dereferenced below
    // when it exists.
    const bool micGranted = m_layers.permissions && m_layers.permissions->microphoneGranted();
    debugLog(QStringLiteral("micGranted=") + flag(micGranted));
    if (!micGranted) {
        setLastError(QStringLiteral("microphone permission not granted — check System Settings → Privacy → Microphone"));
        co_return;
    }
    const int status = m_layers.permissions->speechAuthorizationStatus();
    debugLog(QStringLiteral("speechAuth=%1").arg(status));
    if (status != SpeechPermissions::authorized) {
        setLastError(QStringLiteral("speech recognition not authorized (status=%1)").arg(status));
        co_return;
    }

    // The recognizer is built once and kept across starts; the factory runs only while it is
    // missing.
    if (!m_recognizer && m_layers.makeRecognizer)
        m_recognizer = m_layers.makeRecognizer(QStringLiteral("en-US"));
    if (!m_recognizer || !m_recognizer->isAvailable()) {
        setLastError(recognizerUnavailableMessage);
        co_return;
    }
    debugLog(QStringLiteral("recognizer available; locale=") + m_recognizer->localeIdentifier());

    // Each start gets a fresh request, replacing any earlier one.
    m_recognitionRequest = m_recognizer->makeRequest();
    if (!m_recognitionRequest) {
        setLastError(QStringLiteral("couldn't build request"));
        co_return;
    }

    // The input, like the recognizer, is created once and reused by later starts.
    if (!m_audioEngine && m_layers.makeInput)
        m_audioEngine = m_layers.makeInput();
    if (!m_audioEngine) {
        setLastError(engineBusyMessage);
        co_return;
    }
    // Linux offers no echo cancellation here; the line keeps the log's shape.
    debugLog(QStringLiteral("voiceProcessing(AEC) skipped for press-to-talk STT"));
    const AudioInput::Format format = m_audioEngine->format();
    debugLog(QStringLiteral("inputNode format=") + format.description());

    // A tap left by an earlier run is removed first, so the single installed tap feeds the new
    // request.
    if (m_tapInstalled) {
        m_audioEngine->removeTap();
        m_tapInstalled = false;
    }
    installAudioTap(*m_audioEngine, format, m_recognitionRequest);
    m_tapInstalled = true;

    // Up to four tries with 300 ms between them, so at most three waits (about 0.9 s) before the
    // busy message. A missing device ends at once, since retrying cannot help.
    for (int n = 1; n <= startAttempts; ++n) {
        const std::optional<QString> failure = m_audioEngine->start();
        if (!failure)
            break;
        debugLog(QStringLiteral("audioEngine.start() attempt %1/%2 failed: %3").arg(n).arg(startAttempts).arg(*failure));
        m_audioEngine->stop();
        if (*failure == AudioInput::noDeviceReason) {
            setLastError(noMicrophoneMessage);
            stop();
            co_return;
        }
        if (n == startAttempts) {
            setLastError(engineBusyMessage);
            stop();
            co_return;
        }
        // This sleep is never cancelled; a stop during it is noticed afterwards through the start
        // number.
        const CancelToken uncancelled;
        co_await m_waits.sleep(startRetryWait, uncancelled);
        // The service was destroyed, or stop or another start ran during the sleep; this start
        // then ends without touching any state.
        if (!self || attempt != m_startNumber)
            co_return;
    }

    debugLog(QStringLiteral("audioEngine started; isRunning=") + flag(m_audioEngine->isRunning()));
    // Listening goes on before the task starts, because handleRecognition drops every result while
    // not listening.
    setListening(true);
    setLastError(std::nullopt);
    startTask();
    // The first silence wait starts now. If nothing is said, it expires with an empty transcript
    // and leaves listening on with no wait armed until a result arrives.
    resetSilenceTimer();
    debugLog(QStringLiteral("recognitionTask installed (continuous mode); awaiting buffers..."));
}

void SpeechService::startTask()
{
    // Bumped before the task is created so the handler captures the new number, and results from
    // the previous task are dropped.
    ++m_taskNumber;
    m_recognitionTask = m_recognizer->startTask(m_recognitionRequest, makeResultHandler());
}

void SpeechService::installAudioTap(AudioInput &input, const AudioInput::Format &format,
                                    std::shared_ptr<RecognitionRequest> request)
{
    // A fresh state per installation, so a re-armed tap logs its first buffer and level again.
    auto state = std::make_shared<TapState>();
    if (format.channelCount != state->speechChannels)
        debugLog(QStringLiteral("audio tap downmix enabled inputChannels=%1 speechChannels=%2")
                     .arg(format.channelCount)
                     .arg(state->speechChannels));
    // The closure owns a share of the request, keeping it alive while the tap exists even after
    // m_recognitionRequest is replaced.
    input.installTap(tapBufferFrames, [state, request](const AudioBuffer &buffer) {
        if (!state->loggedFirstBuffer) {
            state->loggedFirstBuffer = true;
            debugLog(QStringLiteral("audio tap received first buffer frames=%1 channels=%2")
                         .arg(buffer.frameLength)
                         .arg(buffer.channelCount()));
        }
        // An empty buffer gives no converted buffer, and the raw one is passed on unchanged.
        const std::optional<AudioBuffer> converted = makeSpeechBuffer(buffer);
        const AudioBuffer &speech = converted ? *converted : buffer;
        if (!state->loggedFirstLevel) {
            state->loggedFirstLevel = true;
            // Per-channel RMS is measured on the raw input and the level on the downmixed buffer,
            // so both appear side by side in the log.
            debugLog(QStringLiteral("audio tap input channel rms ") + channelRMSLine(buffer));
            debugLog(QStringLiteral("audio tap first level rms=%1 speechChannels=%2")
                         .arg(rmsLevel(speech), 0, 'f', 5)
                         .arg(speech.channelCount()));
        }
        request->append(speech);
    });
}

SpeechRecognizer::Handler SpeechService::makeResultHandler()
{
    QPointer<SpeechService> self(this);
    // Captured by value, tying this handler to the task about to be started.
    const quint64 task = m_taskNumber;
    // The recognizer's callback is posted to the application object's thread through a queued
    // call, and it reaches the service only if the service still exists.
    return [self, task](std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, task, result = std::move(result), error = std::move(error)] {
                if (self)
                    self->handleRecognition(task, result, error);
            },
            Qt::QueuedConnection);
    };
}

void SpeechService::handleRecognition(quint64 task, const std::optional<RecognitionResult> &result,
                                      const std::optional<RecognitionError> &error)
{
    // A stale task number or a stopped service drops the callback; stop bumps m_taskNumber, so
    // results already queued are discarded.
    if (task != m_taskNumber || !m_isListening)
        return;
    if (result) {
        const QString segment = result->text;
        // The live segment follows the text kept from earlier final segments; e.g. accumulated
        // "open the" and segment "file" give "open the file". With nothing accumulated, trimming
        // removes the leading space.
        const QString combined = trimmed(m_accumulated + QLatin1Char(' ') + segment);
        setTranscript(combined);
        resetSilenceTimer();
        // A final segment becomes the new accumulated text, and a new request and task take over,
        // so recognition goes on past the recognizer's own end of utterance.
        if (result->isFinal) {
            debugLog(QStringLiteral("isFinal seg='") + segment.left(50)
                     + QStringLiteral("' → accumulate + re-arm (continuous, no stop)"));
            m_accumulated = combined;
            restartRecognition();
        }
    }
    if (error) {
        // Errors during an intended stop or re-arm, and cancellations, are not failures; any other
        // error is reported and ends listening.
        if (m_stoppingIntentionally || m_reArming || error->code == SpeechRecognizer::cancelledCode
            || error->description.toLower().contains(QStringLiteral("cancel")))
            return;
        debugLog(QStringLiteral("recognitionTask error (unexpected): ") + error->description);
        setLastError(error->description);
        stop();
    }
}

void SpeechService::restartRecognition()
{
    // Re-arming needs a running input; otherwise nothing changes and the current task stays.
    if (!m_recognizer || !m_audioEngine || !m_audioEngine->isRunning())
        return;
    // Marks the window in which the old request is ended and its task cancelled; handleRecognition
    // ignores errors while it is set.
    m_reArming = true;
    if (m_recognitionRequest)
        m_recognitionRequest->endAudio();
    if (m_recognitionTask)
        m_recognitionTask->cancel();
    m_recognitionRequest = m_recognizer->makeRequest();
    // The old tap feeds the old request, so it is replaced by one feeding the new request. Without
    // a new request, the input keeps running with no tap.
    if (m_tapInstalled)
        m_audioEngine->removeTap();
    if (m_recognitionRequest) {
        installAudioTap(*m_audioEngine, m_audioEngine->format(), m_recognitionRequest);
        m_tapInstalled = true;
        startTask();
    } else {
        m_tapInstalled = false;
    }
    m_reArming = false;
}

void SpeechService::resetSilenceTimer()
{
    // Cancels the pending wait and arms a new one, so the turn ends turnEndSilence (4.5 s) after
    // the latest result. The returned task is not awaited.
    if (m_silenceTimer)
        m_silenceTimer->cancel();
    m_silenceTimer = CancelToken();
    awaitTurnEnd(*m_silenceTimer);
}

QCoro::Task<> SpeechService::awaitTurnEnd(CancelToken token)
{
    QPointer<SpeechService> self(this);
    co_await m_waits.sleep(turnEndSilence, token);
    // A cancelled token means a newer result or a stop came first.
    if (!self || token.isCancelled() || !m_isListening)
        co_return;
    const QString finalText = trimmed(m_transcript);
    // Nothing heard yet: listening stays on, and the next result arms a new wait.
    if (finalText.isEmpty())
        co_return;
    debugLog(QStringLiteral("turn-end (silence %1s) → submit '")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(turnEndSilence).count())
             + finalText.left(60) + QLatin1Char('\''));
    // Copied first so the callback stays alive even if it starts a new turn, which replaces
    // m_onFinalCb.
    const OnFinal callback = m_onFinalCb;
    m_stoppingIntentionally = true;
    // stop clears the transcript, which is why finalText was taken before it.
    stop();
    if (callback)
        callback(finalText);
}

void SpeechService::stop()
{
    // Set first so errors caused by the teardown below are ignored.
    m_stoppingIntentionally = true;
    // Ends any start still in its retry sleep.
    ++m_startNumber;
    if (m_silenceTimer) {
        m_silenceTimer->cancel();
        m_silenceTimer.reset();
    }
    // The input stops and its tap goes before the request is ended and the task cancelled.
    if (m_audioEngine && m_audioEngine->isRunning())
        m_audioEngine->stop();
    if (m_tapInstalled && m_audioEngine) {
        m_audioEngine->removeTap();
        m_tapInstalled = false;
    }
    if (m_recognitionRequest)
        m_recognitionRequest->endAudio();
    if (m_recognitionTask)
        m_recognitionTask->cancel();
    m_recognitionTask.reset();
    m_recognitionRequest.reset();
    // Drops results already queued from the cancelled task.
    ++m_taskNumber;
    setListening(false);
    setTranscript(QString());
    m_accumulated.clear();
}

QCoro::Task<std::pair<bool, bool>> SpeechService::requestAllPermissionsAtLaunch(
    std::shared_ptr<SpeechPermissions> permissions)
{
    // Reads the microphone grant and the speech authorization status, logs both, and returns (mic,
    // speech), where speech is true only for the authorized status.
    const bool mic = permissions->microphoneGranted();
    const int status = permissions->speechAuthorizationStatus();
    const bool speech = status == SpeechPermissions::authorized;
    debugLog(QStringLiteral("requestAllPermissionsAtLaunch · mic=%1 speech=%2 speechStatus=%3")
                 .arg(flag(mic), flag(speech))
                 .arg(status));
    co_return std::pair{mic, speech};
}

QString SpeechService::debugLogPath()
{
    return AppPaths::appSupport() + QStringLiteral("/speech-debug.log");
}

void SpeechService::debugLog(const QString &message)
{
    // One lock shared by all callers, because the tap closure logs from the input's thread while
    // the service logs from its own.
    static std::mutex writing;
    // The line is built before taking the lock, so the locked part only writes.
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + message
                             + QLatin1Char('\n'))
                                .toUtf8();
    std::lock_guard lock(writing);
    const QString path = debugLogPath();
    if (FileModes::makeFolders(QFileInfo(path).absolutePath()))
        return;
    QFile file(path);
    // What the user said stays between them and the studio: a new log is born private.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, FileModes::privateFile))
        return;
    file.write(line);
}

std::optional<AudioBuffer> SpeechService::makeSpeechBuffer(const AudioBuffer &source)
{
    // Inputs here always hand out float samples, so only empty buffers have
    // nothing to convert.
    if (source.frameLength <= 0 || source.channelCount() == 0)
        return std::nullopt;
    // Averages all channels into one: each sample is scaled by 1/channelCount and summed, e.g.
    // stereo samples 0.4 and 0.2 give 0.3. A channel shorter than frameLength adds nothing past
    // its end.
    AudioBuffer speech;
    speech.sampleRate = source.sampleRate;
    speech.frameLength = source.frameLength;
    speech.channels.assign(1, std::vector<float>(size_t(source.frameLength), 0.0f));
    std::vector<float> &mono = speech.channels.front();
    const float share = 1.0f / float(source.channelCount());
    for (const std::vector<float> &channel : source.channels) {
        const size_t frames = std::min(mono.size(), channel.size());
        for (size_t i = 0; i < frames; ++i)
            mono[i] += channel[i] * share;
    }
    return speech;
}

namespace {

double rms(const std::vector<float> &samples, qsizetype frames)
{
    double sum = 0;
    const size_t count = std::min(samples.size(), size_t(frames));
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    // Divides by the frame count, not the samples present; e.g. samples 0.3 and -0.4 over 2 frames
    // give sqrt(0.25/2) ≈ 0.354.
    return std::sqrt(sum / double(frames));
}

} // namespace

QString SpeechService::channelRMSLine(const AudioBuffer &buffer)
{
    if (!buffer.hasFloatData() || buffer.frameLength <= 0)
        return QStringLiteral("unavailable");
    // One "index:rms" entry per channel with four decimals, joined by spaces, e.g. "0:0.0123
    // 1:0.0456".
    QStringList entries;
    for (int channel = 0; channel < buffer.channelCount(); ++channel)
        entries << QStringLiteral("%1:%2").arg(channel).arg(rms(buffer.channels[size_t(channel)], buffer.frameLength),
                                                            0, 'f', 4);
    return entries.join(QLatin1Char(' '));
}

double SpeechService::rmsLevel(const AudioBuffer &buffer)
{
    if (!buffer.hasFloatData() || buffer.frameLength <= 0)
        return 0;
    // Only the first channel is measured; on a downmixed buffer that channel is the whole signal.
    return rms(buffer.channels.front(), buffer.frameLength);
}

void SpeechService::setTranscript(const QString &text)
{
    // An unchanged value emits nothing, so repeated stops do not re-notify QML; the other two
    // setters follow the same rule.
    if (m_transcript == text)
        return;
    m_transcript = text;
    emit transcriptChanged();
}

void SpeechService::setListening(bool on)
{
    if (m_isListening == on)
        return;
    m_isListening = on;
    emit isListeningChanged();
}

void SpeechService::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}
