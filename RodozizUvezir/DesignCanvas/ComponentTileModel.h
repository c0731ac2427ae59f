#pragma once

#include "Core/ComponentCatalog.h"

#include <QAbstractListModel>
#include <QSet>

#include <functional>

// The tiles of the palette's active category, one row per block, with how
// each tile looks for its highlight and hover. A new category resets the
// rows, so the old tiles (and their web views) go; a highlight or hover only
// changes the rows' looks, so the miniatures stay loaded.
class ComponentTileModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        BlockIDRole = Qt::UserRole + 1,
        CategoryRole,
        DisplayNameRole,
        HtmlRole,
        HighlightedRole,
        HoveredRole,
        BorderPurpleRole,
        BorderOpacityRole,
        BorderWidthRole,
        ScaleRole,
        TooltipRole,
    };

    // How one tile is drawn: the miniature's border (purple, or the
    // surface's ink), the tile's scale and its help text.
    struct Look
    {
        bool borderPurple = false;
        double borderOpacity = 0.1;
        double borderWidth = 1.0;
        double scale = 1.0;
        QString tooltip;
        friend bool operator==(const Look &, const Look &) = default;
    };
    static Look look(const ComponentCatalog::Item &item, bool highlighted, bool hovered);

    // The block's HTML, "" when it cannot be read.
    using SnippetSource = std::function<QString(const ComponentCatalog::Item &)>;

    explicit ComponentTileModel(SnippetSource snippets, QObject *parent = nullptr);

    void setItems(const QList<ComponentCatalog::Item> &items);
    void setHighlighted(const QSet<QString> &blockIDs);
    void setHovered(const QString &blockID);

    const QList<ComponentCatalog::Item> &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    // One row's roles by name, for tests and scripts.
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void looksChanged();

    SnippetSource m_snippets;
    QList<ComponentCatalog::Item> m_items;
    QSet<QString> m_highlighted;
    QString m_hovered;
};
