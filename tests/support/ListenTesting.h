#pragma once

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"
#include "VoiceInput/AudioListenService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTimer>

#include <memory>

namespace ListenTesting {

// What the fake microphone recorder was asked to do.
struct RecorderLog
{
    QStringList started;
    int stops = 0;
    std::optional<QString> failure;
    // Why the stop left the file unfinished, when it does.
    std::optional<QString> stopFailure;
    // How long each stop takes to finish the file.
    std::chrono::milliseconds stopTakes{0};
};

// Stands in for the microphone recorder: writes a small private file at start.
class FakeRecorder : public AudioRecorder
{
public:
    explicit FakeRecorder(std::shared_ptr<RecorderLog> log) : m_log(std::move(log)) {}
    QCoro::Task<std::optional<QString>> start(QString path) override
    {
        if (m_log->failure)
            co_return m_log->failure;
        QFile file(path);
        if (!FileModes::createPrivateFile(path) || !file.open(QIODevice::WriteOnly))
            co_return QStringLiteral("cannot write");
        file.write("....ftypM4A recorded audio");
        m_log->started << path;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        ++m_log->stops;
        if (m_log->stopTakes.count() > 0)
            co_await QCoro::sleepFor(m_log->stopTakes);
        co_return m_log->stopFailure;
    }

private:
    std::shared_ptr<RecorderLog> m_log;
};

inline std::unique_ptr<AudioListenService> makeService(std::shared_ptr<RecorderLog> log)
{
    return std::make_unique<AudioListenService>([log] { return std::make_unique<FakeRecorder>(log); });
}

inline void writeFile(const QString &path, const QByteArray &text, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
    file.close();
    file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs stopAndRemember to its end and leaves its reply in `reply`, then sets `done`.
inline QCoro::Task<> stopAndStore(AudioListenService *service, QString *reply, bool *done)
{
    *reply = co_await service->stopAndRemember();
    *done = true;
}

inline QString inHome(const QString &relative)
{
    return AppPaths::home() + QLatin1Char('/') + relative;
}

// A listening engine in the home whose interpreter records its arguments
// and whether the recording was there, runs `extra`, prints "output.bin"
// and exits with "exit.txt".
inline void installEngine(const QByteArray &output, int exitCode, const QByteArray &extra = {})
{
    writeFile(inHome(".claude/data/audio-venv/bin/python3"),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"$HOME/args.txt\"\n"
              "[ -f \"$2\" ] && echo present > \"$HOME/seen.txt\"\n"
                  + extra + "cat \"$HOME/output.bin\"\nexit $(cat \"$HOME/exit.txt\")\n",
              true);
    writeFile(inHome(".claude/bin/listen-and-remember.py"), "# the listening pipeline\n", false);
    writeFile(inHome("output.bin"), output, false);
    writeFile(inHome("exit.txt"), QByteArray::number(exitCode), false);
    QFile::remove(inHome("args.txt"));
    QFile::remove(inHome("seen.txt"));
    // A gate left open by an earlier case would let a waiting script run through.
    QFile::remove(inHome("gate"));
}

} // namespace ListenTesting
