/*
 * Names an agent from its soul, then the built-in agents, then its own id, and colours it from the
 * built-in agents, then the palette; nothing is cached between calls.
 */
#include "AgentNames.h"

#include "Core/Colours.h"
#include "Core/StandardAgents.h"
#include "Skills/SkillText.h"


namespace AgentNames {

QString name(const QString &agentID, const std::optional<QString> &soulDisplayName)
{
    // A name of only white space counts as absent, but a usable name is returned untrimmed.
    if (soulDisplayName && !soulDisplayName->trimmed().isEmpty())
        return *soulDisplayName;
    if (const std::optional<QString> builtIn = StandardAgents::displayTitle(agentID))
        return *builtIn;
    return capitalisedID(agentID);
}

QColor accentColor(const QString &agentID, const ColourGroup *tone)
{
    if (const std::optional<QColor> accent = StandardAgents::accentColor(agentID))
        return *accent;
    return tone ? tone->textSecondary : Colours::shared().light()->textSecondary;
}

QString capitalisedID(const QString &agentID)
{
    QString result;
    result.reserve(agentID.size());
    bool wordStart = true;
    for (qsizetype index = 0; index < agentID.size();) {
        // Stepping by whole code points keeps a surrogate pair together when it is cased; letters
        // after a word start are lowered, so "DATA-set" becomes "Data-Set".
        const SkillText::CodePoint point = SkillText::codePointAt(agentID, index);
        const QString character = agentID.mid(index, point.length);
        result += wordStart ? character.toUpper() : character.toLower();
        wordStart = !SkillText::isWordCharacter(point.value);
        index += point.length;
    }
    return result;
}

} // namespace AgentNames
