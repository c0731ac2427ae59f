#pragma once

#include "Platform/AudioRecorder.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Listen and remember: the first press records the room into a compressed
// file, the second hands the file to the outside listen-and-remember script
// and returns one line for the chat, its analysis or what went wrong.
// Recordings stay in a private folder of the temporary folder.
class AudioListenService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    // "Listening…" while recording, "Working…" while the script runs, else empty.
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
public:
    using RecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;

    static inline const QString listeningPhase = QStringLiteral("Listening…");
    static inline const QString workingPhase = QStringLiteral("Working…");
    static inline const QString noAudioText = QStringLiteral("I didn't catch any audio that time.");
    static inline const QString savedText =
        QStringLiteral("I listened and saved it to my memory. Ask me about it after my next training cycle.");
    static inline const QString snagText =
        QStringLiteral("I listened, but the analysis hit a snag — I've saved the audio so I can try again.");
    static inline const QString timedOutText = QStringLiteral(
        "I listened, but the analysis ran past 10 minutes, so I stopped it — the recording is kept for another try.");
    // A long recording may take minutes to analyse; past this the script is stuck.
    static constexpr std::chrono::minutes scriptTimeout{10};

    explicit AudioListenService(RecorderFactory makeRecorder = &AudioRecorder::platformDefault,
                                QObject *parent = nullptr);
    ~AudioListenService() override;

    bool isListening() const { return m_isListening; }
    const QString &phase() const { return m_phase; }

    // Starts a recording unless one runs or is starting; a recording that
    // cannot start leaves the service idle and no file behind.
    Q_INVOKABLE void start();
    // Ends the recording and returns the text for the chat; never fails.
    QCoro::Task<QString> stopAndRemember();

    static QString interpreterPath();
    static QString scriptPath();
    // The interpreter is an executable file and the script exists.
    static bool engineReady();
    // The private folder of the recordings, made (mode 700) when missing;
    // empty when it cannot be had safely.
    static QString recordingFolder();
    // The script, the recording and the script's options, in the order it takes them.
    static QStringList scriptArguments(const QString &recording);
    // The chat text for the script's output and exit status.
    static QString replyFor(const QByteArray &output, int exitStatus);

signals:
    void isListeningChanged();
    void phaseChanged();

private:
    QCoro::Task<> startRecording();
    QCoro::Task<QString> runScript(QString recording);
    void setListening(bool on);
    void updatePhase();

    RecorderFactory m_makeRecorder;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::optional<QString> m_recURL;
    bool m_isListening = false;
    bool m_starting = false;
    int m_scriptsRunning = 0;
    QString m_phase;
};
