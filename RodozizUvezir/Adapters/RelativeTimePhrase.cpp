/*
 * Turns the signed distance between now and an instant into a short phrase. It walks a table of
 * units from largest to smallest and divides by the first unit that fits at least once. text uses
 * abbreviated unit words. namedText uses full names, and when the count is exactly one and the
 * unit has a word for the past or future, it returns that word instead. Both add "ago" or "in"
 * around the amount.
 */
#include "RelativeTimePhrase.h"

#include <array>
#include <cstdlib>

namespace RelativeTimePhrase {

namespace {

// A unit length in seconds, with the words for a count of one and for more than one.
struct Unit
{
    qint64 seconds;
    const char *one;
    const char *many;
};

// Days also build the weeks, the 30-day months and the 365-day years below.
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

struct NamedUnit
{
    qint64 seconds;
    const char *one;
    const char *many;
    const char *past;   // a distance of one unit before now; null when none
    const char *future; // one unit after now
};

constexpr std::array<NamedUnit, 7> namedUnits{{
    {365 * day, "year", "years", "last year", "next year"},
    {30 * day, "month", "months", "last month", "next month"},
    {7 * day, "week", "weeks", "last week", "next week"},
    {day, "day", "days", "yesterday", "tomorrow"},
    {3600, "hour", "hours", nullptr, nullptr},
    {60, "minute", "minutes", nullptr, nullptr},
    {1, "second", "seconds", nullptr, nullptr},
}};

} // namespace

QString namedText(const QDateTime &instant, const QDateTime &now, const QLocale &locale)
{
    // Positive when the instant lies after now; the sign picks past or future, and the magnitude
    // is used for the division.
    const qint64 delta = now.secsTo(instant);
    const qint64 distance = std::llabs(delta);
    for (const NamedUnit &unit : namedUnits) {
        if (distance < unit.seconds)
            continue;
        // Integer division rounds down: 5,400 seconds fails the 3,600-second unit? No, it passes
        // it and gives 1, so namedText says "in 1 hour" because hours have no single word.
        const qint64 count = distance / unit.seconds;
        const char *word = delta < 0 ? unit.past : unit.future;
        // For example, 36 hours before now: the day unit fits once and the past word is non-null,
        // so the phrase is "yesterday".
        if (count == 1 && word)
            return QLatin1String(word);
        const QString amount = locale.toString(count) + QLatin1Char(' ')
                               + QLatin1String(count == 1 ? unit.one : unit.many);
        return delta < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

QString text(const QDateTime &instant, const QDateTime &now, const QLocale &locale)
{
    const qint64 delta = now.secsTo(instant);
    const qint64 distance = std::llabs(delta);
    // The seconds unit fits any non-zero distance, so zero is the only case that needs its own
    // answer.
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
