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
// The key the briefing service works on: the id lower-cased, with
// "zoruviz-claude" as "zoruviz" and "overlord-claude" as "overlord".
QString agentKey(const QString &agentID);
// The name the generator and the file use for a key (or a public id):
// "zoruviz-claude" is "zoruviz", "designer-claude" is "designer",
// "overlord-claude" is "overlord", every other one is its own.
QString generatorLabel(const QString &key);
// A label becomes a file name and a process argument: only
// [A-Za-z0-9][A-Za-z0-9_-]* is ever used as one.
bool isSafeLabel(const QString &label);
// The date part of today's file names: the UTC date of `now`.
QString briefDate(const QDateTime &now = QDateTime::currentDateTimeUtc());
QString briefFileName(const QString &label, const QString &date);
// "$HOME/Downloads/cast-talking-heads/dailies", where the generator writes.
QString dailiesDir();
// dailiesDir() + "/" + briefFileName(label, date).
QString briefPath(const QString &label, const QString &date);
// The generator: "$HOME/.claude/bin/superpowers/cast_daily_video.py".
QString generatorScript();
// The audio environment's interpreter, used when it is there.
QString venvInterpreter();
// How many of the seven agents have a file for today: one existence check
// each, whatever else the folder holds.
int countTodaysBriefs(const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace BriefFiles
