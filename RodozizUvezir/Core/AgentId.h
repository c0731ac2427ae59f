#pragma once

#include <QString>

// Agent ids arrive from soul front matter, the routing daemon and the user, and
// some of them end up in file names and process arguments. This is the one
// check for every such place: an id that passes it names exactly one file in a
// folder and can never climb out of it.
namespace AgentId {

inline const QString invalidMessage = QStringLiteral("invalid agent id");

// 1 to 64 characters of ASCII letters, digits, ".", "_" and "-", starting with
// a letter or digit and never holding "..". Letter case is kept and matters.
bool isSafe(const QString &id);

} // namespace AgentId
