#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// A short phrase for how far an instant lies from now, for one-line status
// texts: "3 min. ago", "in 2 hr.", "5 days ago". Numbers follow the locale;
// the unit is the largest whole one (seconds up to weeks, months of 30 days,
// years of 365 days), rounded down.
namespace RelativeTimePhrase {

QString text(const QDateTime &instant, const QDateTime &now, const QLocale &locale = QLocale());

// The same distance with full unit names, and a word where one exists for a
// distance of exactly one unit: "2 minutes ago", "in 1 hour", "yesterday",
// "next week", "last year".
QString namedText(const QDateTime &instant, const QDateTime &now, const QLocale &locale = QLocale());

} // namespace RelativeTimePhrase
