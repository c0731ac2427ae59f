/*
 * Backs the radar page. It owns the service and a filter proxy over the service's list, and
 * derives the state the view binds to: the chip filters, the expanded card, the pending sweep, a
 * content mode and a refresh counter. Changes to the source list, the refresh flag and the
 * filtered count all lead into updateContent, which picks "loading", "empty" or "list". It also
 * serves the tints for threats, stances, severities and the own-entry marker.
 */
#include "RadarPageModel.h"

#include "Radar/CompetitorDeepDive.h"
#include "Radar/CompetitorListModel.h"
#include "Radar/CompetitorRadarService.h"

#include <QCoro/QCoroTask>

CompetitorFilterModel::CompetitorFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Any change to the proxy's rows re-emits countChanged, and the page model uses that signal to
    // recompute its content mode.
    connect(this, &QAbstractItemModel::modelReset, this, &CompetitorFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &CompetitorFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &CompetitorFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &CompetitorFilterModel::countChanged);
}

void CompetitorFilterModel::setFilters(const QString &threat, const QString &stance)
{
    m_threat = threat;
    m_stance = stance;
    // Re-runs filterAcceptsRow over every source row with the new values.
    invalidateFilter();
    emit countChanged();
}

QStringList CompetitorFilterModel::ids() const
{
    QStringList ids;
    for (int row = 0; row < rowCount(); ++row)
        ids.append(index(row, 0).data(CompetitorListModel::IDRole).toString());
    return ids;
}

bool CompetitorFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    // An empty filter lets any value through, and a row must pass both filters.
    if (!m_threat.isEmpty() && row.data(CompetitorListModel::ThreatLevelRole).toString() != m_threat)
        return false;
    if (m_stance.isEmpty())
        return true;
    // Once a stance filter is set, rows without a stance never pass.
    return row.data(CompetitorListModel::HasStanceRole).toBool()
        && row.data(CompetitorListModel::StanceRole).toString() == m_stance;
}

RadarPageModel::RadarPageModel(QObject *parent)
    : QObject(parent)
    , m_radar(new CompetitorRadarService(this))
    , m_filtered(new CompetitorFilterModel(this))
{
    m_filtered->setSourceModel(m_radar->entries());
    CompetitorListModel *entries = m_radar->entries();
    connect(entries, &QAbstractItemModel::modelReset, this, &RadarPageModel::entriesChanged);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, &RadarPageModel::entriesChanged);
    connect(m_radar, &CompetitorRadarService::isRefreshingChanged, this, &RadarPageModel::updateContent);
    // Counts finished refreshes: each refresh ends with isRefreshing going false, so the counter
    // rises once per refresh, including one that found no registry.
    connect(m_radar, &CompetitorRadarService::isRefreshingChanged, this, [this] {
        if (m_radar->isRefreshing())
            return;
        ++m_refreshGeneration;
        emit refreshGenerationChanged();
    });
    connect(m_filtered, &CompetitorFilterModel::countChanged, this, &RadarPageModel::updateContent);
    updateContent();
}

void RadarPageModel::setShowAddSheet(bool show)
{
    if (show == m_showAddSheet)
        return;
    m_showAddSheet = show;
    emit showAddSheetChanged();
}

void RadarPageModel::setFilters(const QString &threat, const QString &stance)
{
    if (threat == m_threatFilter && stance == m_stanceFilter)
        return;
    m_threatFilter = threat;
    m_stanceFilter = stance;
    m_filtered->setFilters(threat, stance);
    emit filtersChanged();
    updateContent();
}

void RadarPageModel::tapThreatChip(const QString &threat)
{
    // Tapping the active chip clears it. With "high" set, tapping "high" removes the threat filter
    // and tapping "low" sets "low"; the stance filter is kept either way.
    setFilters(threat == m_threatFilter ? QString() : threat, m_stanceFilter);
}

void RadarPageModel::tapStanceChip(const QString &stance)
{
    setFilters(m_threatFilter, stance == m_stanceFilter ? QString() : stance);
}

void RadarPageModel::setExpandedID(const QString &id)
{
    if (id == m_expandedID)
        return;
    m_expandedID = id;
    emit expandedIDChanged();
}

void RadarPageModel::toggleExpanded(const QString &id)
{
    setExpandedID(id == m_expandedID ? QString() : id);
}

bool RadarPageModel::isOwn(const QString &id) const
{
    // Any id not in the system registry counts as the user's own, even one that is not on the
    // list, and the registry is read from disk on each call.
    return !m_radar->systemRegistryIDs().contains(id);
}

void RadarPageModel::setPendingSweepID(const QString &id)
{
    if (id == m_pendingSweepID)
        return;
    m_pendingSweepID = id;
    emit pendingSweepIDChanged();
}

void RadarPageModel::sweepNow(const QString &id)
{
    // Marked before the sweep starts, so the page can show it at once.
    setPendingSweepID(id);
    // Whichever sweep returns first clears the mark, as the page promises.
    QCoro::connect(m_radar->sweepNow(id), this, [this] { setPendingSweepID(QString()); });
}

void RadarPageModel::remove(const QString &id)
{
    // The result is not used; on success the row's removal reaches entriesChanged through
    // rowsRemoved.
    m_radar->removeUserCompetitor(id);
}

void RadarPageModel::refresh()
{
    m_radar->refresh();
}

void RadarPageModel::entriesChanged()
{
    // An open card whose competitor is gone leaves nothing open.
    if (!m_expandedID.isEmpty() && !m_radar->entries()->ids().contains(m_expandedID))
        setExpandedID(QString());
    updateContent();
}

void RadarPageModel::updateContent()
{
    QString content;
    // "loading" shows only while a refresh runs and the source list has no rows. With rows already
    // present, a refresh keeps showing the list or the empty state.
    if (m_radar->isRefreshing() && m_radar->entries()->rowCount() == 0)
        content = QStringLiteral("loading");
    else if (m_filtered->rowCount() == 0)
        content = QStringLiteral("empty");
    else
        content = QStringLiteral("list");
    if (content == m_content)
        return;
    m_content = content;
    emit contentChanged();
}

QColor RadarPageModel::threatTint(const QString &threatLevel) const
{
    return CompetitorDeepDive::threatColorOf(threatLevel);
}

QColor RadarPageModel::stanceTint(const QString &stance) const
{
    return CompetitorDeepDive::stanceColorOf(stance);
}

QColor RadarPageModel::severityTint(const QString &severity) const
{
    // P0, P1 and P2 each get their own tint and every other severity shares a fallback, using the
    // same exact matches as severityTextRole.
    if (severity == QLatin1String("P0"))
        return QColor::fromRgbF(0.93f, 0.2f, 0.2f);
    if (severity == QLatin1String("P1"))
        return QColor::fromRgbF(0.98f, 0.55f, 0.1f);
    if (severity == QLatin1String("P2"))
        return QColor::fromRgbF(0.85f, 0.69f, 0.21f);
    return QColor::fromRgbF(0.45f, 0.55f, 0.65f);
}

QColor RadarPageModel::ownMarkerTint() const
{
    return QColor::fromRgbF(0.59f, 0.39f, 0.93f);
}
