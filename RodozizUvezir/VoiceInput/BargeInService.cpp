/*
 * Watches a microphone input for sustained loudness. start() creates the input from the factory on
 * first use and then reuses it, and installs a tap whose callback, on the input's thread, computes
 * the RMS of each buffer and posts it to processFrame on this object's thread together with a
 * session number. processFrame adds up the frames of consecutive loud buffers, resets the count on
 * any quiet one, and once the sustain time is reached tears down before calling the detection
 * callback. teardown bumps the session, so measurements already queued from before are ignored.
 */
#include "BargeInService.h"

#include <QMetaObject>

#include <cmath>

BargeInService::BargeInService(InputFactory makeInput, QObject *parent)
    : QObject(parent), m_makeInput(std::move(makeInput))
{
}

BargeInService::~BargeInService()
{
    // Once the tap is gone the input's thread can no longer post to this object.
    if (m_input) {
        m_input->removeTap();
        m_input->stop();
    }
}

void BargeInService::setRmsThreshold(float threshold)
{
    if (m_rmsThreshold == threshold)
        return;
    m_rmsThreshold = threshold;
    emit rmsThresholdChanged();
}

void BargeInService::setSustainSeconds(double seconds)
{
    if (m_sustainSeconds == seconds)
        return;
    m_sustainSeconds = seconds;
    emit sustainSecondsChanged();
}

void BargeInService::start(OnDetection onDetection)
{
    if (m_isListening)
        return;
    m_onDetection = std::move(onDetection);
    m_samplesAccumulated = 0;
    setLastRMS(0);
    setLastError(std::nullopt);

    if (!m_input && m_makeInput)
        m_input = m_makeInput();
    if (!m_input) {
        setLastError(QStringLiteral("barge-in mic failed to start: no audio input"));
        teardown();
        return;
    }
    const AudioInput::Format format = m_input->format();
    // A sample rate of zero or below falls back to 44100 Hz, so the division in processFrame never
    // uses zero.
    m_sampleRate = format.sampleRate > 0 ? format.sampleRate : fallbackSampleRate;

    // A tap still installed from before is removed first, so the input never carries two.
    if (m_tapInstalled) {
        m_input->removeTap();
        m_tapInstalled = false;
    }
    // Each start gets a new session number, which travels with every posted measurement.
    const quint64 session = ++m_session;
    m_input->installTap(tapBufferFrames, [this, session](const AudioBuffer &buffer) {
        const float rms = computeRMS(buffer);
        const qsizetype frames = buffer.frameLength;
        QMetaObject::invokeMethod(
            this, [this, session, rms, frames] { processFrame(session, rms, frames); }, Qt::QueuedConnection);
    });
    m_tapInstalled = true;

    if (const std::optional<QString> failure = m_input->start()) {
        setLastError(QStringLiteral("barge-in mic failed to start: ") + *failure);
        teardown();
        return;
    }
    setListening(true);
}

void BargeInService::stop()
{
    if (m_isListening)
        teardown();
}

void BargeInService::processFrame(quint64 session, float rms, qsizetype frameCount)
{
    if (!m_isListening || session != m_session)
        return;
    setLastRMS(rms);
    // NaN compares false, so a broken buffer counts as quiet.
    if (rms >= m_rmsThreshold) {
        m_samplesAccumulated += frameCount;
        // Example: at 44100 Hz with 1024-frame buffers and 0.3 s, 13230 frames are needed, so 13
        // loud buffers in a row fire (12 give 12288 frames, 13 give 13312).
        if (double(m_samplesAccumulated) / m_sampleRate >= m_sustainSeconds) {
            // The callback is moved out first because teardown clears m_onDetection. It is called
            // only after teardown, so it may start listening again.
            OnDetection callback = std::move(m_onDetection);
            teardown();
            if (callback)
                callback();
        }
    } else {
        m_samplesAccumulated = 0;
    }
}

void BargeInService::teardown()
{
    m_samplesAccumulated = 0;
    // Measurements still queued from this session fail the session check in processFrame.
    ++m_session;
    if (m_input) {
        if (m_tapInstalled)
            m_input->removeTap();
        if (m_input->isRunning())
            m_input->stop();
    }
    m_tapInstalled = false;
    setListening(false);
    m_onDetection = nullptr;
    // aecActive is only ever switched off here; nothing shown switches it on.
    if (m_aecActive) {
        m_aecActive = false;
        emit aecActiveChanged();
    }
}

float BargeInService::computeRMS(const AudioBuffer &buffer)
{
    if (!buffer.hasFloatData() || buffer.frameLength <= 0)
        return 0;
    const std::vector<float> &samples = buffer.channels.front();
    // The shorter of frameLength and the sample vector is used, so a buffer that claims more
    // frames than it holds is not read past its end.
    const qsizetype frames = std::min<qsizetype>(buffer.frameLength, qsizetype(samples.size()));
    if (frames <= 0)
        return 0;
    // Summed in double so that huge samples do not overflow before the root.
    double sum = 0;
    for (qsizetype i = 0; i < frames; ++i)
        sum += double(samples[size_t(i)]) * double(samples[size_t(i)]);
    return float(std::sqrt(sum / double(frames)));
}

void BargeInService::setListening(bool on)
{
    if (m_isListening == on)
        return;
    m_isListening = on;
    emit isListeningChanged();
}

void BargeInService::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void BargeInService::setLastRMS(float rms)
{
    // NaN never equals NaN, so without this check a run of NaN readings would emit a change every
    // time.
    if (m_lastRMS == rms || (std::isnan(m_lastRMS) && std::isnan(rms)))
        return;
    m_lastRMS = rms;
    emit lastRMSChanged();
}
