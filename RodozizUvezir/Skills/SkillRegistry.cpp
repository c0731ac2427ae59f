/*
 * Keeps the agents' skills in step with their souls. reload reads every soul through the
 * SoulSource and parses each soul's text into skills. It keeps only agents with at least one
 * skill, then works out the display order. A soul-changed notification runs the same reload. Task
 * matching scores each skill by how many of its keywords occur among the task's tokens. The skill
 * map and the agent order are replaced whole on each reload, never edited in place.
 */
#include "SkillRegistry.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Skills/AgentNames.h"
#include "Souls/SoulLoader.h"

#include <algorithm>

SkillRegistry &SkillRegistry::shared()
{
    // Never destroyed, like the soul loader it reads.
    static SkillRegistry *const registry = new SkillRegistry(sourceOf(SoulLoader::shared()));
    return *registry;
}

SkillRegistry::SoulSource SkillRegistry::sourceOf(const SoulLoader &loader)
{
    // The lambda holds the loader by reference, so the loader must outlive every registry built on
    // this source. Each call reads the loader's current souls.
    return [&loader] { return loader.byID(); };
}

SkillRegistry::SkillRegistry(SoulSource souls, QObject *parent)
    : QObject(parent)
    , m_souls(std::move(souls))
{
    // Loads before subscribing, so skills are there as soon as the constructor returns.
    reload();
    // The registry is the context: once it is gone, no posting reaches it.
    NotificationCenter::shared().addObserver(NotificationNames::dazerorSoulChanged, this,
                                             [this](const QVariantMap &) { reload(); });
}

void SkillRegistry::reload()
{
    SkillMap skills;
    const QMap<QString, Soul> souls = m_souls();
    for (auto it = souls.cbegin(); it != souls.cend(); ++it) {
        QList<Skill> parsed = parseSkills(it->rawText, it.key());
        // Agents whose soul yields no skill bullet are left out of the map, so they get no palette
        // card and no place in the order.
        if (!parsed.isEmpty())
            skills.insert(it.key(), std::move(parsed));
    }
    m_skillsByAgent = std::move(skills);
    // Skills are published before the order. A listener on skillsByAgentChanged therefore still
    // sees the previous agentOrder.
    emit skillsByAgentChanged();
    m_agentOrder = orderedAgents(m_skillsByAgent.keys());
    emit agentOrderChanged();
}

QList<SkillRegistry::Match> SkillRegistry::match(const QString &task, qsizetype limit) const
{
    if (limit <= 0)
        return {};
    // The token set is empty when the task holds only stop words or words under three characters.
    const QSet<QString> tokens = tokenize(task);
    if (tokens.isEmpty())
        return {};
    QList<Match> matches;
    for (auto it = m_skillsByAgent.cbegin(); it != m_skillsByAgent.cend(); ++it) {
        for (const Skill &skill : it.value()) {
            const qsizetype n = skill.keywords.size();
            const qsizetype m = std::count_if(skill.keywords.cbegin(), skill.keywords.cend(),
                                              [&tokens](const QString &keyword) { return tokens.contains(keyword); });
            if (m == 0)
                continue;
            // The score is matched keywords plus the fraction matched, so more matches always rank
            // higher, and an equal count favours the skill with fewer keywords. Examples: 2 of 4
            // gives 2.5, 2 of 8 gives 2.25, 3 of 20 gives 3.15.
            matches.append({it.key(), skill, double(m) + double(m) / double(std::max<qsizetype>(n, 1))});
        }
    }
    // A stable sort keeps map order among equal scores: agent ids ascending, then bullet order.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match &a, const Match &b) { return a.score > b.score; });
    if (matches.size() > limit)
        matches.resize(limit);
    return matches;
}

std::optional<QString> SkillRegistry::bestAgent(const QString &task) const
{
    // On a tie for the top score, the agent whose id sorts first wins.
    const QList<Match> best = match(task, 1);
    return best.isEmpty() ? std::nullopt : std::optional(best.first().agentID);
}

std::optional<SkillRegistry::Skill> SkillRegistry::skill(const QString &id) const
{
    // A linear scan in map order across all agents.
    for (const QList<Skill> &skills : m_skillsByAgent) {
        for (const Skill &skill : skills) {
            if (skill.id == id)
                return skill;
        }
    }
    return std::nullopt;
}

QVariant SkillRegistry::skillValue(const QString &id) const
{
    const std::optional<Skill> found = skill(id);
    return found ? QVariant::fromValue(*found) : QVariant();
}

QString SkillRegistry::displayName(const QString &agentID) const
{
    const QMap<QString, Soul> souls = m_souls();
    const auto soul = souls.constFind(agentID);
    // A soul that is not loaded passes nullopt, so the name comes from the agent id alone.
    return AgentNames::name(agentID, soul == souls.cend() ? std::nullopt : soul->displayName);
}

QColor SkillRegistry::accentColor(const QString &agentID, ColourGroup *tone) const
{
    return AgentNames::accentColor(agentID, tone);
}

QVariantMap SkillRegistry::skillsByAgentValue() const
{
    QVariantMap value;
    for (auto it = m_skillsByAgent.cbegin(); it != m_skillsByAgent.cend(); ++it) {
        QVariantList skills;
        skills.reserve(it->size());
        for (const Skill &skill : *it)
            skills.append(QVariant::fromValue(skill));
        value.insert(it.key(), skills);
    }
    return value;
}

const QStringList &SkillRegistry::agentRank()
{
    static const QStringList rank = {
        QStringLiteral("overlord"), QStringLiteral("zoruviz-claude"), QStringLiteral("companion"),
        QStringLiteral("designer"), QStringLiteral("o"),              QStringLiteral("videdi"),
        QStringLiteral("lex"),
    };
    return rank;
}

QStringList SkillRegistry::orderedAgents(QStringList agentIDs)
{
    const QStringList &rank = agentRank();
    std::stable_sort(agentIDs.begin(), agentIDs.end(), [&rank](const QString &a, const QString &b) {
        const qsizetype rankA = rank.indexOf(a);
        const qsizetype rankB = rank.indexOf(b);
        // Ranked ids come first, in rank order, and unranked ids follow in string order. Example:
        // [lex, zeta, alpha, overlord] gives [overlord, lex, alpha, zeta].
        if (rankA >= 0 && rankB >= 0)
            return rankA < rankB;
        if (rankA >= 0 || rankB >= 0)
            return rankA >= 0;
        return a < b;
    });
    return agentIDs;
}
