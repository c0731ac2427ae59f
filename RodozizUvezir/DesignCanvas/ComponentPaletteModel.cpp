/*
 * Drives the component palette. The tabs come from the catalog's categories in the recommender's
 * order. The tiles are pushed into a ComponentTileModel that fetches each block's HTML through
 * cachedSnippet. Two one-shot timers show the coach mark and then dismiss it. Both start together
 * each time the palette appears, unless the profile store already records the mark as seen. A
 * recommender order change can move the active tab only while the palette is shown and the user
 * has not tapped a tab.
 */
#include "ComponentPaletteModel.h"

#include "Core/QmlEnvironment.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/BlockRecommender.h"

#include <algorithm>

ComponentPaletteModel::ComponentPaletteModel(QObject *parent)
    : QObject(parent)
    , m_tiles(new ComponentTileModel([this](const ComponentCatalog::Item &item) { return cachedSnippet(item); }, this))
{
    m_coachShow.setSingleShot(true);
    m_coachDismiss.setSingleShot(true);
    m_coachShow.setTimerType(Qt::PreciseTimer);
    m_coachDismiss.setTimerType(Qt::PreciseTimer);
    setCoachDelays(defaultCoachShowDelay, defaultCoachDismissDelay);
    connect(&m_coachShow, &QTimer::timeout, this, [this] { setShowCoach(true); });
    connect(&m_coachDismiss, &QTimer::timeout, this, &ComponentPaletteModel::dismissCoach);
    // Fills the tiles for "Buttons" before any partner is set, so the palette has content without
    // a recommender.
    refreshTiles();
}

ComponentPaletteModel::~ComponentPaletteModel() = default;

