/*
 * Serves palette tiles to QML as a flat list model. setItems replaces every row with a reset,
 * while setHighlighted and setHovered only store the new set or ID and announce a dataChanged over
 * all rows for the look roles. data works out each row's roles on demand from the item and those
 * two stored states, getting border, scale and tooltip from the static look, so nothing is cached
 * per row. The HTML role comes from the snippet source given at construction, and get returns a
 * row as a map keyed by roleNames.
 */
#include "ComponentTileModel.h"

ComponentTileModel::Look ComponentTileModel::look(const ComponentCatalog::Item &item, bool highlighted, bool hovered)
{
    Look look;
    // Highlight beats hover for the border: a tile that is both gets opacity 0.95 and width 1.4. A
    // tile that is neither keeps the struct's defaults of 0.1 opacity and width 1.0.
    if (highlighted) {
        look.borderPurple = true;
        look.borderOpacity = 0.95;
        look.borderWidth = 1.4;
    } else if (hovered) {
        look.borderPurple = true;
        look.borderOpacity = 0.6;
    }
    // Scale prefers hover instead: hovered alone or both gives 1.04, highlighted alone 1.02,
    // neither 1.0.
    look.scale = hovered ? 1.04 : highlighted ? 1.02 : 1.0;
    // The tooltip follows only the highlight. For an item in category "Forms", the plain text ends
    // with "… Forms block."
    look.tooltip = highlighted
                       ? item.display
                             + QStringLiteral(" — Designer recommends this for your current brief. Drag onto the "
                                              "canvas to insert.")
                       : item.display + QStringLiteral(" — drag onto the canvas to insert. ") + item.category
                             + QStringLiteral(" block.");
    return look;
}

ComponentTileModel::ComponentTileModel(SnippetSource snippets, QObject *parent)
    : QAbstractListModel(parent), m_snippets(std::move(snippets))
{
}

void ComponentTileModel::setItems(const QList<ComponentCatalog::Item> &items)
{
    // Equal lists leave the model untouched, so views keep their delegates. Any difference,
    // however small, resets every row.
    if (items == m_items)
        return;
    // Read before m_items is overwritten, so countChanged fires only when the size differs, and
    // only after the reset has finished.
    const bool counted = items.size() != m_items.size();
    beginResetModel();
    m_items = items;
    endResetModel();
    if (counted)
        emit countChanged();
}

void ComponentTileModel::setHighlighted(const QSet<QString> &blockIDs)
{
    // Setting the same set again sends no change signal.
    if (blockIDs == m_highlighted)
        return;
    m_highlighted = blockIDs;
    looksChanged();
}

void ComponentTileModel::setHovered(const QString &blockID)
{
    // An empty ID clears the hover, and data never lets an empty hover match an item.
    if (blockID == m_hovered)
        return;
    m_hovered = blockID;
    looksChanged();
}

void ComponentTileModel::looksChanged()
{
    // With no rows, index(0) would be invalid, so an empty model sends nothing. Only the roles
    // that depend on highlight or hover are listed, so identity, category and HTML stay unchanged
    // for delegates.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1),
                         {HighlightedRole, HoveredRole, BorderPurpleRole, BorderOpacityRole, BorderWidthRole,
                          ScaleRole, TooltipRole});
}

QVariantMap ComponentTileModel::get(int row) const
{
    QVariantMap values;
    // Out-of-range rows give an empty map.
    if (row < 0 || row >= count())
        return values;
    const QHash<int, QByteArray> names = roleNames();
    // Keys are the names from roleNames, for example "tileScale" for ScaleRole, not the enum
    // names.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return values;
}

int ComponentTileModel::rowCount(const QModelIndex &parent) const
{
    // A list model has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : count();
}

QVariant ComponentTileModel::data(const QModelIndex &index, int role) const
{
    // Negative rows are caught by isValid. The upper check turns away indexes that point past the
    // current list.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ComponentCatalog::Item &item = m_items.at(index.row());
    const bool highlighted = m_highlighted.contains(item.id());
    const bool hovered = !m_hovered.isEmpty() && m_hovered == item.id();
    switch (role) {
    case BlockIDRole:
        return item.id();
    case CategoryRole:
        return item.category;
    case DisplayNameRole:
        return item.display;
    case HtmlRole:
        // The snippet source runs on every read of this role. With no source set, the HTML is an
        // empty string.
        return m_snippets ? m_snippets(item) : QString();
    case HighlightedRole:
        return highlighted;
    case HoveredRole:
        return hovered;
    case BorderPurpleRole:
        // Each look role recomputes the whole Look and takes one field from it.
        return look(item, highlighted, hovered).borderPurple;
    case BorderOpacityRole:
        return look(item, highlighted, hovered).borderOpacity;
    case BorderWidthRole:
        return look(item, highlighted, hovered).borderWidth;
    case ScaleRole:
        return look(item, highlighted, hovered).scale;
    case TooltipRole:
        return look(item, highlighted, hovered).tooltip;
    default:
        return {};
    }
}

QHash<int, QByteArray> ComponentTileModel::roleNames() const
{
    // These names are the keys that QML delegates and get use.
    return {{BlockIDRole, "blockID"},
            {CategoryRole, "category"},
            {DisplayNameRole, "displayName"},
            {HtmlRole, "html"},
            {HighlightedRole, "highlighted"},
            {HoveredRole, "hovered"},
            {BorderPurpleRole, "borderPurple"},
            {BorderOpacityRole, "borderOpacity"},
            {BorderWidthRole, "borderWidth"},
            {ScaleRole, "tileScale"},
            {TooltipRole, "tooltip"}};
}
