/*
 * Reads one shared clock for every timeline and converts each reading into seconds since the 2001
 * reference. The clock can be replaced, and tick moves t only after enough time has passed.
 */
#include "CastTimeline.h"

#include <QTimeZone>

#include <cmath>

namespace {

CastTimeline::Clock &timelineClock()
{
    static CastTimeline::Clock current;
    return current;
}

QDateTime now()
{
    // An empty std::function tests false, so the system's UTC time is used until a clock is set.
    return timelineClock() ? timelineClock()() : QDateTime::currentDateTimeUtc();
}

} // namespace

CastTimeline::CastTimeline(QObject *parent)
    : QObject(parent)
    , m_t(secondsSinceReference(now()))
{
}

double CastTimeline::secondsSinceReference(const QDateTime &when)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference.msecsTo(when) / 1000.0;
}

void CastTimeline::setClock(Clock clock)
{
    timelineClock() = std::move(clock);
}

void CastTimeline::tick()
{
    const double t = secondsSinceReference(now());
    // The difference is taken as an absolute value, so a clock set back by a thirtieth of a second
    // or more also moves t.
    if (std::abs(t - m_t) < minimumInterval)
        return;
    m_t = t;
    emit tChanged();
}
