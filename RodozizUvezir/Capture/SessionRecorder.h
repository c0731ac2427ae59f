#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QProcess;

// Films the X display, with the sound server's default input when there is
// one, into "~/Movies/DazerorSessions/session-<local time>.mov" through an
// `ffmpeg` child process. One recorder serves the whole studio. Its reports
// are "[Remember]" lines; it stops its recording when the studio quits.
class SessionRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    // "" until the first recording starts; kept after it stops.
    Q_PROPERTY(QString lastFile READ lastFile NOTIFY lastFileChanged)
public:
    static constexpr std::chrono::milliseconds interruptDelay{2500};

    explicit SessionRecorder(QObject *parent = nullptr);
    ~SessionRecorder() override;

    static SessionRecorder &shared();

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    bool isRecording() const { return m_isRecording; }
    QString lastFile() const { return m_lastFile; }

    // Seams for tests: the local time that names files, and the wait between
    // "q" and the interrupt.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setInterruptDelay(std::chrono::milliseconds delay) { m_interruptDelay = delay; }

    static QString recordingsFolder();
    // The full argument list for `output`, with or without the sound input.
    static QStringList arguments(const QString &display, bool withSound, const QString &output);

signals:
    void isRecordingChanged();
    void lastFileChanged();

private:
    void stopForQuit();
    void setRecording(bool recording);
    void childEnded(QProcess *child, int code);
    static bool soundServerPresent();

    QPointer<QProcess> m_proc;
    bool m_isRecording = false;
    QString m_lastFile;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
    std::chrono::milliseconds m_interruptDelay = interruptDelay;
};
