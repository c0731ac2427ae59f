/*
 * Exposes a list of DesignVariant values to views with one role per field; rows are only ever
 * added at the end or all removed together.
 */
#include "VariantListModel.h"

VariantListModel::VariantListModel(QObject *parent) : QAbstractListModel(parent) {}

int VariantListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant VariantListModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows out of range and child indexes, returning an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DesignVariant &variant = m_variants.at(index.row());
    switch (role) {
    case IdRole:
        return variant.idText();
    // Views asking for the display text get the markup.
    case Qt::DisplayRole:
    case HtmlRole:
        return variant.html;
    case ModelLabelRole:
        return variant.modelLabel;
    case StyleHintRole:
        return variant.styleHint;
    case CreatedAtRole:
        return variant.createdAt;
    default:
        return {};
    }
}

QHash<int, QByteArray> VariantListModel::roleNames() const
{
    return {{IdRole, "variantId"},
            {HtmlRole, "html"},
            {ModelLabelRole, "modelLabel"},
            {StyleHintRole, "styleHint"},
            {CreatedAtRole, "createdAt"}};
}

void VariantListModel::append(const DesignVariant &variant)
{
    const int row = count();
    // Inserting the single new last row leaves existing delegates in place.
    beginInsertRows({}, row, row);
    m_variants.append(variant);
    endInsertRows();
    emit countChanged();
}

void VariantListModel::clear()
{
    // Clearing an empty list emits nothing, so views never reset for no change.
    if (m_variants.isEmpty())
        return;
    beginResetModel();
    m_variants.clear();
    endResetModel();
    emit countChanged();
}
