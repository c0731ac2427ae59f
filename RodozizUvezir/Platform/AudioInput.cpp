/*
 * Feeds microphone audio to a single installed tap, from a WAV file named in the endpoint table or
 * from the default Qt Multimedia input device. For the device, a SourceWorker on a dedicated
 * thread reads interleaved bytes from a QAudioSource, converts whole frames to per-channel float
 * buffers and passes each through deliver to the tap on that thread. DeviceAudioInput drives the
 * worker with blocking queued calls, so start and stop return only after the worker has acted.
 */
#include "AudioInput.h"

#include "Endpoints.h"
#include "FileAudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

QString AudioInput::Format::description() const
{
    return QStringLiteral("%1 Hz, %2 ch, %3").arg(sampleRate).arg(channelCount).arg(sampleType);
}

void AudioInput::installTap(qsizetype bufferFrames, Tap tap)
{
    std::lock_guard lock(m_tapMutex);
    // A zero or negative request falls back to 1024 frames.
    m_bufferFrames = bufferFrames > 0 ? bufferFrames : 1024;
    m_tap = std::move(tap);
}

void AudioInput::removeTap()
{
    std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
}

bool AudioInput::deliver(const AudioBuffer &buffer)
{
    // The lock stays held while the tap runs, which is how removeTap waits out a delivery in
    // progress. A tap must therefore not install or remove a tap itself, because the mutex is not
    // recursive.
    std::lock_guard lock(m_tapMutex);
    if (!m_tap)
        return false;
    m_tap(buffer);
    return true;
}

bool AudioInput::hasTap() const
{
    std::lock_guard lock(m_tapMutex);
    return bool(m_tap);
}

qsizetype AudioInput::requestedFrames() const
{
    std::lock_guard lock(m_tapMutex);
    return m_bufferFrames;
}

std::unique_ptr<AudioInput> AudioInput::platformDefault()
{
    const QString file = Endpoints::value(Endpoints::speechInputFile);
    // Any non-empty path takes precedence over the device and is played at real-time pace.
    if (!file.isEmpty())
        return std::make_unique<FileAudioInput>(file, FileAudioInput::Pace::realTime);
    return makeDeviceAudioInput();
}

namespace {

QString sampleTypeName(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return QStringLiteral("uint8");
    case QAudioFormat::Int16: return QStringLiteral("int16");
    case QAudioFormat::Int32: return QStringLiteral("int32");
    case QAudioFormat::Float: return QStringLiteral("float32");
    default: return QStringLiteral("unknown");
    }
}

