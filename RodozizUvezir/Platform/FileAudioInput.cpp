/*
 * Plays a WAV file as if it were a microphone. readHeader walks the RIFF chunks to find the format
 * and the data, and start checks the file and launches play on its own thread. play reads the data
 * in buffers of the tap's requested size, converts the samples to float, adds the configured
 * silence, then keeps handing out silent buffers. stop raises a flag that every loop in play
 * checks and then joins the thread; the destructor calls stop.
 */
#include "FileAudioInput.h"

#include <QFile>
#include <QtEndian>

#include <chrono>
#include <cstring>
#include <optional>
#include <variant>

struct FileAudioInput::WavInfo
{
    int formatTag = 0; // 1 PCM, 3 float
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataSize = 0;

    int bytesPerSample() const { return bitsPerSample / 8; }
    // For example, 16-bit stereo has 2 bytes a sample and 4 a frame, so 176400 data bytes make
    // 44100 frames.
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    qint64 frames() const { return bytesPerFrame() > 0 ? dataSize / bytesPerFrame() : 0; }

    float sample(const char *data) const
    {
        if (formatTag == 3)
            return bitsPerSample == 64 ? float(qFromLittleEndian<double>(data)) : qFromLittleEndian<float>(data);
        switch (bitsPerSample) {
        // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
        case 8: return (float(quint8(*data)) - 128.0f) / 128.0f;
        case 16: return float(qFromLittleEndian<qint16>(data)) / 32768.0f;
        case 24: {
            // The three bytes fill the top of a 32-bit word, so the last byte's sign bit becomes
            // the sign; the value is then scaled like 32-bit PCM.
            const qint32 value = qint32(quint32(quint8(data[0])) << 8 | quint32(quint8(data[1])) << 16
                                        | quint32(quint8(data[2])) << 24);
            return float(double(value) / 2147483648.0);
        }
        case 32: return float(double(qFromLittleEndian<qint32>(data)) / 2147483648.0);
        default: return 0;
        }
    }
};

namespace {

constexpr int maxChannels = 32;

// The format and the data chunk of a RIFF WAVE file, or the reason it has none.
std::variant<std::shared_ptr<FileAudioInput::WavInfo>, QString> readHeader(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open %1: %2").arg(file.fileName(), file.errorString());
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return QStringLiteral("%1 is not a WAV file").arg(file.fileName());
    auto info = std::make_shared<FileAudioInput::WavInfo>();
    bool haveFormat = false;
    while (!file.atEnd()) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("fmt ")) {
            const QByteArray body = file.read(size);
            if (body.size() < 16)
                return QStringLiteral("%1 has a broken format chunk").arg(file.fileName());
            info->formatTag = qFromLittleEndian<quint16>(body.constData());
            info->channels = qFromLittleEndian<quint16>(body.constData() + 2);
            info->sampleRate = int(qFromLittleEndian<quint32>(body.constData() + 4));
            info->bitsPerSample = qFromLittleEndian<quint16>(body.constData() + 14);
            // When the tag is 0xFFFE and the chunk is long enough, the format tag is read from
            // offset 24.
            if (info->formatTag == 0xFFFE && body.size() >= 26)
                info->formatTag = qFromLittleEndian<quint16>(body.constData() + 24);
            haveFormat = true;
        } else if (header.startsWith("data")) {
            info->dataOffset = file.pos();
            // A data size larger than the rest of the file is cut to what is there.
            info->dataSize = qMin<qint64>(size, file.size() - file.pos());
            // The walk stops at the data chunk, so a format chunk placed after it is never seen
            // and the file is refused.
            break;
        } else {
            file.skip(size);
        }
        // A chunk of odd size is followed by one pad byte.
        if (size % 2 == 1)
            file.skip(1);
    }
    if (!haveFormat || info->dataOffset == 0)
        return QStringLiteral("%1 has no format or no data chunk").arg(file.fileName());
    const bool pcm = info->formatTag == 1 && QList<int>{8, 16, 24, 32}.contains(info->bitsPerSample);
    const bool floating = info->formatTag == 3 && (info->bitsPerSample == 32 || info->bitsPerSample == 64);
    if (!pcm && !floating)
        return QStringLiteral("%1 holds an unsupported sample format").arg(file.fileName());
    if (info->channels < 1 || info->channels > maxChannels || info->sampleRate < 1000 || info->sampleRate > 384000)
        return QStringLiteral("%1 has an unsupported channel count or rate").arg(file.fileName());
    if (info->frames() == 0)
        return QStringLiteral("%1 holds no audio").arg(file.fileName());
    return info;
}

} // namespace

FileAudioInput::FileAudioInput(QString path, Pace pace) : m_path(std::move(path)), m_pace(pace) {}

FileAudioInput::~FileAudioInput()
{
    stop();
}

