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

} // namespace RelativeTimePhrase
