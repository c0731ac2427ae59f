/*
 * Keeps two derived views of the component catalog for the palette. The category order is rebuilt
 * at once whenever the agent changes. The highlights are rebuilt only when the brief timer fires,
 * and they read whatever agent is pending at that moment. Both emit their change signals only when
 * the result differs.
 */
#include "BlockRecommender.h"

#include "Core/ComponentCatalog.h"
#include "Platform/Graphemes.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace {

QStringList catalogCategoryNames()
{
    QStringList names;
    for (const ComponentCatalog::Category &category : ComponentCatalog::categories())
        names << category.name;
    return names;
}

} // namespace

BlockRecommender::BlockRecommender(QObject *parent)
    : QObject(parent), m_orderedCategories(catalogCategoryNames())
{
    m_briefTimer.setSingleShot(true);
    m_briefTimer.setTimerType(Qt::PreciseTimer); // never early: the quiet time is the point
    m_briefTimer.setInterval(defaultBriefDelay);
    connect(&m_briefTimer, &QTimer::timeout, this, [this] { recomputeHighlights(m_pendingBrief.value_or(QString())); });
}

QStringList BlockRecommender::preferredCategories(const QString &agentID)
{
    static const QHash<QString, QStringList> preferences{
        {QStringLiteral("designer"), {"Layouts", "Cards", "Nav", "Buttons", "Forms", "Tables"}},
        {QStringLiteral("reviewer"), {"DataDisplay", "Feedback", "Forms", "Tables", "Cards", "Buttons"}},
        {QStringLiteral("builder"), {"Buttons", "Forms", "Layouts", "Cards", "Tables", "Nav"}},
        {QStringLiteral("companion"), {"Marketing", "Cards", "Buttons", "Layouts", "Forms", "Tables"}},
    };
    // Unknown ids, and the empty string used when no agent is set, get an empty list and so no
    // preference.
    return preferences.value(agentID);
}

QStringList BlockRecommender::highlightedBlockIDList() const
{
    QStringList ids(m_highlightedBlockIDs.cbegin(), m_highlightedBlockIDs.cend());
    ids.sort();
    return ids;
}

void BlockRecommender::setAgent(const std::optional<QString> &agentID)
{
    pendingAgent = agentID;
    recomputeOrder();
}

void BlockRecommender::recomputeOrder()
{
    const QStringList all = catalogCategoryNames();
    QStringList ordered;
    // Example: for the designer, a catalog of Buttons, Cards, Layouts and Marketing becomes
    // Layouts, Cards, Buttons, Marketing; preferred names missing from the catalog are skipped.
    for (const QString &name : preferredCategories(pendingAgent.value_or(QString()))) {
        if (all.contains(name))
            ordered << name;
    }
    for (const QString &name : all) {
        if (!ordered.contains(name))
            ordered << name;
    }
    // No signal when the order is unchanged, for example when switching between two agents that
    // have no preferences.
    if (ordered == m_orderedCategories)
        return;
    m_orderedCategories = ordered;
    emit orderedCategoriesChanged();
}

void BlockRecommender::setBrief(const QString &brief)
{
    m_pendingBrief = brief;
    m_briefTimer.start(); // restarting drops the waiting recomputation
}

void BlockRecommender::recomputeHighlights(const QString &brief)
{
    const QString trimmed = brief.trimmed();
    QSet<QString> highlighted;
    // A short or empty brief leaves the set empty, which clears any earlier highlights.
    if (Graphemes::count(trimmed) >= minimumBriefLength) {
        const QList<ComponentCatalog::Item> candidates = ComponentCatalog::briefingFor(trimmed, highlightLimit);
        const QStringList preferred = preferredCategories(pendingAgent.value_or(QString()));
        QList<ComponentCatalog::Item> narrowed;
        std::copy_if(candidates.cbegin(), candidates.cend(), std::back_inserter(narrowed),
                     [&preferred](const ComponentCatalog::Item &item) { return preferred.contains(item.category); });
        // Candidates in the agent's categories come first; if none of the up to three candidates
        // match, the unfiltered list is kept rather than showing nothing.
        const QList<ComponentCatalog::Item> &chosen = narrowed.isEmpty() ? candidates : narrowed;
        for (const ComponentCatalog::Item &item : chosen.mid(0, highlightLimit))
            highlighted.insert(item.id());
    }
    if (highlighted != m_highlightedBlockIDs) {
        m_highlightedBlockIDs = highlighted;
        emit highlightedBlockIDsChanged();
    }
    // Carries the brief as it was given, untrimmed.
    emit highlightsRecomputed(brief);
}
