#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The agents' animated daily brief videos, which an outside generator writes
// as "<label>-daily-<yyyy-MM-dd>.mp4" into one folder, and the studio only
// looks for. The briefing service names today's file and the header counts
// today's files through these, so the two always look for the same name.
namespace BriefFiles {

// How many agents have a daily brief: the denominator the header shows.
inline constexpr int agentCount = 7;

// The file labels of the seven agents, in the cast's order.
const QStringList &labels();
// An agent's file label: "zoruviz-claude" is "zoruviz", "overlord-claude" is
// "overlord", every other id is its own.
QString labelFor(const QString &agentID);
// The date part of today's file names: the UTC date of `now`.
QString briefDate(const QDateTime &now = QDateTime::currentDateTimeUtc());
QString briefFileName(const QString &label, const QString &date);
// "$HOME/Downloads/cast-talking-heads/dailies", where the generator writes.
QString dailiesDir();
// How many of the seven agents have a file for today: one existence check
// each, whatever else the folder holds.
int countTodaysBriefs(const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace BriefFiles
