#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

// The cast figures' shared clock: `t` is the time of the latest tick in
// seconds since 1 January 2001 UTC, the reference the figures' motion is
// written against. Ticks come from the view's frame animation; at most 30 of
// them a second move `t`. Nothing else is kept: the motion is computed from
// `t` alone.
class CastTimeline : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double t READ t NOTIFY tChanged)
public:
    using Clock = std::function<QDateTime()>;
    static constexpr double minimumInterval = 1.0 / 30.0;

    explicit CastTimeline(QObject *parent = nullptr);

    double t() const { return m_t; }
    Q_INVOKABLE void tick();

    static double secondsSinceReference(const QDateTime &when);
    // Every timeline reads this clock; tests set their own, an empty one
    // restores the system's.
    static void setClock(Clock clock);

signals:
    void tChanged();

private:
    double m_t = 0;
};
