#pragma once

#include "Core/Agent.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the studio knows about its built-in agents: ids, titles, colours, which
// agents are offered and active, and the cast used when nothing else is loaded.
namespace StandardAgents {

inline const QString overlordID = QStringLiteral("overlord");
inline const QString zoruvizClaudeID = QStringLiteral("zoruviz-claude");
inline const QString companionID = QStringLiteral("companion");
inline const QString designerID = QStringLiteral("designer");
inline const QString reviewerID = QStringLiteral("reviewer");
inline const QString builderID = QStringLiteral("builder");
inline const QString oID = QStringLiteral("o");
inline const QString vidediID = QStringLiteral("videdi");
inline const QString lexID = QStringLiteral("lex");

// The user-defaults integer that narrows the active agents; nothing in the
// studio writes it.
inline const QString globalTierKey = QStringLiteral("dazeror.brain.tier.global");

// Exact, case-sensitive lookups; none for any other id.
std::optional<QString> displayTitle(const QString &agentID);
std::optional<QColor> accentColor(const QString &agentID);

// The seven agents offered to the user, in order.
const QStringList &publicIDs();
const QSet<QString> &publicIDSet();

// Follows "dazeror.brain.tier.global" at every call (missing or not a whole
// number reads as 0): 1 gives the companion and O, anything else five agents.
QStringList activeIDs();
QSet<QString> activeIDSet();

// The built-in cast of seven, in seat order 0 to 6.
const QList<Agent> &fallbackBundled();

} // namespace StandardAgents
