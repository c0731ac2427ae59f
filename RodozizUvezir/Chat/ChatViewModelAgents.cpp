// The cast as the chat names and colours it: display names, accents and known agents.

#include "ChatViewModel.h"

#include "Core/CastAccent.h"
#include "Core/StandardAgents.h"
#include "Platform/Graphemes.h"
#include "Souls/SoulLoader.h"

// Tries the cluster member's non-empty title first, then the soul's display name, then the
// standard agent title, and last the ID itself with its first grapheme upper-cased, so an unlisted
// "scout" shows as "Scout".
QString ChatViewModel::agentDisplayName(const QString &agentID) const
{
    if (const std::optional<Agent> member = m_cluster.agent(agentID); member && !member->title.isEmpty())
        return member->title;
    const QMap<QString, SoulLoader::Soul> &souls = soulLoader().byID();
    if (const auto soul = souls.constFind(agentID); soul != souls.cend() && soul->displayName)
        return *soul->displayName;
    if (const std::optional<QString> title = StandardAgents::displayTitle(agentID))
        return *title;
    const QString first = Graphemes::left(agentID, 1);
    return first.toUpper() + agentID.mid(first.size());
}

// A member whose colorPrimary does not parse as hex falls through to the standard accent, then to
// gray.
QColor ChatViewModel::agentAccent(const QString &agentID) const
{
    if (const std::optional<Agent> member = m_cluster.agent(agentID)) {
        if (const std::optional<QColor> colour = colorFromHex(member->colorPrimary))
            return *colour;
    }
    if (const std::optional<QColor> accent = StandardAgents::accentColor(agentID))
        return *accent;
    return ChatColors::gray();
}

// Souls are not consulted, so an ID known only from a soul file counts as unknown here even though
// it still gets a display name.
bool ChatViewModel::isKnownAgent(const QString &agentID) const
{
    return StandardAgents::displayTitle(agentID).has_value() || m_cluster.agent(agentID).has_value();
}

const SoulLoader &ChatViewModel::soulLoader() const
{
    return m_soulLoader ? *m_soulLoader : SoulLoader::shared();
}
