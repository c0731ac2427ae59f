/*
 * Helpers for speech tests. writeWav and speakToWav make input audio. grammarSpeech and
 * ScriptedSpeech build speech services, one over a grammar-bound PocketSphinx and one over a
 * scripted recogniser fed from a WAV. The log helpers read the service's debug log back for
 * assertions.
 */
#pragma once

#include "ScriptedRecognizer.h"

#include "Platform/FileAudioInput.h"
#include "Platform/SpeechRecognizer.h"
#include "VoiceInput/SpeechService.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

namespace SpeechTesting {

// Writes a WAV of `frames` frames whose sample for (frame, channel) is `sample`;
// 16-bit PCM, or 32-bit float when asked.
inline bool writeWav(const QString &path, int rate, int channels, qsizetype frames,
                     const std::function<float(qsizetype, int)> &sample, bool asFloat = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const int bytes = asFloat ? 4 : 2;
    // Example: one second of 16 kHz mono 16-bit audio gives 16000 × 1 × 2 = 32000 data bytes; the
    // RIFF size adds the 36 header bytes that follow it.
    const quint32 dataSize = quint32(frames * channels * bytes);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    // The 16-byte format chunk: format tag 3 for float or 1 for PCM, then channels, rate, bytes
    // per second (32000 in the example), bytes per frame and bits per sample.
    out << quint32(16) << quint16(asFloat ? 3 : 1) << quint16(channels) << quint32(rate)
        << quint32(rate * channels * bytes) << quint16(channels * bytes) << quint16(bytes * 8);
    out.writeRawData("data", 4);
    out << dataSize;
    // Without single precision, QDataStream would write each float as 8 bytes, not the 4 the
    // header declares.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // Samples are interleaved: every channel of one frame is written before the next frame.
    for (qsizetype frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const float value = sample(frame, channel);
            // Float samples go out unclamped. PCM samples are clamped to −1..1 and scaled by
            // 32767, so 0.5 becomes 16384 after rounding.
            if (asFloat)
                out << value;
            else
                out << qint16(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
        }
    }
    return out.status() == QDataStream::Ok;
}

inline bool writeSilence(const QString &path, double seconds, int rate = 16000, int channels = 1)
{
    // The frame count truncates: 0.5 s at 16000 Hz gives 8000 frames.
    return writeWav(path, rate, channels, qsizetype(seconds * rate), [](qsizetype, int) { return 0.0f; });
}

// espeak-ng speaks each phrase into a WAV; sox joins them with `gap` seconds
// between and pads `before` and `after` seconds of silence.
inline bool speakToWav(const QString &path, const QStringList &phrases, double before, double after, double gap = 0)
{
    QTemporaryDir dir;
    QStringList parts;
    for (int i = 0; i < phrases.size(); ++i) {
        const QString part = dir.filePath(QStringLiteral("part%1.wav").arg(i));
        if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), part, phrases[i]}) != 0)
            return false;
        // Every phrase after the first is padded with `gap` seconds at its start, so the final
        // join puts that pause between phrases.
        if (i > 0) {
            const QString pause = dir.filePath(QStringLiteral("gap%1.wav").arg(i));
            if (QProcess::execute(QStringLiteral("sox"), {part, pause, QStringLiteral("pad"), QString::number(gap),
                                                          QStringLiteral("0")})
                != 0)
                return false;
            parts << pause;
        } else {
            parts << part;
        }
    }
    QStringList arguments = parts;
    arguments << path << QStringLiteral("pad") << QString::number(before) << QString::number(after);
    // Any tool that fails or cannot start gives a non-zero result and so false; the part files go
    // with the temporary folder.
    return QProcess::execute(QStringLiteral("sox"), arguments) == 0;
}

// A speech service whose PocketSphinx hears only the phrases of a JSGF
// grammar file, as a studio test hands it to the application.
inline std::unique_ptr<SpeechService> grammarSpeech(const QString &grammarFile)
{
    SpeechService::Layers layers = SpeechService::Layers::platformDefault();
    // The locale argument is ignored; each recogniser made uses Model::debianEnUs with its grammar
    // replaced.
    layers.makeRecognizer = [grammarFile](const QString &) {
        PocketSphinxRecognizer::Model model = PocketSphinxRecognizer::Model::debianEnUs();
        model.grammarFile = grammarFile;
        return std::make_unique<PocketSphinxRecognizer>(model);
    };
    return std::make_unique<SpeechService>(layers);
}

inline QStringList logLines()
{
    QFile file(SpeechService::debugLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The messages of the log, without their time stamps.
inline QStringList logMessages()
{
    QStringList messages;
    for (const QString &line : logLines())
        messages << line.section(QLatin1Char(' '), 1);
    return messages;
}

inline int countStartingWith(const QStringList &messages, const QString &prefix)
{
    return int(std::count_if(messages.begin(), messages.end(), [&](const QString &m) { return m.startsWith(prefix); }));
}

// A speech service over a scripted recogniser, a WAV-fed input and manual waits.
struct ScriptedSpeech
{
    std::shared_ptr<RecognizerScript> script = std::make_shared<RecognizerScript>();
    ManualSleeps sleeps;
    FileAudioInput *input = nullptr;
    std::unique_ptr<SpeechService> service;
    QStringList finals;

    explicit ScriptedSpeech(const QString &wav, std::function<void(FileAudioInput &)> setUp = {})
    {
        // Starts from empty layers rather than platform defaults, filling in only input,
        // recogniser and permissions.
        SpeechService::Layers layers;
        // The factory captures this, so the object must stay where it was built while the service
        // can make inputs. input points at the latest input the service made and is null before
        // the first one.
        layers.makeInput = [this, wav, setUp] {
            auto made = std::make_unique<FileAudioInput>(wav);
            if (setUp)
                setUp(*made);
            input = made.get();
            return made;
        };
        // Copied so that the recogniser factory holds the script itself rather than this.
        auto script = this->script;
        layers.makeRecognizer = [script](const QString &) { return std::make_unique<ScriptedRecognizer>(script); };
        layers.permissions = std::make_shared<SpeechPermissions>();
        service = std::make_unique<SpeechService>(layers, sleeps.waits());
    }

    void start()
    {
        // Each text the service hands to the callback is appended to finals.
        service->toggleListen([this](const QString &text) { finals << text; });
    }
};

} // namespace SpeechTesting
