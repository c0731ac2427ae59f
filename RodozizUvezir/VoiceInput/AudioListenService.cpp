/*
 * Runs a two-step voice capture. start() launches startRecording, which makes a private per-user
 * folder in the temporary folder, creates a recorder from the factory and awaits its start.
 * stopAndRemember() takes the recorder and the file path, awaits the recorder's stop, then runs
 * the outside Python script on the file through Process::run and turns its output into one chat
 * line. m_isListening, m_starting and the m_working counter together drive the phase property
 * through updatePhase. Each coroutine checks a QPointer after every await, because the object may
 * be destroyed while the coroutine is suspended.
 */
#include "AudioListenService.h"

#include "Core/AppPaths.h"
#include "Platform/Async.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

AudioListenService::AudioListenService(RecorderFactory makeRecorder, QObject *parent)
    : QObject(parent), m_makeRecorder(std::move(makeRecorder))
{
}

AudioListenService::~AudioListenService() = default;

QString AudioListenService::interpreterPath()
{
    return AppPaths::home() + QStringLiteral("/.claude/data/audio-venv/bin/python3");
}

QString AudioListenService::scriptPath()
{
    return AppPaths::home() + QStringLiteral("/.claude/bin/listen-and-remember.py");
}

bool AudioListenService::engineReady()
{
    const QFileInfo interpreter(interpreterPath());
    return interpreter.isFile() && interpreter.isExecutable() && QFileInfo(scriptPath()).isFile();
}

