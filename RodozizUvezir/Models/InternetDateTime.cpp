/*
 * Parses both RFC 3339 forms with one regular expression. The public functions differ only in
 * whether the fraction group must be empty or must hold digits. After a match, the date and time
 * are built and checked for validity, the offset is range-checked and applied, and the instant is
 * converted to UTC.
 */
#include "InternetDateTime.h"

#include <QRegularExpression>

namespace InternetDateTime {

namespace {

enum class Fraction { refused, required };

std::optional<QDateTime> parseForm(const QString &text, Fraction fraction)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString fractionDigits = match.captured(7);
    // The test is true exactly for the wrong form: no digits when a fraction is required, or
    // digits when it is refused.
    if (fractionDigits.isEmpty() == (fraction == Fraction::required))
        return std::nullopt;

    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Milliseconds are all a QDateTime keeps; further digits are dropped.
    const int milliseconds = fractionDigits.isEmpty() ? 0 : fractionDigits.left(3).leftJustified(3, u'0').toInt();
    // The fraction ".5" pads to 500 ms and ".123456" cuts to 123. Seconds of 60, or a date such as
    // 02-30, fail the validity check below.
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    // Group 8 holds "Z"; when it is empty, groups 9 to 11 hold the sign, hours and minutes.
    // "+01:00" gives (1*60+0)*60 = 3600 seconds, so 10:20:30+01:00 becomes 09:20:30 UTC.
    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace

std::optional<QDateTime> parse(const QString &text)
{
    return parseForm(text, Fraction::refused);
}

std::optional<QDateTime> parseWithFractionalSeconds(const QString &text)
{
    return parseForm(text, Fraction::required);
}

std::optional<QDateTime> parseEitherForm(const QString &text)
{
    // The fractional form is tried first. When that fails, the whole-second form gets the same
    // text.
    if (auto withFraction = parseWithFractionalSeconds(text))
        return withFraction;
    return parse(text);
}

} // namespace InternetDateTime
