#pragma once

#include "Growth/GapFilterModel.h"
#include "Growth/GapTrackerService.h"

#include <QObject>
#include <QVariantList>

// The gap tracker page's state: its own service (made with the page, so each
// new page scans again), the severity and juror filters, the search, and what
// the page shows from them. Filters and search live only as long as the page.
class GapTrackerPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GapTrackerService *service READ service CONSTANT)
    // The gaps in view, in the service's order.
    Q_PROPERTY(QAbstractItemModel *filteredGaps READ filteredGaps CONSTANT)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY contentChanged)
    // Empty when absent.
    Q_PROPERTY(QString severityFilter READ severityFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString jurorFilter READ jurorFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filtersChanged)
    // {label, value, count, selected, colour}; "All" first, whose colour is
    // left invalid for the view's accent.
    Q_PROPERTY(QVariantList severityChips READ severityChips NOTIFY chipsChanged)
    // {label, value, selected}; "All jurors" first.
    Q_PROPERTY(QVariantList jurorChips READ jurorChips NOTIFY filtersChanged)
    // "loading", "list" or "empty".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentChanged)
    Q_PROPERTY(bool showsClearFilters READ showsClearFilters NOTIFY filtersChanged)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY refreshEnabledChanged)

public:
    explicit GapTrackerPageModel(QObject *parent = nullptr);

    GapTrackerService *service() { return &m_service; }
    QAbstractItemModel *filteredGaps() { return &m_filtered; }
    int filteredCount() const { return m_filtered.rowCount(); }
    QString severityFilter() const { return m_severityFilter; }
    QString jurorFilter() const { return m_jurorFilter; }
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QVariantList severityChips() const;
    QVariantList jurorChips() const;
    QString content() const;
    QString emptyMessage() const;
    bool showsClearFilters() const;
    bool refreshEnabled() const { return !m_service.isRefreshing(); }

    // A chip's value (empty for "All" and "All jurors"): chosen, or cleared
    // when it is already the filter.
    Q_INVOKABLE void chooseSeverity(const QString &value);
    Q_INVOKABLE void chooseJuror(const QString &value);
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void refresh();
    // Resolves the gap shown in this row of `filteredGaps`.
    Q_INVOKABLE void resolve(int filteredRow);

signals:
    void filtersChanged();
    void chipsChanged();
    void contentChanged();
    void refreshEnabledChanged();

private:
    void applyFilters();

    GapTrackerService m_service;
    GapFilterModel m_filtered;
    QString m_severityFilter;
    QString m_jurorFilter;
    QString m_search;
};
