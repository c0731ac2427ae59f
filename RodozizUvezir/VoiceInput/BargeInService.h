#pragma once

#include "Platform/AudioInput.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// Notices the user talking over the agent: while speech plays it listens on
// an input of its own and calls back once when the input has stayed loud for
// a sustained stretch. Loudness is measured on the input's thread and judged
// on the main thread; nothing on this platform offers echo cancellation, so
// the agent's own voice through the speakers counts like any other sound.
class BargeInService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    // The last start failure, or null.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(float lastRMS READ lastRMS NOTIFY lastRMSChanged)
    Q_PROPERTY(bool aecActive READ aecActive NOTIFY aecActiveChanged)
    Q_PROPERTY(float rmsThreshold READ rmsThreshold WRITE setRmsThreshold NOTIFY rmsThresholdChanged)
    Q_PROPERTY(double sustainSeconds READ sustainSeconds WRITE setSustainSeconds NOTIFY sustainSecondsChanged)
public:
    using InputFactory = std::function<std::unique_ptr<AudioInput>()>;
    using OnDetection = std::function<void()>;

    static constexpr qsizetype tapBufferFrames = 1024;
    static constexpr double fallbackSampleRate = 44'100;

    explicit BargeInService(InputFactory makeInput = &makeDeviceAudioInput, QObject *parent = nullptr);
    ~BargeInService() override;

    bool isListening() const { return m_isListening; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    float lastRMS() const { return m_lastRMS; }
    bool aecActive() const { return m_aecActive; }
    float rmsThreshold() const { return m_rmsThreshold; }
    void setRmsThreshold(float threshold);
    double sustainSeconds() const { return m_sustainSeconds; }
    void setSustainSeconds(double seconds);

    // Starts listening; while already listening the first callback stays.
    void start(OnDetection onDetection);
    // Tears down while listening; the callback is never called afterwards.
    void stop();

    // The RMS of the first channel; 0 without float data or frames.
    static float computeRMS(const AudioBuffer &buffer);

signals:
    void isListeningChanged();
    void lastErrorChanged();
    void lastRMSChanged();
    void aecActiveChanged();
    void rmsThresholdChanged();
    void sustainSecondsChanged();

private:
    void processFrame(quint64 session, float rms, qsizetype frameCount);
    void teardown();
    void setListening(bool on);
    void setLastError(std::optional<QString> error);
    void setLastRMS(float rms);
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    InputFactory m_makeInput;
    std::unique_ptr<AudioInput> m_input;
    bool m_isListening = false;
    std::optional<QString> m_lastError;
    float m_lastRMS = 0;
    bool m_aecActive = false;
    float m_rmsThreshold = 0.1f;
    double m_sustainSeconds = 0.3;
    bool m_tapInstalled = false;
    OnDetection m_onDetection;
    qsizetype m_samplesAccumulated = 0;
    double m_sampleRate = fallbackSampleRate;
    // Measurements of an earlier start still on their way are dropped.
    quint64 m_session = 0;
};
