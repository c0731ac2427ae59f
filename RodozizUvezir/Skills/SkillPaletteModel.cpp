/*
 * Builds what the skill palette view binds to, from a SkillRegistry. The card order puts the
 * active agent first. Each card is assembled as a variant map every time it is read, and each
 * card's skills are packed into chip rows by grapheme width. The model keeps only the active agent
 * id and the set of open card ids. Changes to the registry, the active agent or the open set are
 * all re-sent as cardsChanged, so the view reads cards() again in full.
 */
#include "SkillPaletteModel.h"

#include "Core/Colours.h"
#include "Platform/Graphemes.h"

#include <QVariantMap>

SkillPaletteModel::SkillPaletteModel(QObject *parent)
    : QObject(parent)
{
    // Each of these three signals changes some card's content, so each one also announces
    // cardsChanged.
    for (auto changed : {&SkillPaletteModel::registryChanged, &SkillPaletteModel::activeAgentChanged,
                         &SkillPaletteModel::expandedChanged})
        connect(this, changed, this, &SkillPaletteModel::cardsChanged);
    // m_registry starts null, so this call gets past the early return and connects the shared
    // registry's signals from the start.
    setRegistry(nullptr);
}

SkillRegistry *SkillPaletteModel::registry() const
{
    // The QPointer clears itself when the set registry is destroyed, so reads then fall back to
    // the shared registry.
    return m_registry ? m_registry.data() : &SkillRegistry::shared();
}

void SkillPaletteModel::setRegistry(SkillRegistry *registry)
{
    // The check needs a non-null pointer, so setting null again still disconnects, reconnects the
    // shared registry and emits.
    if (m_registry && m_registry == registry)
        return;
    // Disconnects whichever registry is current (the shared one when none is set), so the old
    // registry's changes stop reaching cardsChanged.
    disconnect(this->registry(), nullptr, this, nullptr);
    m_registry = registry;
    connect(this->registry(), &SkillRegistry::agentOrderChanged, this, &SkillPaletteModel::cardsChanged);
    connect(this->registry(), &SkillRegistry::skillsByAgentChanged, this, &SkillPaletteModel::cardsChanged);
    emit registryChanged();
}

void SkillPaletteModel::setActiveAgent(const QString &agentID)
{
    if (m_activeAgent == agentID)
        return;
    m_activeAgent = agentID;
    emit activeAgentChanged();
}

QStringList SkillPaletteModel::expandedList() const
{
    // QSet has no order; sorting gives the view the same list for the same set.
    QStringList ids(m_expanded.cbegin(), m_expanded.cend());
    ids.sort();
    return ids;
}

QColor SkillPaletteModel::backdrop()
{
    return QColor::fromRgbF(0.07f, 0.07f, 0.09f);
}

QStringList SkillPaletteModel::displayOrder() const
{
    return displayOrder(registry()->agentOrder(), registry()->skillsByAgent(), m_activeAgent);
}

QStringList SkillPaletteModel::displayOrder(const QStringList &agentOrder,
                                            const SkillRegistry::SkillMap &skillsByAgent, const QString &activeAgent)
{
    // The registry's order is kept when the active id is empty, has no skills or is not listed.
    // Example: order [overlord, designer, lex] with active lex gives [lex, overlord, designer].
    if (activeAgent.isEmpty() || !skillsByAgent.contains(activeAgent) || !agentOrder.contains(activeAgent))
        return agentOrder;
    QStringList order{activeAgent};
    for (const QString &agentID : agentOrder) {
        if (agentID != activeAgent)
            order << agentID;
    }
    return order;
}

QString SkillPaletteModel::roleLine(const QString &title, qsizetype skillCount)
{
    // "Designer · 1 skill", "Designer · 3 skills"; zero gives "0 skills".
    return title + QStringLiteral(" · ") + QString::number(skillCount)
        + (skillCount == 1 ? QStringLiteral(" skill") : QStringLiteral(" skills"));
}

qsizetype SkillPaletteModel::chipCost(const QString &title)
{
    return Graphemes::count(title) + chipPadding;
}

QList<SkillPaletteModel::ChipRow> SkillPaletteModel::chipRows(const QList<Skill> &skills)
{
    QList<ChipRow> rows;
    ChipRow current;
    qsizetype width = 0;
    for (const Skill &skill : skills) {
        const qsizetype cost = chipCost(skill.title);
        // A row breaks before a chip that would bring its width to 31 or more, so most rows total
        // 30 or less. A chip that is too wide on its own still gets a row. Example: costs 14, 16,
        // 13 give 14+16=30, then 30+13=43 breaks, so the rows are [14,16] and [13].
        if (width + cost >= rowLimit && !current.isEmpty()) {
            rows << current;
            current.clear();
            width = 0;
        }
        current << skill;
        width += cost;
    }
    if (!current.isEmpty())
        rows << current;
    return rows;
}

QString SkillPaletteModel::chipTooltip(const Skill &skill)
{
    // Without a detail, the tooltip is just the title.
    return skill.detail.isEmpty() ? skill.title : skill.title + QStringLiteral(" — ") + skill.detail;
}

void SkillPaletteModel::appear()
{
    // If the user has closed every card, the next showing opens the first one again.
    if (!m_expanded.isEmpty())
        return;
    const QStringList order = displayOrder();
    if (order.isEmpty())
        return;
    m_expanded.insert(order.first());
    emit expandedChanged();
}

void SkillPaletteModel::toggle(const QString &agentID)
{
    // remove returns false for an absent id, so the same call opens it. Any id is accepted, even
    // one with no card.
    if (!m_expanded.remove(agentID))
        m_expanded.insert(agentID);
    emit expandedChanged();
}

QVariantList SkillPaletteModel::cards() const
{
    QVariantList list;
    for (const QString &agentID : displayOrder())
        list << card(agentID);
    return list;
}

QVariantMap SkillPaletteModel::card(const QString &agentID) const
{
    const SkillRegistry &source = *registry();
    const QString title = source.displayName(agentID);
    // An agent missing from the map gets an empty list: no chip rows and "0 skills".
    const QList<Skill> skills = source.skillsByAgent().value(agentID);
    QVariantList rows;
    for (const ChipRow &row : chipRows(skills)) {
        QVariantList chips;
        for (const Skill &skill : row)
            chips << QVariantMap{{"title", skill.title}, {"tooltip", chipTooltip(skill)}};
        rows << QVariant(chips);
    }
    return {{"id", agentID},
            {"title", title},
            {"roleLine", roleLine(title, skills.size())},
            {"addTooltip", tr("Add %1 to the workflow").arg(title)},
            // The palette is drawn dark: the secondary colour of the dark tone.
            {"accent", source.accentColor(agentID, Colours::shared().dark())},
            {"open", m_expanded.contains(agentID)},
            {"active", !m_activeAgent.isEmpty() && m_activeAgent == agentID},
            {"chipRows", rows}};
}
