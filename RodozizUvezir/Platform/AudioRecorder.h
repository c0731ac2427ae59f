#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Records the default audio input into a compressed file: MPEG-4 AAC,
// 44,100 Hz, one channel, high quality. The file is private (600) from its
// creation.
class AudioRecorder
{
public:
    // A stop that takes longer has its recorder ended and its file dropped.
    static constexpr std::chrono::seconds stopLimit{5};

    virtual ~AudioRecorder() = default;
    // Returns once the recording runs, or with the reason it does not.
    virtual QCoro::Task<std::optional<QString>> start(QString path) = 0;
    // Returns once the file is complete, or with the reason it is not, at
    // most stopLimit after the call.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;

    // The `ffmpeg` tool of the endpoint table, as a child process recording
    // the sound server's default input as the server has it now. A child can
    // always be ended: Qt 6.4's own recorder stops on the calling thread under
    // a lock that its PulseAudio input holds for as long as it waits for a
    // stream the server refused, which it does for ever, as for an input its
    // stale device list still names.
    static std::unique_ptr<AudioRecorder> platformDefault();
};
