#pragma once

#include "Platform/AudioInput.h"
#include "Platform/SpeechRecognizer.h"
#include "Platform/VoiceWaits.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Turns the microphone into text. Recognition is continuous: a segment the
// recogniser declares final is kept and recognition goes on over the running
// input; the turn ends after a stretch without any new result, and the
// whole trimmed transcript goes once to the callback given at start. The
// service also owns the speech debug log that every voice diagnostic uses.
class SpeechService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    // The last failure, or null.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    using OnFinal = std::function<void(const QString &)>;

    struct Layers
    {
        std::function<std::unique_ptr<AudioInput>()> makeInput;
        std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)> makeRecognizer;
        std::shared_ptr<SpeechPermissions> permissions;

        static Layers platformDefault();
    };

    static constexpr std::chrono::milliseconds turnEndSilence{4500};
    static constexpr std::chrono::milliseconds startRetryWait{300};
    static constexpr int startAttempts = 4;
    static constexpr qsizetype tapBufferFrames = 1024;

    static inline const QString engineBusyMessage = QStringLiteral("microphone engine busy — tap the mic again");
    // Trying again cannot help: the user has to plug one in or pick an input.
    static inline const QString noMicrophoneMessage =
        QStringLiteral("No microphone found — connect one, or choose an input in Sound settings.");
    static inline const QString recognizerUnavailableMessage = QStringLiteral("recognizer unavailable");

    explicit SpeechService(Layers layers = Layers::platformDefault(), VoiceWaits waits = {},
                           QObject *parent = nullptr);
    ~SpeechService() override;

    const QString &transcript() const { return m_transcript; }
    bool isListening() const { return m_isListening; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Stops while listening (the callback of that start is never called);
    // otherwise starts.
    QCoro::Task<> toggleListen(OnFinal onFinal);
    QCoro::Task<> start(OnFinal onFinal);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void interruptListening() { stop(); }

    // Asks for the microphone, then for speech recognition; logs the answers.
    static QCoro::Task<std::pair<bool, bool>> requestAllPermissionsAtLaunch(
        std::shared_ptr<SpeechPermissions> permissions = std::make_shared<SpeechPermissions>());

    // Appends "<UTC time> <message>" to the speech debug log; failures are ignored.
    static void debugLog(const QString &message);
    static QString debugLogPath();

    // The buffer routines of the tap.
    static std::optional<AudioBuffer> makeSpeechBuffer(const AudioBuffer &source);
    static QString channelRMSLine(const AudioBuffer &buffer);
    static double rmsLevel(const AudioBuffer &buffer);

signals:
    void transcriptChanged();
    void isListeningChanged();
    void lastErrorChanged();

private:
    struct TapState;

    static void installAudioTap(AudioInput &input, const AudioInput::Format &format,
                                std::shared_ptr<RecognitionRequest> request);
    SpeechRecognizer::Handler makeResultHandler();
    void handleRecognition(quint64 task, const std::optional<RecognitionResult> &result,
                           const std::optional<RecognitionError> &error);
    void restartRecognition();
    void resetSilenceTimer();
    QCoro::Task<> awaitTurnEnd(CancelToken token);
    void startTask();

    void setTranscript(const QString &text);
    void setListening(bool on);
    void setLastError(std::optional<QString> error);
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    Layers m_layers;
    VoiceWaits m_waits;

    QString m_transcript;
    bool m_isListening = false;
    std::optional<QString> m_lastError;

    bool m_stoppingIntentionally = false;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::shared_ptr<RecognitionRequest> m_recognitionRequest;
    std::shared_ptr<RecognitionTask> m_recognitionTask;
    std::unique_ptr<AudioInput> m_audioEngine;
    bool m_tapInstalled = false;
    QString m_accumulated;
    OnFinal m_onFinalCb;
    std::optional<CancelToken> m_silenceTimer;
    bool m_reArming = false;
    // Results of any task but the current one are late and dropped.
    quint64 m_taskNumber = 0;
    // A stop during a start's waits ends that start.
    quint64 m_startNumber = 0;
};
