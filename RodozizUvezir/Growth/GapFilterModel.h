#pragma once

#include "Growth/GapListModel.h"

#include <QSortFilterProxyModel>

// The gaps a page shows: those of the chosen severity and juror whose finding,
// file or rule holds the search text, ignoring letter case, in the service's
// order. An empty filter lets every gap through; a search of blanks is a search.
class GapFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit GapFilterModel(GapListModel *gaps, QObject *parent = nullptr);

    void setFilters(const QString &severity, const QString &juror, const QString &search);
    static bool matches(const Gap &gap, const QString &severity, const QString &juror, const QString &search);
    const Gap &gapAt(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    GapListModel *m_gaps;
    QString m_severity;
    QString m_juror;
    QString m_search;
};
