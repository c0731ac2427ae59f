/*
 * Filters the gap list through a proxy using three stored criteria: setFilters stores them and
 * invalidates the filter, and filterAcceptsRow tests each source row with the static matches,
 * which works without a model too. gapAt maps a proxy row back to its source gap.
 */
#include "Growth/GapFilterModel.h"

GapFilterModel::GapFilterModel(GapListModel *gaps, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_gaps(gaps)
{
    setSourceModel(gaps);
}

void GapFilterModel::setFilters(const QString &severity, const QString &juror, const QString &search)
{
    if (severity == m_severity && juror == m_juror && search == m_search)
        return;
    m_severity = severity;
    m_juror = juror;
    m_search = search;
    invalidateFilter();
}

bool GapFilterModel::matches(const Gap &gap, const QString &severity, const QString &juror, const QString &search)
{
    if (!severity.isEmpty() && gap.severity != severity)
        return false;
    if (!juror.isEmpty() && gap.juror != juror)
        return false;
    if (search.isEmpty())
        return true;
    // Lower-casing both sides makes the search ignore letter case, while severity and juror still
    // compare exactly.
    const QString query = search.toLower();
    return gap.finding.toLower().contains(query) || gap.file.value_or(QString()).toLower().contains(query)
        || gap.rule.value_or(QString()).toLower().contains(query);
}

const Gap &GapFilterModel::gapAt(int row) const
{
    return m_gaps->at(mapToSource(index(row, 0)).row());
}

bool GapFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return matches(m_gaps->at(sourceRow), m_severity, m_juror, m_search);
}
