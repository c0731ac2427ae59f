#pragma once

#include "Radar/CompetitorDeepDive.h"

#include <QAbstractListModel>
#include <QList>

// The radar's records as a list for the views, in the service's order. Each
// row also says which palette role writes its stance in text.
class CompetitorListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IDRole = Qt::UserRole + 1,
        NameRole,
        VendorRole,
        CategoryRole,
        ThreatLevelRole,
        ThreatColorRole,
        StanceRole,        // "" without a stance
        HasStanceRole,
        StanceColorRole,
        StanceTextRoleRole, // the palette role name for text in the stance's hue
        SummaryRole,       // "" without a summary
        HasDifferentiatorRole,
        DifferentiatorRole,
        WhatTheyShipWellRole,
        WhatTheyLackRole,
        FeatureDeltasRole,
        ThreatsRole,       // [{label, severity, why, severityTextRole}]
        OpportunitiesRole, // [{label, effort, why}]
        StanceReasonRole,  // "" without a reason
        EvidenceLinksRole,
        SourceDateRole,    // "" for a stub
        HasSourceDateRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CompetitorDeepDive> &records() const { return m_records; }
    void setRecords(const QList<CompetitorDeepDive> &records);
    // Drops every row with this id; true when one went.
    bool removeID(const QString &id);
    QStringList ids() const;

    // Palette role names for text in a stance's or a severity's hue.
    static QString stanceTextRole(const std::optional<QString> &stance);
    static QString severityTextRole(const QString &severity);

signals:
    void countChanged();

private:
    QList<CompetitorDeepDive> m_records;
};
