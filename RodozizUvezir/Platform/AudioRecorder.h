#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Records the default audio input into a compressed file: MPEG-4 AAC,
// 44,100 Hz, one channel, high quality.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;
    // Returns once the recording runs, or with the reason it does not.
    virtual QCoro::Task<std::optional<QString>> start(QString path) = 0;
    // Returns once the file is complete.
    virtual QCoro::Task<> stop() = 0;

    // Qt Multimedia's recorder on a capture session with the default input.
    static std::unique_ptr<AudioRecorder> platformDefault();
};