void ComponentPaletteModel::componentComplete()
{
    // Partners bound from QML are kept; only missing ones are looked up in the environment.
    if (!m_recommender)
        setRecommender(QmlEnvironment::lookup<BlockRecommender>(this, "BlockRecommender"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

BlockRecommender *ComponentPaletteModel::recommender() const
{
    return m_recommender;
}

void ComponentPaletteModel::setRecommender(BlockRecommender *recommender)
{
    if (recommender == m_recommender)
        return;
    // Drops the old recommender's links so its signals no longer move tabs or highlights.
    for (const QMetaObject::Connection &link : std::as_const(m_recommenderLinks))
        disconnect(link);
    m_recommenderLinks.clear();
    m_recommender = recommender;
    if (recommender) {
        m_recommenderLinks << connect(recommender, &BlockRecommender::orderedCategoriesChanged, this,
                                      &ComponentPaletteModel::followOrder)
                           << connect(recommender, &BlockRecommender::highlightedBlockIDsChanged, this,
                                      &ComponentPaletteModel::refreshTiles);
    }
    emit partnersChanged();
    // A new recommender may bring a new order and new highlights, so the tabs and tiles are
    // refreshed even before it signals.
    emit tabsChanged();
    refreshTiles();
}

ProfileStore *ComponentPaletteModel::profileStore() const
{
    return m_profileStore;
}

void ComponentPaletteModel::setProfileStore(ProfileStore *store)
{
    if (store == m_profileStore)
        return;
    m_profileStore = store;
    emit partnersChanged();
}

// Every appearance asks the profile again; leaving the screen drops the
// pending timers, so a coach mark the user never saw is not recorded as seen.
void ComponentPaletteModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (!shown) {
        m_coachShow.stop();
        m_coachDismiss.stop();
        setShowCoach(false);
        // Leaving the screen also clears any hover, since no pointer can be over a hidden tile.
        hoverBlock(m_hovered, false);
        return;
    }
    if (m_profileStore && m_profileStore->coachMarkSeen(coachMarkID))
        return;
    // Both intervals run from this moment. With the defaults the mark appears at 600 ms and is
    // dismissed (and recorded as seen) at 8600 ms, so it is visible for 8 s.
    m_coachShow.start();
    m_coachDismiss.start();
}

QList<ComponentCatalog::Category> ComponentPaletteModel::orderedCategoriesForUI() const
{
    const QList<ComponentCatalog::Category> &catalog = ComponentCatalog::categories();
    const QStringList order = m_recommender ? m_recommender->orderedCategories() : QStringList();
    // With no recommender or an empty order, the catalog's own order is used.
    if (order.isEmpty())
        return catalog;
    QList<ComponentCatalog::Category> ordered;
    // Only names in the order get a tab, so a catalog category the order leaves out is not shown
    // either.
    for (const QString &name : order) {
        const auto found = std::find_if(catalog.cbegin(), catalog.cend(),
                                        [&name](const ComponentCatalog::Category &c) { return c.name == name; });
        if (found != catalog.cend())
            ordered << *found;
    }
    return ordered;
}

QVariantList ComponentPaletteModel::tabs() const
{
    QVariantList tabs;
    for (const ComponentCatalog::Category &category : orderedCategoriesForUI())
        tabs << QVariantMap{{QStringLiteral("name"), category.name},
                            {QStringLiteral("icon"), category.icon},
                            {QStringLiteral("active"), category.name == m_activeCategory}};
    return tabs;
}

QList<ComponentCatalog::Item> ComponentPaletteModel::activeItems() const
{
    // Reads the catalog directly, so the active category works even when it has no tab in the
    // current order.
    for (const ComponentCatalog::Category &category : ComponentCatalog::categories()) {
        if (category.name == m_activeCategory)
            return category.items;
    }
    return {};
}

QString ComponentPaletteModel::countText() const
{
    qsizetype total = 0;
    for (const ComponentCatalog::Category &category : ComponentCatalog::categories())
        total += category.items.size();
    // The active category's count over the whole catalog: 6 blocks in Buttons out of 40 in all
    // gives "6 of 40".
    return QStringLiteral("%1 of %2").arg(activeItems().size()).arg(total);
}

QString ComponentPaletteModel::cachedSnippet(const ComponentCatalog::Item &item)
{
    // A failed read is cached as "" too, so the catalog is asked at most once per item per
    // palette.
    const QString key = item.id();
    const auto cached = m_snippetCache.constFind(key);
    if (cached != m_snippetCache.cend())
        return *cached;
    const QString html = ComponentCatalog::snippet(item.category, item.name).value_or(QString());
    m_snippetCache.insert(key, html);
    return html;
}

void ComponentPaletteModel::pickCategory(const QString &name)
{
    m_userPickedCategory = true;
    setActiveCategory(name);
    // Emitted even when the category did not change, because userPickedCategory did.
    emit tabsChanged(); // the pick itself is shown state
}

void ComponentPaletteModel::hoverBlock(const QString &blockID, bool inside)
{
    // A leave for a tile other than the hovered one is ignored: entering B before A's leave
    // arrives keeps B.
    QString hovered = m_hovered;
    if (inside)
        hovered = blockID;
    else if (blockID == m_hovered)
        hovered.clear();
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_tiles->setHovered(m_hovered);
    emit hoveredBlockIDChanged();
}

void ComponentPaletteModel::dismissCoach()
{
    if (!m_showCoach)
        return;
    setShowCoach(false);
    if (m_profileStore)
        m_profileStore->markCoachMarkSeen(coachMarkID);
}

void ComponentPaletteModel::setCoachDelays(std::chrono::milliseconds show, std::chrono::milliseconds dismiss)
{
    m_coachShow.setInterval(show);
    m_coachDismiss.setInterval(dismiss);
}

// Only a change seen on screen moves the active tab; a palette that appears
// later starts at "Buttons" whatever the order is by then.
void ComponentPaletteModel::followOrder()
{
    const QStringList order = m_recommender ? m_recommender->orderedCategories() : QStringList();
    // The first category in the new order becomes active only under all three conditions. The tabs
    // are re-announced either way, since their order changed.
    if (m_shown && !m_userPickedCategory && !order.isEmpty())
        setActiveCategory(order.constFirst());
    emit tabsChanged();
}

void ComponentPaletteModel::setActiveCategory(const QString &name)
{
    if (name == m_activeCategory)
        return;
    m_activeCategory = name;
    // The hovered tile belonged to the old category, so the hover is cleared before the tiles
    // change.
    hoverBlock(m_hovered, false);
    refreshTiles();
    emit tabsChanged();
}

void ComponentPaletteModel::refreshTiles()
{
    m_tiles->setItems(activeItems());
    // The highlights come from the recommender each time, so a recommender change updates them
    // with the items.
    m_tiles->setHighlighted(m_recommender ? m_recommender->highlightedBlockIDs() : QSet<QString>());
}

void ComponentPaletteModel::setShowCoach(bool show)
{
    if (show == m_showCoach)
        return;
    m_showCoach = show;
    emit showCoachChanged();
}
