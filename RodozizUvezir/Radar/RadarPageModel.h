#pragma once

#include <QColor>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QString>

#include "Radar/CompetitorRadarService.h"

// The cards the chips let through, in the service's order.
class CompetitorFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit CompetitorFilterModel(QObject *parent = nullptr);

    // Empty for no filter.
    void setFilters(const QString &threat, const QString &stance);
    int count() const { return rowCount(); }
    QStringList ids() const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_threat;
    QString m_stance;
};

// The market radar page's state over its own radar service: the chips, the
// one open card, the sweep being waited for and which content to show.
class RadarPageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CompetitorRadarService *radar READ radar CONSTANT)
    Q_PROPERTY(CompetitorFilterModel *filtered READ filtered CONSTANT)
    // Empty for none.
    Q_PROPERTY(QString expandedID READ expandedID NOTIFY expandedIDChanged)
    Q_PROPERTY(QString threatFilter READ threatFilter NOTIFY filtersChanged)
    Q_PROPERTY(QString stanceFilter READ stanceFilter NOTIFY filtersChanged)
    Q_PROPERTY(bool showAddSheet READ showAddSheet WRITE setShowAddSheet NOTIFY showAddSheetChanged)
    Q_PROPERTY(QString pendingSweepID READ pendingSweepID NOTIFY pendingSweepIDChanged)
    // "loading", "empty" or "list".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    // Grows with every refresh, so cards ask again which entries are the user's.
    Q_PROPERTY(int refreshGeneration READ refreshGeneration NOTIFY refreshGenerationChanged)

public:
    explicit RadarPageModel(QObject *parent = nullptr);

    CompetitorRadarService *radar() const { return m_radar; }
    CompetitorFilterModel *filtered() const { return m_filtered; }
    QString expandedID() const { return m_expandedID; }
    QString threatFilter() const { return m_threatFilter; }
    QString stanceFilter() const { return m_stanceFilter; }
    bool showAddSheet() const { return m_showAddSheet; }
    void setShowAddSheet(bool show);
    QString pendingSweepID() const { return m_pendingSweepID; }
    QString content() const { return m_content; }
    int refreshGeneration() const { return m_refreshGeneration; }

    // "" is the "All" chip, which clears the threat filter only; the others toggle.
    Q_INVOKABLE void tapThreatChip(const QString &threat);
    Q_INVOKABLE void tapStanceChip(const QString &stance);
    Q_INVOKABLE void toggleExpanded(const QString &id);
    // A card of the user's own: its id is not in the system registry, read now.
    Q_INVOKABLE bool isOwn(const QString &id) const;
    Q_INVOKABLE void sweepNow(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void refresh();

    // The page's own hues, for fills, strokes and marks only.
    Q_INVOKABLE QColor threatTint(const QString &threatLevel) const;
    Q_INVOKABLE QColor stanceTint(const QString &stance) const;
    Q_INVOKABLE QColor severityTint(const QString &severity) const;
    Q_INVOKABLE QColor ownMarkerTint() const;

signals:
    void expandedIDChanged();
    void filtersChanged();
    void showAddSheetChanged();
    void pendingSweepIDChanged();
    void contentChanged();
    void refreshGenerationChanged();

private:
    void setFilters(const QString &threat, const QString &stance);
    void setExpandedID(const QString &id);
    void setPendingSweepID(const QString &id);
    void entriesChanged();
    void updateContent();

    CompetitorRadarService *m_radar;
    CompetitorFilterModel *m_filtered;
    QString m_expandedID;
    QString m_threatFilter;
    QString m_stanceFilter;
    bool m_showAddSheet = false;
    QString m_pendingSweepID;
    QString m_content;
    int m_refreshGeneration = 0;
};