QString AudioListenService::recordingFolder()
{
    // The user id in the name keeps each user's recordings apart inside the shared temporary
    // folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/rodozizuvezir-listen-%1").arg(::getuid());
    const QByteArray local = QFile::encodeName(folder);
    ::mkdir(local.constData(), 0700);
    // The temporary folder is shared: only a real folder of ours will do.
    struct stat info {};
    // mkdir's result is not checked, since an existing folder also makes it fail. lstat, not stat,
    // is used so that a symlink placed under this name is refused, and the folder must belong to
    // this user.
    if (::lstat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    // An existing folder with a looser mode is tightened to 700; if chmod fails, no folder is
    // returned.
    if ((info.st_mode & 0777) != 0700 && ::chmod(local.constData(), 0700) != 0)
        return {};
    return folder;
}

void AudioListenService::start()
{
    // m_starting covers the wait inside startRecording, while m_isListening is still false, so a
    // second tap then cannot start a second recorder.
    if (m_isListening || m_starting)
        return;
    // The task is not kept; the coroutine carries on by itself and reports only through
    // isListening, phase and lastError.
    startRecording();
}

QCoro::Task<> AudioListenService::startRecording()
{
    // After each co_await, self is null if the service was destroyed meanwhile, and the coroutine
    // then leaves without touching members.
    QPointer<AudioListenService> self(this);
    const QString folder = recordingFolder();
    if (folder.isEmpty()) {
        setLastError(startFailurePrefix + QStringLiteral("no private folder for the recording in ") + QDir::tempPath());
        co_return;
    }
    std::unique_ptr<AudioRecorder> recorder = m_makeRecorder ? m_makeRecorder() : nullptr;
    if (!recorder) {
        setLastError(startFailurePrefix + QStringLiteral("no recorder"));
        co_return;
    }
    // A fresh UUID per file keeps a new recording from overwriting one that is still being
    // analysed.
    const QString path = folder + QStringLiteral("/o-listen-%1.m4a").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_starting = true;
    const std::optional<QString> failure = co_await recorder->start(path);
    if (!self)
        co_return;
    m_starting = false;
    if (failure) {
        // A recorder that failed to start may have left a partial file, which is removed.
        QFile::remove(path);
        setLastError(startFailurePrefix + *failure);
        co_return;
    }
    // A successful start clears the error left by an earlier failed start.
    setLastError({});
    m_recorder = std::move(recorder);
    m_recURL = path;
    setListening(true);
    updatePhase();
}

QCoro::Task<QString> AudioListenService::stopAndRemember()
{
    QPointer<AudioListenService> self(this);
    // Not listening from here on: a second tap while the file is finished
    // starts a new recording instead of asking for this one again.
    setListening(false);
    // This is a counter, not a flag, because stops can overlap; each stop decrements it when its
    // reply is ready.
    ++m_working;
    updatePhase();
    // Both are taken at once, before a new recording can take their places.
    std::unique_ptr<AudioRecorder> recorder = std::move(m_recorder);
    const std::optional<QString> recording = std::exchange(m_recURL, std::nullopt);
    std::optional<QString> unfinished;
    if (recorder) {
        unfinished = co_await recorder->stop();
        if (!self)
            co_return noAudioText;
    }
    QString reply;
    // The replies are checked in this order: no recording path, then a recorder that could not
    // finish (its file is deleted), then a missing engine, and only then the script.
    if (!recording)
        reply = noAudioText;
    else if (unfinished)
        reply = unfinishedReply(*recording, *unfinished);
    else if (!engineReady())
        reply = QStringLiteral("I'd love to, but my listening engine isn't set up on this machine yet — I need the "
                               "Whisper pipeline at ")
                + scriptPath() + QLatin1Char('.');
    else
        reply = co_await runScript(*recording);
    // If the service is gone, the reply is still returned, but the counter and phase are not
    // touched.
    if (!self)
        co_return reply;
    --m_working;
    updatePhase();
    co_return reply;
}

QString AudioListenService::unfinishedReply(const QString &recording, const QString &reason)
{
    QFile::remove(recording);
    return unfinishedPrefix + reason + QLatin1Char('.');
}

QCoro::Task<QString> AudioListenService::runScript(QString recording)
{
    Process::Options options;
    // With merged channels, the script's error output lands in standardOutput, which replyFor
    // searches.
    options.timeout = scriptTimeout;
    options.mergeChannels = true;
    const QStringList arguments = scriptArguments(recording);
    const Process::Result result = co_await Process::run(interpreterPath(), arguments, options);
    // A timeout returns before the file is removed, so the recording stays on disk.
    if (result.outcome == Outcome::TimedOut)
        co_return timedOutText;
    // Past the timeout check, the recording file is removed in every remaining case.
    QFile::remove(recording);
    if (result.failedToStart) {
        const QString launcher = QStringLiteral("could not start %1: ").arg(interpreterPath());
        // The launcher's "could not start <interpreter>: " prefix is stripped so the reply does
        // not repeat the path.
        const QString reason = result.errorText.startsWith(launcher) ? result.errorText.mid(launcher.size())
                                                                      : result.errorText;
        co_return QStringLiteral("I couldn't start listening: ") + reason;
    }
    const bool finished = result.outcome == Outcome::Finished;
    // A run that did not finish normally passes -1, so without an analysis block it gets snagText.
    co_return replyFor(result.standardOutput, finished ? result.exitCode : -1);
}

QStringList AudioListenService::scriptArguments(const QString &recording)
{
    return {scriptPath(), recording, QStringLiteral("--model"), QStringLiteral("small"), QStringLiteral("--title"),
            QStringLiteral("Live mic clip")};
}

QString AudioListenService::replyFor(const QByteArray &output, int exitStatus)
{
    static const QString begin = QStringLiteral("===ANALYSIS===");
    // In pieces: the revision loop's answers end each file with this marker,
    // so no source of the studio may hold it whole.
    static const QString end = QStringLiteral("===" "END===");
    // Output that is not valid UTF-8 becomes empty text, and then only the exit status decides.
    const QString text = Utf8::strictlyDecoded(output).value_or(QString());
    const qsizetype start = text.indexOf(begin);
    if (start >= 0) {
        const qsizetype from = start + begin.size();
        // The end marker is searched only after the begin marker. For example, "log===ANALYSIS===
        // hi ===END===" yields "hi".
        const qsizetype stop = text.indexOf(end, from);
        if (stop >= 0) {
            const QString analysis = text.mid(from, stop - from).trimmed();
            if (!analysis.isEmpty())
                return analysis;
        }
    }
    return exitStatus == 0 ? savedText : snagText;
}

void AudioListenService::setListening(bool on)
{
    if (m_isListening == on)
        return;
    m_isListening = on;
    emit isListeningChanged();
}

void AudioListenService::setLastError(const QString &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

// A recording started while an earlier one is finished shows as listening.
void AudioListenService::updatePhase()
{
    // Listening takes precedence over working, so a new recording shows "Listening…" while an
    // older one is still being analysed.
    const QString phase = m_isListening ? listeningPhase : m_working > 0 ? workingPhase : QString();
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}