float sampleAt(const char *data, QAudioFormat::SampleFormat format)
{
    switch (format) {
    // Maps each integer format onto roughly -1..1: uint8 200 gives (200 - 128) / 128 = 0.5625, and
    // int16 -32768 gives -1.0.
    case QAudioFormat::UInt8: return (float(quint8(*data)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: return float(*reinterpret_cast<const qint16 *>(data)) / 32768.0f;
    case QAudioFormat::Int32: return float(double(*reinterpret_cast<const qint32 *>(data)) / 2147483648.0);
    case QAudioFormat::Float: return *reinterpret_cast<const float *>(data);
    default: return 0;
    }
}

// Lives on the input thread: owns the audio source and turns its bytes into buffers.
class SourceWorker : public QObject
{
public:
    std::function<void(const AudioBuffer &)> emitBuffer;

    std::optional<QString> start(const QAudioDevice &device, const QAudioFormat &format)
    {
        stop();
        m_format = format;
        m_source = new QAudioSource(device, format, this);
        // The device buffer holds four 1024-frame blocks, so 8-byte stereo float frames give 8 ×
        // 1024 × 4 = 32768 bytes.
        m_source->setBufferSize(format.bytesForFrames(1024) * 4);
        m_device = m_source->start();
        if (!m_device || m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            const int code = int(m_source->error());
            stop();
            return QStringLiteral("the audio input could not be opened (error %1)").arg(code);
        }
        connect(m_device, &QIODevice::readyRead, this, &SourceWorker::readAvailable);
        return std::nullopt;
    }

    void stop()
    {
        if (!m_source)
            return;
        m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_device = nullptr;
        m_pending.clear();
    }

private:
    void readAvailable()
    {
        if (!m_device)
            return;
        m_pending += m_device->readAll();
        const int frameBytes = m_format.bytesPerFrame();
        const int sampleBytes = m_format.bytesPerSample();
        // Only whole frames are converted: with 8-byte frames and 20 bytes pending, two frames go
        // out and 4 bytes wait for the next read.
        const qsizetype frames = frameBytes > 0 ? m_pending.size() / frameBytes : 0;
        if (frames == 0)
            return;
        AudioBuffer buffer;
        buffer.sampleRate = m_format.sampleRate();
        buffer.frameLength = frames;
        buffer.channels.assign(size_t(m_format.channelCount()), std::vector<float>(size_t(frames)));
        const char *data = m_pending.constData();
        for (qsizetype frame = 0; frame < frames; ++frame) {
            // Samples are interleaved, so channel c of frame f starts at f × frameBytes + c ×
            // sampleBytes.
            for (int channel = 0; channel < m_format.channelCount(); ++channel)
                buffer.channels[size_t(channel)][size_t(frame)] =
                    sampleAt(data + frame * frameBytes + channel * sampleBytes, m_format.sampleFormat());
        }
        m_pending.remove(0, frames * frameBytes);
        if (emitBuffer)
            emitBuffer(buffer);
    }

    QAudioFormat m_format;
    QAudioSource *m_source = nullptr;
    QIODevice *m_device = nullptr;
    QByteArray m_pending;
};

class DeviceAudioInput : public AudioInput
{
public:
    DeviceAudioInput()
    {
        m_thread.setObjectName(QStringLiteral("audio input"));
        m_worker = new SourceWorker;
        m_worker->moveToThread(&m_thread);
        m_worker->emitBuffer = [this](const AudioBuffer &buffer) { deliver(buffer); };
        // The worker lives on m_thread and is deleted through deleteLater when the thread
        // finishes, not by this object.
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }

    ~DeviceAudioInput() override
    {
        // Stops the source on its own thread before the thread is asked to quit and is joined.
        stop();
        m_thread.quit();
        m_thread.wait();
    }

    Format format() const override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return {0, 0, QStringLiteral("no device")};
        const QAudioFormat chosen = chooseFormat(device);
        return {double(chosen.sampleRate()), chosen.channelCount(), sampleTypeName(chosen.sampleFormat())};
    }

    std::optional<QString> start() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return noDeviceReason;
        const QAudioFormat format = chooseFormat(device);
        std::optional<QString> failure;
        QMetaObject::invokeMethod(
            m_worker, [&] { failure = m_worker->start(device, format); }, Qt::BlockingQueuedConnection);
        m_running = !failure;
        return failure;
    }

    void stop() override
    {
        // Only a successful start sets m_running, so a stop without one does nothing.
        if (!m_running)
            return;
        QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
        m_running = false;
    }

    bool isRunning() const override { return m_running; }

private:
    // The device's own rate and channels, as float samples when it offers them.
    static QAudioFormat chooseFormat(const QAudioDevice &device)
    {
        QAudioFormat format = device.preferredFormat();
        QAudioFormat asFloat = format;
        asFloat.setSampleFormat(QAudioFormat::Float);
        // Float is used when the device accepts it at its preferred rate and channels. Otherwise
        // the preferred sample type stays and sampleAt converts it.
        return device.isFormatSupported(asFloat) ? asFloat : format;
    }

    QThread m_thread;
    SourceWorker *m_worker = nullptr;
    bool m_running = false;
};

} // namespace

std::unique_ptr<AudioInput> makeDeviceAudioInput()
{
    return std::make_unique<DeviceAudioInput>();
}
