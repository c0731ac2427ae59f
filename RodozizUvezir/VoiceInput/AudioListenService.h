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
    // Why the latest start did not record; empty once a recording runs.
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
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
    static inline const QString startFailurePrefix = QStringLiteral("Listening couldn't start: ");
    static inline const QString unfinishedPrefix = QStringLiteral("I couldn't finish the recording: ");
    // A long recording may take minutes to analyse; past this the script is stuck.
    static constexpr std::chrono::minutes scriptTimeout{10};

    explicit AudioListenService(RecorderFactory makeRecorder = &AudioRecorder::platformDefault,
                                QObject *parent = nullptr);
    ~AudioListenService() override;

    bool isListening() const { return m_isListening; }
    const QString &phase() const { return m_phase; }
    const QString &lastError() const { return m_lastError; }

    // Starts a recording unless one runs or is starting; a recording that
    // cannot start leaves the service idle, no file behind and its reason in
    // lastError.
    Q_INVOKABLE void start();
    // Ends the recording and returns the text for the chat; never fails. The
    // service is no longer listening from the call on; a recorder that does
    // not finish within its limit is ended and the reply says so.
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
    void lastErrorChanged();

private:
    QCoro::Task<> startRecording();
    QCoro::Task<QString> runScript(QString recording);
    // Drops a recording whose file was not finished and says why.
    static QString unfinishedReply(const QString &recording, const QString &reason);
    void setListening(bool on);
    void setLastError(const QString &error);
    void updatePhase();

    RecorderFactory m_makeRecorder;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::optional<QString> m_recURL;
    bool m_isListening = false;
    bool m_starting = false;
    // Recordings being finished or analysed.
    int m_working = 0;
    QString m_phase;
    QString m_lastError;
};
