#include "Capture/SessionRecorder.h"

#include "Platform/Diagnostics.h"
#include "Platform/Endpoints.h"
#include "Platform/FileModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace {

void rememberLine(const QString &message)
{
    Diagnostics::log(QStringLiteral("Remember"), message);
}

// The configured tool: an absolute path as it stands, a name looked up on PATH.
QString recorderToolPath(const QString &configured)
{
    if (configured.isEmpty())
        return {};
    if (QDir::isAbsolutePath(configured))
        return QFileInfo::exists(configured) ? configured : QString();
    return QStandardPaths::findExecutable(configured);
}

} // namespace

SessionRecorder::SessionRecorder(QObject *parent)
    : QObject(parent)
{
    // A recording never outlives the studio, a relaunch included.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SessionRecorder::stopForQuit);
}

SessionRecorder::~SessionRecorder()
{
    stop();
}

SessionRecorder &SessionRecorder::shared()
{
    static SessionRecorder *recorder = new SessionRecorder(QCoreApplication::instance());
    return *recorder;
}

QString SessionRecorder::recordingsFolder()
{
    return QDir::homePath() + QStringLiteral("/Movies/DazerorSessions");
}

QStringList SessionRecorder::arguments(const QString &display, bool withSound, const QString &output)
{
    QStringList list{"-y", "-f", "x11grab", "-framerate", "30", "-draw_mouse", "1", "-i", display};
    if (withSound)
        list << "-f" << "pulse" << "-i" << "default";
    list << "-c:v" << "libx264" << "-preset" << "veryfast" << "-pix_fmt" << "yuv420p";
    if (withSound)
        list << "-c:a" << "aac" << "-b:a" << "160k";
    list << output;
    return list;
}

bool SessionRecorder::soundServerPresent()
{
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
}

void SessionRecorder::start()
{
    if (m_isRecording || m_proc)
        return;
    const QString configured = Endpoints::value(Endpoints::ffmpegTool);
    const QString tool = recorderToolPath(configured);
    if (tool.isEmpty()) {
        rememberLine(QStringLiteral("ffmpeg not found at ") + configured);
        return;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        rememberLine(QStringLiteral("start failed: no X display"));
        return;
    }
    if (const auto problem = FileModes::makeFolders(recordingsFolder())) {
        rememberLine(QStringLiteral("start failed: ") + *problem);
        return;
    }
    // The tool is told to overwrite ("-y"), so a second recording started in
    // the same second takes a name of its own, "…-093000-2.mov"; so does one
    // whose name a file already holds. The one just made counts even before
    // the tool has written it.
    const QString stem = recordingsFolder() + QStringLiteral("/session-")
                         + m_clock().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString output = stem + QStringLiteral(".mov");
    for (int n = 2; output == m_lastFile || QFileInfo::exists(output) || QFileInfo(output).isSymLink(); ++n)
        output = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".mov");
    const bool withSound = soundServerPresent();
    if (!withSound)
        rememberLine(QStringLiteral("no sound server — recording the screen only"));

    auto *child = new QProcess(this);
    child->setProgram(tool);
    child->setArguments(arguments(display, withSound, output));
    child->setStandardOutputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    connect(child, &QProcess::finished, this, [this, child](int code) { childEnded(child, code); });
    child->start();
    // The launch is local: its answer comes at once, and a failure says why.
    if (!child->waitForStarted(5000)) {
        rememberLine(QStringLiteral("start failed: ") + child->errorString());
        child->disconnect(this);
        child->deleteLater();
        setRecording(false);
        return;
    }
    m_proc = child;
    if (m_lastFile != output) {
        m_lastFile = output;
        emit lastFileChanged();
    }
    setRecording(true);
    rememberLine(QStringLiteral("recording → ") + output);
}

void SessionRecorder::stop()
{
    QProcess *child = m_proc;
    if (!child) {
        setRecording(false);
        return;
    }
    m_proc.clear();
    // "q" lets ffmpeg finish the file; an interrupt follows if it does not end.
    child->write("q");
    const qint64 pid = child->processId();
    QTimer::singleShot(m_interruptDelay, child, [child, pid] {
        if (child->state() != QProcess::NotRunning && pid > 0)
            ::kill(pid_t(pid), SIGINT);
    });
    setRecording(false);
    rememberLine(QStringLiteral("stopped → ") + (m_lastFile.isEmpty() ? QStringLiteral("?") : m_lastFile));
}

void SessionRecorder::stopForQuit()
{
    stop();
    // A child still finishing its file is given the usual grace before the
    // process ends and takes it along.
    for (QProcess *child : findChildren<QProcess *>()) {
        if (child->state() == QProcess::NotRunning || child->waitForFinished(int(m_interruptDelay.count())))
            continue;
        ::kill(pid_t(child->processId()), SIGINT);
        child->waitForFinished(1000);
    }
}

void SessionRecorder::childEnded(QProcess *child, int code)
{
    child->deleteLater();
    if (child != m_proc)
        return;
    m_proc.clear();
    setRecording(false);
    rememberLine(QStringLiteral("ffmpeg exited (%1) → %2").arg(code).arg(m_lastFile));
}

void SessionRecorder::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}
