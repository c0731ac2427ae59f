#pragma once

#include "DesignVariant.h"

#include <QAbstractListModel>
#include <QList>

// The variants as the row sees them, in finishing order. A new variant is
// one inserted row, so the tiles already shown (and their loaded pages) stay.
class VariantListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, HtmlRole, ModelLabelRole, StyleHintRole, CreatedAtRole };
    Q_ENUM(Role)

    explicit VariantListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_variants.size()); }
    const QList<DesignVariant> &variants() const { return m_variants; }
    void append(const DesignVariant &variant);
    void clear();

signals:
    void countChanged();

private:
    QList<DesignVariant> m_variants;
};
