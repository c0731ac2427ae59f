#include "AudioRecorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <chrono>

namespace {

using namespace std::chrono_literals;
// Opening a device or an encoder takes well under a second; past this it never will.
constexpr auto startLimit = 10s;
constexpr auto stopLimit = 20s;

class MediaAudioRecorder : public AudioRecorder
{
public:
    QCoro::Task<std::optional<QString>> start(QString path) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            co_return QStringLiteral("no audio input device");
        m_path = path;
        m_input = std::make_unique<QAudioInput>(device);
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioSampleRate(44100);
        m_recorder->setAudioChannelCount(1);
        m_recorder->setQuality(QMediaRecorder::HighQuality);
        m_recorder->setEncodingMode(QMediaRecorder::ConstantQualityEncoding);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));

        QPointer<QMediaRecorder> recorder = m_recorder.get();
        m_recorder->record();
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(startLimit);
        while (recorder && recorder->recorderState() != QMediaRecorder::RecordingState
               && recorder->error() == QMediaRecorder::NoError && limit.isActive()) {
            co_await qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged, 200ms);
        }
        if (!recorder)
            co_return QStringLiteral("the recorder went away");
        if (recorder->recorderState() == QMediaRecorder::RecordingState && recorder->error() == QMediaRecorder::NoError)
            co_return std::nullopt;
        const QString reason = recorder->error() != QMediaRecorder::NoError ? recorder->errorString()
                                                                             : QStringLiteral("recording did not start");
        co_await stop();
        co_return reason.isEmpty() ? QStringLiteral("recording failed") : reason;
    }

    QCoro::Task<> stop() override
    {
        QPointer<QMediaRecorder> recorder = m_recorder.get();
        if (!recorder)
            co_return;
        recorder->stop();
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(stopLimit);
        while (recorder && recorder->recorderState() != QMediaRecorder::StoppedState && limit.isActive())
            co_await qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged, 200ms);
        // The backend may have chosen a name of its own; the caller knows the file by its path.
        if (recorder) {
            const QString actual = recorder->actualLocation().toLocalFile();
            if (!actual.isEmpty() && actual != m_path && QFile::exists(actual)) {
                QFile::remove(m_path);
                QFile::rename(actual, m_path);
            }
        }
        m_session.reset();
        m_recorder.reset();
        m_input.reset();
    }

private:
    QString m_path;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QMediaCaptureSession> m_session;
};

} // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::platformDefault()
{
    return std::make_unique<MediaAudioRecorder>();
}
