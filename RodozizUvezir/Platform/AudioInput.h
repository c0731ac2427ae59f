#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One block of microphone audio: float samples, one vector per channel.
// A buffer without sample vectors carries no float data.
struct AudioBuffer
{
    double sampleRate = 0;
    qsizetype frameLength = 0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    bool hasFloatData() const { return !channels.empty(); }
};

// The live input the speech services listen to. Buffers reach the tap on the
// input's own thread, in whatever size the device hands out.
class AudioInput
{
public:
    struct Format
    {
        double sampleRate = 0;
        int channelCount = 0;
        QString sampleType;
        // "44100 Hz, 2 ch, float32"
        QString description() const;
    };
    using Tap = std::function<void(const AudioBuffer &)>;

    // What start() says when the machine has no input device at all.
    static inline const QString noDeviceReason = QStringLiteral("no audio input device");

    virtual ~AudioInput() = default;

    // The format buffers arrive in (before a start, the one it would use).
    virtual Format format() const = 0;
    // The reason when the input could not start; nothing when it runs.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // One tap at a time; a new one replaces the old. Once removeTap returns,
    // the old tap is never called again.
    void installTap(qsizetype bufferFrames, Tap tap);
    void removeTap();

    // The default input: the WAV file named by the endpoint table's
    // speechInputFile when set (played in real time), otherwise the
    // default input device.
    static std::unique_ptr<AudioInput> platformDefault();

protected:
    // Hands one buffer to the tap; false when no tap is installed.
    bool deliver(const AudioBuffer &buffer);
    bool hasTap() const;
    qsizetype requestedFrames() const;

private:
    mutable std::mutex m_tapMutex;
    Tap m_tap;
    qsizetype m_bufferFrames = 1024;
};

// The default input device through Qt Multimedia; its buffers arrive on a
// thread of its own. A machine without an input device fails every start.
std::unique_ptr<AudioInput> makeDeviceAudioInput();
