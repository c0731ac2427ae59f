#include "RelativeTimePhrase.h"

#include <array>
#include <cstdlib>

namespace RelativeTimePhrase {

namespace {

struct Unit
{
    qint64 seconds;
    const char *one;
    const char *many;
};

constexpr qint64 day = 86'400;

// Largest first; the first unit that fits at least once names the distance.
constexpr std::array<Unit, 7> units{{
    {365 * day, "yr.", "yr."},
    {30 * day, "mo.", "mo."},
    {7 * day, "wk.", "wk."},
    {day, "day", "days"},
    {3600, "hr.", "hr."},
    {60, "min.", "min."},
    {1, "sec.", "sec."},
}};

} // namespace

QString text(const QDateTime &instant, const QDateTime &now, const QLocale &locale)
{
    const qint64 delta = now.secsTo(instant);
    const qint64 distance = std::llabs(delta);
    if (distance == 0)
        return QStringLiteral("now");
    for (const Unit &unit : units) {
        if (distance < unit.seconds)
            continue;
        const qint64 count = distance / unit.seconds;
        const QString amount = locale.toString(count) + QLatin1Char(' ')
                               + QLatin1String(count == 1 ? unit.one : unit.many);
        return delta < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

} // namespace RelativeTimePhrase
