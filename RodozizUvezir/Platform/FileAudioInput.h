#pragma once

#include "AudioInput.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <thread>

// A WAV file standing in for the microphone: PCM of 8, 16, 24 or 32 bits or
// 32-bit float, any rate and channel count. Each start plays the file from
// its beginning on a thread of its own, in buffers of the tap's size, either
// as fast as the tap takes them or in real time, then optional seconds of
// silence; after that it goes on handing out silent buffers in real time,
// like a microphone in a quiet room.
class FileAudioInput : public AudioInput
{
public:
    enum class Pace { asFastAsConsumed, realTime };

    explicit FileAudioInput(QString path, Pace pace = Pace::asFastAsConsumed);
    ~FileAudioInput() override;

    void appendSilence(double seconds) { m_silenceSeconds = seconds; }
    // The first `count` starts fail, as a busy device would.
    void failFirstStarts(int count) { m_failuresLeft = count; }
    // Whether every frame of the file and its silence has been handed out.
    bool finishedPlaying() const { return m_finished; }

    Format format() const override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    // The parsed header of a WAV file.
    struct WavInfo;

private:
    void play(std::shared_ptr<WavInfo> info);

    QString m_path;
    Pace m_pace;
    double m_silenceSeconds = 0;
    int m_failuresLeft = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;
};
