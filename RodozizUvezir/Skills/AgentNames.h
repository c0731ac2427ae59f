#pragma once

#include <QColor>
#include <QString>

#include <optional>

class ColourGroup;

// How the skill views name and colour an agent. Both answers are worked out
// at every call, so a soul renamed by an override shows its new name at once.
namespace AgentNames {

// The soul's display name when it has one, else the built-in display title,
// else the id with each word capitalised, where any character that is not a
// letter, mark or digit starts a new word ("data-designer" → "Data-Designer").
// Never the soul's title: that is a role sentence for prompts, not a name.
QString name(const QString &agentID, const std::optional<QString> &soulDisplayName);

// The built-in agent's accent, else the secondary text colour of `tone`
// (the light group when none is given).
QColor accentColor(const QString &agentID, const ColourGroup *tone = nullptr);

// The capitalisation rule of name() on its own.
QString capitalisedID(const QString &agentID);

} // namespace AgentNames
