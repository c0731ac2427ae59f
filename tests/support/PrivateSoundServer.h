#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PulseAudio server of the test program's own: its socket lives in a
// temporary folder and PULSE_SERVER points at it while the object lives, so
// Qt Multimedia and the speech engines find it and nothing reaches a real
// device. Null sinks and sources stand in for speakers and microphones; a
// sink's monitor can be recorded to a WAV file.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    // False when pulseaudio is missing or did not come up.
    bool isRunning() const { return m_running; }
    QString socketPath() const;

    bool addNullSink(const QString &name, const QString &description, const QMap<QString, QString> &properties = {});
    // A silent microphone; `description` must hold no white space.
    bool addNullSource(const QString &name, const QString &description);
    // A source that plays a WAV, over and over while the server lives: ffmpeg
    // writes it at its own pace as 16 kHz mono into the named pipe the source
    // reads.
    bool addPipeSource(const QString &name, const QString &wavPath);
    // Unloads every module of that name, and the sinks or sources it made.
    bool unloadModule(const QString &module);
    bool setDefaultSink(const QString &name);
    bool setDefaultSource(const QString &name);

    // Records the sink's monitor into a WAV file until stopRecording; true
    // once the recorder is connected, so nothing played afterwards is missed.
    bool startRecording(const QString &sink, const QString &wavPath);
    void stopRecording();

    // sox's RMS amplitude of a WAV file (0 for silence); -1 when unreadable.
    static double rmsAmplitude(const QString &wavPath);
    // The length of a WAV file in seconds, from sox; -1 when unreadable.
    static double lengthSeconds(const QString &wavPath);

private:
    bool pactl(const QStringList &arguments);
    // How many recording streams the server has; -1 when pactl fails.
    int recordingStreams();

    QTemporaryDir m_dir;
    QProcess m_server;
    std::unique_ptr<QProcess> m_recorder;
    std::unique_ptr<QProcess> m_pipeFeeder;
    QByteArray m_previousServer;
    bool m_hadPreviousServer = false;
    bool m_running = false;
};
