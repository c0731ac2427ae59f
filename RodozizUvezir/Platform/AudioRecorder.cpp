#include "AudioRecorder.h"

#include "Endpoints.h"
#include "FileModes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QCoro/QCoroTimer>

namespace {

using namespace std::chrono_literals;

// Opening the input takes well under a second; past this it never will.
constexpr auto startLimit = 10s;
constexpr auto listLimit = 5s;
// Enough for the last lines, which say why the tool stopped.
constexpr qsizetype errorBytesKept = 4096;
// The child is looked at this often while it is waited for. (A signal with a
// time-out would leave a queued wake-up behind whenever both came at once.)
constexpr auto pollInterval = 50ms;

QString toolPath()
{
    const QString configured = Endpoints::value(Endpoints::ffmpegTool);
    if (configured.isEmpty() || QDir::isAbsolutePath(configured))
        return configured;
    return QStandardPaths::findExecutable(configured);
}

// The tool writes its progress every quarter second; the first report
// means the input is open and the file is being written.
QStringList recordingArguments(const QString &device, const QString &path)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
            QStringLiteral("-stats_period"), QStringLiteral("0.25"), QStringLiteral("-f"), QStringLiteral("pulse"),
            QStringLiteral("-sample_rate"), QStringLiteral("44100"), QStringLiteral("-channels"), QStringLiteral("1"),
            QStringLiteral("-i"), device, QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
            QStringLiteral("128k"), QStringLiteral("-f"), QStringLiteral("ipod"), QStringLiteral("-y"), path};
}

// The sound server's default input as the server has it now, or why there
// is none to record. (Qt's device list is read once per process and goes
// stale when the server restarts or its devices change.)
struct DefaultSource
{
    QString name;
    QString problem;
};

DefaultSource defaultSourceIn(const QByteArray &listing)
{
    for (const QByteArray &line : listing.split('\n')) {
        if (line.startsWith("Cannot list sources"))
            return {{}, QStringLiteral("no sound server to record from (%1)").arg(QString::fromUtf8(line.trimmed()))};
        if (!line.startsWith("* "))
            continue;
        const QString name = QString::fromUtf8(line.mid(2, line.indexOf(' ', 2) - 2));
        // A monitor source only repeats what an output plays.
        if (name.endsWith(QLatin1String(".monitor")))
            return {{}, QStringLiteral("no microphone: the default input only repeats an output (%1)").arg(name)};
        return {name, {}};
    }
    return {{}, QStringLiteral("no microphone: the sound server has no input")};
}

QCoro::Task<DefaultSource> findDefaultSource(QString tool)
{
    QProcess listing;
    listing.setProcessChannelMode(QProcess::MergedChannels);
    listing.setStandardInputFile(QProcess::nullDevice());
    listing.start(tool, {QStringLiteral("-hide_banner"), QStringLiteral("-sources"), QStringLiteral("pulse")});
    const QDeadlineTimer deadline(listLimit);
    while (listing.state() != QProcess::NotRunning && !deadline.hasExpired())
        co_await QCoro::sleepFor(pollInterval);
    if (listing.error() == QProcess::FailedToStart)
        co_return DefaultSource{{}, QStringLiteral("could not start %1: %2").arg(tool, listing.errorString())};
    if (listing.state() != QProcess::NotRunning) {
        listing.kill();
        const QDeadlineTimer reaped(1s);
        while (listing.state() != QProcess::NotRunning && !reaped.hasExpired())
            co_await QCoro::sleepFor(pollInterval);
        co_return DefaultSource{{}, QStringLiteral("the sound server did not list its inputs")};
    }
    co_return defaultSourceIn(listing.readAll());
}

class ToolAudioRecorder : public AudioRecorder
{
public:
    ~ToolAudioRecorder() override { end(); }

    QCoro::Task<std::optional<QString>> start(QString path) override
    {
        const QString tool = toolPath();
        if (tool.isEmpty())
            co_return QStringLiteral("the `ffmpeg` tool is not installed");
        const DefaultSource source = co_await findDefaultSource(tool);
        if (source.name.isEmpty())
            co_return source.problem;
        if (!FileModes::createPrivateFile(path))
            co_return QStringLiteral("cannot create %1").arg(path);

        m_process = std::make_unique<QProcess>();
        QProcess *process = m_process.get();
        QObject::connect(process, &QProcess::readyReadStandardError, process, [this, process] {
            m_errors = (m_errors + process->readAllStandardError()).right(errorBytesKept);
        });
        process->start(tool, recordingArguments(source.name, path));

        QByteArray progress;
        const QDeadlineTimer deadline(startLimit);
        while (!progress.contains("progress=") && process->state() != QProcess::NotRunning
               && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(pollInterval);
            progress += process->readAllStandardOutput();
        }
        if (progress.contains("progress=")) {
            // Unread reports would fill the pipe and stall the recording.
            QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                             [process] { process->readAllStandardOutput(); });
            co_return std::nullopt;
        }
        const QString reason = process->error() == QProcess::FailedToStart
                                   ? QStringLiteral("could not start %1: %2").arg(tool, process->errorString())
                               : process->state() == QProcess::NotRunning ? endedReason()
                                                                          : QStringLiteral("the input did not open");
        end();
        QFile::remove(path);
        co_return reason;
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        QProcess *process = m_process.get();
        if (!process || process->state() == QProcess::NotRunning) {
            const std::optional<QString> reason = process ? std::optional(endedReason()) : std::nullopt;
            end();
            co_return reason;
        }
        // "q" lets the tool finish the file; its end is awaited, never blocked on.
        process->write("q");
        process->closeWriteChannel();
        const QDeadlineTimer deadline(stopLimit);
        while (process->state() != QProcess::NotRunning && !deadline.hasExpired())
            co_await QCoro::sleepFor(pollInterval);
        if (process->state() != QProcess::NotRunning) {
            end();
            co_return QStringLiteral("the recorder did not finish within %1 seconds, so it was ended")
                .arg(stopLimit.count());
        }
        const bool finished = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        const QString reason = endedReason();
        end();
        co_return finished ? std::nullopt : std::optional(reason);
    }

private:
    QString endedReason()
    {
        m_errors += m_process->readAllStandardError();
        const QList<QByteArray> lines = m_errors.trimmed().split('\n');
        const QString last = QString::fromUtf8(lines.constLast()).trimmed();
        if (!last.isEmpty())
            return QStringLiteral("the recorder stopped: ") + last;
        if (m_process->exitStatus() == QProcess::CrashExit)
            return QStringLiteral("the recorder stopped unexpectedly");
        return QStringLiteral("the recorder stopped with exit code %1").arg(m_process->exitCode());
    }

    // A child still running is killed and its process object goes once it
    // has been reaped: nothing here waits on it.
    void end()
    {
        QProcess *process = m_process.release();
        if (!process)
            return;
        process->disconnect();
        if (process->state() == QProcess::NotRunning) {
            delete process;
            return;
        }
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    }

    std::unique_ptr<QProcess> m_process;
    QByteArray m_errors;
};

} // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::platformDefault()
{
    return std::make_unique<ToolAudioRecorder>();
}
