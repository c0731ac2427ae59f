/*
 * Turns the status service's recentlyDiscovered entries into list rows. setStatus connects
 * statusChanged to reload. reload swaps the whole row list under a model reset, but only when it
 * differs. data works out each row's texts from its AdapterEntry through the static helpers.
 * reveal hands a row's adapter path to the revealer, a DesktopFileRevealer unless replaced.
 */
#include "AdapterListModel.h"

#include "Platform/FileRevealer.h"

#include <QLocale>

AdapterListModel::AdapterListModel(QObject *parent)
    : QAbstractListModel(parent), m_revealer(std::make_shared<DesktopFileRevealer>())
{
}

AdapterListModel::~AdapterListModel() = default;

void AdapterListModel::setStatus(DesignerAdapterStatusService *status)
{
    // Setting the same service again neither reloads nor emits.
    if (status == m_status)
        return;
    // Drops every connection from the old service to this model, so its later changes no longer
    // reload rows.
    if (m_status)
        m_status->disconnect(this);
    m_status = status;
    if (m_status)
        connect(m_status, &DesignerAdapterStatusService::statusChanged, this, &AdapterListModel::reload);
    // Also runs for a null service, which empties the list.
    reload();
    emit statusChanged();
}

void AdapterListModel::setRevealer(std::shared_ptr<FileRevealer> revealer)
{
    m_revealer = std::move(revealer);
}

void AdapterListModel::reload()
{
    const QList<AdapterEntry> entries = m_status ? m_status->recentlyDiscovered() : QList<AdapterEntry>();
    // An equal list skips the reset, so views keep their scroll and selection.
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int AdapterListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AdapterListModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and indexes with a parent get an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AdapterEntry &entry = m_entries.at(index.row());
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case Qt::DisplayRole:
    case ModelNameRole:
        return entry.modelName;
    case DateTextRole:
        return dateText(entry);
    case PairsTextRole:
        return pairsText(entry);
    case LaneTextRole:
        return laneText(entry.lane);
    case LocalLaneRole:
        // True only for the mac lane; every other lane reads as not local.
        return entry.lane == AdapterEntry::Lane::mac;
    case AdapterPathRole:
        return entry.adapterPath;
    default:
        return {};
    }
}

QHash<int, QByteArray> AdapterListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},     {ModelNameRole, "modelName"}, {DateTextRole, "dateText"},
            {PairsTextRole, "pairsText"}, {LaneTextRole, "laneText"},   {LocalLaneRole, "localLane"},
            {AdapterPathRole, "adapterPath"}};
}

void AdapterListModel::reveal(int row) const
{
    // Out-of-range rows, or a missing revealer, do nothing.
    if (row < 0 || row >= m_entries.size() || !m_revealer)
        return;
    m_revealer->reveal(m_entries.at(row).adapterPath);
}

QString AdapterListModel::dateText(const AdapterEntry &entry)
{
    if (entry.trainingDate)
        return QLocale().toString(entry.trainingDate->toLocalTime(), QStringLiteral("MMM d, HH:mm"));
    return entry.trainingDateRaw.value_or(QStringLiteral("—"));
}

QString AdapterListModel::pairsText(const AdapterEntry &entry)
{
    // An absent count shows "? pairs"; a count of 0 shows "0 pairs".
    return entry.sampleCount ? QString::number(*entry.sampleCount) + QStringLiteral(" pairs") : QStringLiteral("? pairs");
}

QString AdapterListModel::laneText(AdapterEntry::Lane lane)
{
    return lane == AdapterEntry::Lane::mac ? QStringLiteral("Local") : QStringLiteral("Cloud");
}
