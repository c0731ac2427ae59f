/*
 * Drives the sphere with two endless linear animations. The spin animation feeds a wrapped angle
 * straight into spinAngle, and the pulse animation feeds seconds into setPulseTime, which
 * recomputes the intensity. apply retunes both only when the thinking flag changes.
 */
#include "MindSphereAnimator.h"

#include <QtMath>

#include <cmath>

MindSphereAnimator::MindSphereAnimator(QObject *parent)
    : QObject(parent)
{
    // A loop count of -1 repeats forever, and each loop runs from the start value to the end
    // value.
    m_spin.setLoopCount(-1);
    m_spin.setEasingCurve(QEasingCurve::Linear);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // After a change the spin runs from the current angle to that angle plus 360, so fmod
        // keeps the result in [0, 360): a run from 200 to 560 reads 450 as 90.
        m_angle = std::fmod(value.toReal(), 360.0);
        emit spinAngleChanged();
    });
    m_pulse.setLoopCount(-1);
    m_pulse.setEasingCurve(QEasingCurve::Linear);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPulseTime(value.toReal()); });
}

qreal MindSphereAnimator::pulseIntensity(qreal t, bool thinking)
{
    const qreal period = pulsePeriodFor(thinking);
    const qreal low = thinking ? 0.5 : 0.22;
    const qreal high = thinking ? 1.2 : 0.65;
    // The quarter-period shift puts sin at -1 when t is 0 and at +1 at half a period. Not
    // thinking, t = 1.7 of 3.4 gives f = 1 and so the high value 0.65.
    const qreal f = std::sin(t / period * 2 * M_PI - M_PI / 2);
    return low + (high - low) * (f + 1) * 0.5;
}

void MindSphereAnimator::apply(bool isThinking)
{
    // m_thinking starts empty, so the first apply, even with false, counts as a change and starts
    // both animations.
    if (m_thinking == isThinking)
        return;
    m_thinking = isThinking;

    m_spin.stop();
    m_spin.setStartValue(m_angle);
    m_spin.setEndValue(m_angle + 360.0);
    m_spin.setDuration(int(spinPeriodFor(isThinking) * 1000));
    m_spin.start();

    m_pulse.stop();
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(pulsePeriodFor(isThinking));
    m_pulse.setDuration(int(pulsePeriodFor(isThinking) * 1000));
    // Sets the intensity to the period's low value at once, without waiting for the first
    // animation tick.
    setPulseTime(0);
    m_pulse.start();

    emit isThinkingChanged();
}

void MindSphereAnimator::setPulseTime(qreal t)
{
    m_pulseTime = t;
    // Reads the flag apply has already stored, so the new period's low and high values apply.
    m_intensity = pulseIntensity(t, isThinking());
    emit intensityChanged();
}
