#pragma once

#include <QObject>
#include <QVariantAnimation>

#include <optional>

// Runs the overlord's mind sphere: a steady turn about the vertical axis and
// a glow that swells and ebbs once a period. Thinking makes both quicker and
// the glow brighter. The scene binds `spinAngle` and the two intensities.
//
// `apply` restarts the animations only when the flag changes, so an update
// with the same flag never stacks or resets them; a change turns on from the
// current angle and starts the glow at the beginning of its period.
class MindSphereAnimator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isThinking READ isThinking WRITE apply NOTIFY isThinkingChanged)
    // Degrees about the vertical axis.
    Q_PROPERTY(qreal spinAngle READ spinAngle NOTIFY spinAngleChanged)
    // The outer sphere's emission intensity; the inner sphere glows at half of it.
    Q_PROPERTY(qreal intensity READ intensity NOTIFY intensityChanged)
    Q_PROPERTY(qreal glowIntensity READ glowIntensity NOTIFY intensityChanged)
    // Seconds into the current glow period.
    Q_PROPERTY(qreal pulseTime READ pulseTime NOTIFY intensityChanged)
    Q_PROPERTY(qreal spinPeriod READ spinPeriod NOTIFY isThinkingChanged)
    Q_PROPERTY(qreal pulsePeriod READ pulsePeriod NOTIFY isThinkingChanged)

public:
    explicit MindSphereAnimator(QObject *parent = nullptr);

    bool isThinking() const { return m_thinking.value_or(false); }
    Q_INVOKABLE void apply(bool isThinking);

    qreal spinAngle() const { return m_angle; }
    qreal intensity() const { return m_intensity; }
    qreal glowIntensity() const { return m_intensity * 0.5; }
    qreal pulseTime() const { return m_pulseTime; }
    qreal spinPeriod() const { return spinPeriodFor(isThinking()); }
    qreal pulsePeriod() const { return pulsePeriodFor(isThinking()); }

    // Seconds per turn, and per glow cycle.
    static qreal spinPeriodFor(bool thinking) { return thinking ? 4.0 : 11.0; }
    static qreal pulsePeriodFor(bool thinking) { return thinking ? 1.6 : 3.4; }
    // The outer sphere's intensity `t` seconds into a period: the low value at
    // its start, the high one at its middle.
    static qreal pulseIntensity(qreal t, bool thinking);

signals:
    void isThinkingChanged();
    void spinAngleChanged();
    void intensityChanged();

private:
    void setPulseTime(qreal t);

    std::optional<bool> m_thinking;
    qreal m_angle = 0;
    qreal m_pulseTime = 0;
    qreal m_intensity = pulseIntensity(0, false);
    QVariantAnimation m_spin;
    QVariantAnimation m_pulse;
};