// Re-reads the header on each call and names the format, such as "int16" or "float32"; if the
// header cannot be read, the rate is 0 and the name is "unreadable".
AudioInput::Format FileAudioInput::format() const
{
    QFile file(m_path);
    const auto header = readHeader(file);
    if (const auto *info = std::get_if<std::shared_ptr<WavInfo>>(&header))
        return {double((*info)->sampleRate), (*info)->channels,
                (*info)->formatTag == 3 ? QStringLiteral("float%1").arg((*info)->bitsPerSample)
                                        : QStringLiteral("int%1").arg((*info)->bitsPerSample)};
    return {0, 0, QStringLiteral("unreadable")};
}

// A second start while running succeeds and leaves the current thread playing.
std::optional<QString> FileAudioInput::start()
{
    if (m_running)
        return std::nullopt;
    if (m_failuresLeft > 0) {
        --m_failuresLeft;
        return QStringLiteral("the audio input is busy");
    }
    QFile file(m_path);
    const auto header = readHeader(file);
    if (const auto *reason = std::get_if<QString>(&header))
        return *reason;
    // A joinable std::thread must be joined before it is assigned over, or the program terminates.
    if (m_thread.joinable())
        m_thread.join();
    m_stopRequested = false;
    m_finished = false;
    m_running = true;
    m_thread = std::thread([this, info = std::get<std::shared_ptr<WavInfo>>(header)] { play(info); });
    return std::nullopt;
}

// play checks this flag in each of its loops, sleeps included, so the join returns once its
// current step ends.
void FileAudioInput::stop()
{
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void FileAudioInput::play(std::shared_ptr<WavInfo> info)
{
    using namespace std::chrono;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(info->dataOffset)) {
        m_finished = true;
        return;
    }
    // For example, 0.5 seconds at 48000 Hz adds 24000 silent frames after the file's own.
    const qint64 silentFrames = qint64(m_silenceSeconds * info->sampleRate);
    const qint64 totalFrames = info->frames() + silentFrames;
    qint64 position = 0;
    const auto began = steady_clock::now();
    std::optional<steady_clock::time_point> quietSince;
    while (!m_stopRequested) {
        // Past the file and its silence the input goes on like a microphone
        // in a quiet room: silent buffers, in real time.
        const bool quiet = position >= totalFrames;
        if (quiet)
            m_finished = true;
        // For example, with 100000 frames in all, at position 98304 and with 4096 requested, the
        // last buffer holds 1696 frames.
        const qint64 frames = quiet ? requestedFrames() : qMin<qint64>(requestedFrames(), totalFrames - position);
        AudioBuffer buffer;
        buffer.sampleRate = info->sampleRate;
        buffer.frameLength = frames;
        buffer.channels.assign(size_t(info->channels), std::vector<float>(size_t(frames), 0.0f));
        // These are the frames the file still holds for this buffer. With 90000 file frames,
        // position 88000 and 4096 frames, 2000 are read and 2096 stay zero; during the silence the
        // count is 0.
        const qint64 fileFrames = qBound<qint64>(0, info->frames() - position, frames);
        if (fileFrames > 0) {
            const QByteArray bytes = file.read(fileFrames * info->bytesPerFrame());
            const qint64 got = bytes.size() / info->bytesPerFrame();
            for (qint64 frame = 0; frame < got; ++frame)
                for (int channel = 0; channel < info->channels; ++channel)
                    buffer.channels[size_t(channel)][size_t(frame)] = info->sample(
                        bytes.constData() + frame * info->bytesPerFrame() + channel * info->bytesPerSample());
        }
        if (m_pace == Pace::asFastAsConsumed && !quiet) {
            // Nothing is lost while a tap is being swapped.
            while (!m_stopRequested && !deliver(buffer))
                std::this_thread::sleep_for(milliseconds(2));
        } else {
            // In real-time pace, and once the input is quiet, a buffer that deliver refuses is
            // dropped.
            deliver(buffer);
        }
        position += frames;
        // Real-time pace counts from the start: after 48000 frames at 48000 Hz, the next buffer is
        // due one second after began.
        if (m_pace == Pace::realTime || quiet) {
            // The quiet clock is set once and backdated by the first quiet buffer's length, so
            // that buffer is due at once. With 4096 frames at 48000 Hz, each later one is due
            // about 85 ms after the one before.
            if (quiet && m_pace == Pace::asFastAsConsumed)
                quietSince = quietSince.value_or(steady_clock::now() - microseconds(frames * 1'000'000 / info->sampleRate));
            const auto origin = m_pace == Pace::realTime ? began : *quietSince;
            const qint64 paced = m_pace == Pace::realTime ? position : position - totalFrames;
            const auto due = origin + microseconds(paced * 1'000'000 / info->sampleRate);
            while (!m_stopRequested && steady_clock::now() < due)
                std::this_thread::sleep_for(milliseconds(5));
        }
    }
}
