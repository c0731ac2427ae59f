#include "PrivateSoundServer.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

QString propertyList(const QString &description, const QMap<QString, QString> &properties)
{
    QStringList pairs{QStringLiteral("device.description=\"%1\"").arg(description)};
    for (auto it = properties.begin(); it != properties.end(); ++it)
        pairs << QStringLiteral("%1=\"%2\"").arg(it.key(), it.value());
    return pairs.join(QLatin1Char(' '));
}

QString soxStat(const QString &wavPath, const QString &field)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {wavPath, QStringLiteral("-n"), QStringLiteral("stat")});
    if (!sox.waitForFinished(30000))
        return {};
    const QString report = QString::fromUtf8(sox.readAllStandardError());
    const QRegularExpression line(QRegularExpression::escape(field) + QStringLiteral(":\\s*([-0-9.eE]+)"));
    return line.match(report).captured(1);
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
{
    m_hadPreviousServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    // Every pulseaudio on a D-Bus session claims one well-known name there and
    // quits when another already holds it; test programs running side by side
    // share the session, so this server keeps off the buses altogether.
    const QString noBus = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), noBus);
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath()),
                    QStringLiteral("-L"), QStringLiteral("module-always-sink")});
    if (!m_server.waitForStarted(10000))
        return;
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socketPath()).toUtf8());
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        if (QFileInfo::exists(socketPath()) && pactl({QStringLiteral("info")})) {
            m_running = true;
            return;
        }
        m_server.waitForFinished(50); // also notices a server that quit
    }
    qWarning().noquote() << "The private sound server did not come up:" << m_server.readAll();
}

PrivateSoundServer::~PrivateSoundServer()
{
    stopRecording();
    if (m_pipeFeeder) {
        // Asked, not killed, so the feeder's shell can end the player it holds.
        m_pipeFeeder->terminate();
        if (!m_pipeFeeder->waitForFinished(5000)) {
            m_pipeFeeder->kill();
            m_pipeFeeder->waitForFinished(5000);
        }
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    if (m_hadPreviousServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

QString PrivateSoundServer::socketPath() const
{
    return m_dir.filePath(QStringLiteral("native"));
}

bool PrivateSoundServer::pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrivateSoundServer::addNullSink(const QString &name, const QString &description,
                                     const QMap<QString, QString> &properties)
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + name,
                  QStringLiteral("sink_properties='%1'").arg(propertyList(description, properties))});
}

// The null source takes its description as an argument of its own; it has no property list.
bool PrivateSoundServer::addNullSource(const QString &name, const QString &description)
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                  QStringLiteral("source_name=") + name, QStringLiteral("description=") + description});
}

bool PrivateSoundServer::addPipeSource(const QString &name, const QString &wavPath)
{
    const QString pipe = m_dir.filePath(name + QStringLiteral(".fifo"));
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                QStringLiteral("source_name=") + name, QStringLiteral("file=") + pipe, QStringLiteral("format=s16le"),
                QStringLiteral("rate=16000"), QStringLiteral("channels=1")}))
        return false;
    // The recording plays on at its own pace, as a microphone hears a room:
    // the pipe source takes whatever is written at once, so an unpaced feed
    // would run dry within seconds on a fast machine and leave a later
    // recording with no sound at all. The player runs under a shell of its
    // own, so the programs the tests count among their children are only
    // the studio's.
    m_pipeFeeder = std::make_unique<QProcess>();
    m_pipeFeeder->start(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("ffmpeg -hide_banner -nostdin -loglevel error -re -stream_loop -1 -i \"$1\" "
                                        "-f s16le -ar 16000 -ac 1 pipe:1 > \"$2\" & player=$!; "
                                        "trap 'kill $player' TERM; wait $player"),
                         QStringLiteral("feeder"), wavPath, pipe});
    return m_pipeFeeder->waitForStarted(10000);
}

bool PrivateSoundServer::unloadModule(const QString &module)
{
    return pactl({QStringLiteral("unload-module"), module});
}

bool PrivateSoundServer::setDefaultSink(const QString &name)
{
    return pactl({QStringLiteral("set-default-sink"), name});
}

bool PrivateSoundServer::setDefaultSource(const QString &name)
{
    return pactl({QStringLiteral("set-default-source"), name});
}

bool PrivateSoundServer::startRecording(const QString &sink, const QString &wavPath)
{
    stopRecording();
    m_recorder = std::make_unique<QProcess>();
    const int streamsBefore = recordingStreams();
    m_recorder->start(QStringLiteral("parecord"), {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                                                   QStringLiteral("--file-format=wav"), wavPath});
    if (!m_recorder->waitForStarted(10000))
        return false;
    // A started parecord may join the monitor only much later on a busy
    // machine; sound played before then would be missed.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_recorder->state() == QProcess::Running) {
        if (recordingStreams() > streamsBefore)
            return true;
        QThread::msleep(20);
    }
    return false;
}

int PrivateSoundServer::recordingStreams()
{
    QProcess process;
    process.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                            QStringLiteral("source-outputs")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return -1;
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
}

void PrivateSoundServer::stopRecording()
{
    if (!m_recorder)
        return;
    m_recorder->terminate(); // parecord finishes its WAV header on SIGTERM
    if (!m_recorder->waitForFinished(5000)) {
        m_recorder->kill();
        m_recorder->waitForFinished(5000);
    }
    m_recorder.reset();
}

double PrivateSoundServer::rmsAmplitude(const QString &wavPath)
{
    bool ok = false;
    const double value = soxStat(wavPath, QStringLiteral("RMS     amplitude")).toDouble(&ok);
    return ok ? value : -1;
}

double PrivateSoundServer::lengthSeconds(const QString &wavPath)
{
    bool ok = false;
    const double value = soxStat(wavPath, QStringLiteral("Length (seconds)")).toDouble(&ok);
    return ok ? value : -1;
}
