/*
 * Exposes the radar's competitor records to views as a flat list model, one row per record, with
 * one role per field. setRecords replaces the whole list with a model reset, and removeID drops
 * rows one at a time. Both emit countChanged only when the row count actually moves, and that
 * signal backs the count property. Nested threats and opportunities become lists of maps on each
 * data() call, and the two static helpers map a stance or a severity to a palette role name.
 */
#include "CompetitorListModel.h"

#include <QVariantMap>

namespace {

// Builds a fresh list in the record's order on every call, and derives each threat's
// severityTextRole here, so a threat with severity "P1" carries "warning".
QVariantList competitorThreatRows(const QList<CompetitorThreat> &threats)
{
    QVariantList rows;
    for (const CompetitorThreat &threat : threats)
        rows.append(QVariantMap{{QStringLiteral("label"), threat.label},
                                {QStringLiteral("severity"), threat.severity},
                                {QStringLiteral("why"), threat.why},
                                {QStringLiteral("severityTextRole"), CompetitorListModel::severityTextRole(threat.severity)}});
    return rows;
}

// Same shape as the threat rows, but with effort in place of severity and no derived palette role.
QVariantList competitorOpportunityRows(const QList<CompetitorOpportunity> &opportunities)
{
    QVariantList rows;
    for (const CompetitorOpportunity &opportunity : opportunities)
        rows.append(QVariantMap{{QStringLiteral("label"), opportunity.label},
                                {QStringLiteral("effort"), opportunity.effort},
                                {QStringLiteral("why"), opportunity.why}});
    return rows;
}

} // namespace

int CompetitorListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so any valid parent has no children and only the root reports the records.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant CompetitorListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row past the end, gives an empty QVariant instead of reading
    // m_records.
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const CompetitorDeepDive &d = m_records.at(index.row());
    switch (role) {
    case IDRole: return d.id;
    case NameRole: return d.name;
    case VendorRole: return d.vendor;
    case CategoryRole: return d.category;
    case ThreatLevelRole: return d.threatLevel;
    case ThreatColorRole: return d.threatColor();
    // Absent optional fields come out as an empty string, and the matching Has roles let a view
    // tell absent from empty.
    case StanceRole: return d.stance.value_or(QString());
    case HasStanceRole: return d.stance.has_value();
    case StanceColorRole: return d.stanceColor();
    case StanceTextRoleRole: return stanceTextRole(d.stance);
    case SummaryRole: return d.summary.value_or(QString());
    case HasDifferentiatorRole: return d.differentiator.has_value();
    case DifferentiatorRole: return d.differentiator.value_or(QString());
    case WhatTheyShipWellRole: return d.whatTheyShipWell;
    case WhatTheyLackRole: return d.whatTheyLack;
    case FeatureDeltasRole: return d.featureDeltas;
    case ThreatsRole: return competitorThreatRows(d.threats);
    case OpportunitiesRole: return competitorOpportunityRows(d.opportunities);
    case StanceReasonRole: return d.stanceReason.value_or(QString());
    case EvidenceLinksRole: return d.evidenceLinks;
    case SourceDateRole: return d.sourceDate.value_or(QString());
    case HasSourceDateRole: return d.sourceDate.has_value();
    default: return {};
    }
}

QHash<int, QByteArray> CompetitorListModel::roleNames() const
{
    // Delegates bind to these names, and the ID role is exposed as "competitorID".
    return {
        {IDRole, "competitorID"},
        {NameRole, "name"},
        {VendorRole, "vendor"},
        {CategoryRole, "category"},
        {ThreatLevelRole, "threatLevel"},
        {ThreatColorRole, "threatColor"},
        {StanceRole, "stance"},
        {HasStanceRole, "hasStance"},
        {StanceColorRole, "stanceColor"},
        {StanceTextRoleRole, "stanceTextRole"},
        {SummaryRole, "summary"},
        {HasDifferentiatorRole, "hasDifferentiator"},
        {DifferentiatorRole, "differentiator"},
        {WhatTheyShipWellRole, "whatTheyShipWell"},
        {WhatTheyLackRole, "whatTheyLack"},
        {FeatureDeltasRole, "featureDeltas"},
        {ThreatsRole, "threats"},
        {OpportunitiesRole, "opportunities"},
        {StanceReasonRole, "stanceReason"},
        {EvidenceLinksRole, "evidenceLinks"},
        {SourceDateRole, "sourceDate"},
        {HasSourceDateRole, "hasSourceDate"},
    };
}

void CompetitorListModel::setRecords(const QList<CompetitorDeepDive> &records)
{
    // Measured before the assignment, because afterwards the two sizes are always equal.
    const bool countChanges = records.size() != m_records.size();
    // A full reset rather than row diffs, so every view rebuilds from the new list.
    beginResetModel();
    m_records = records;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

bool CompetitorListModel::removeID(const QString &id)
{
    bool removed = false;
    // Walks from the end so removeAt never shifts a row not yet checked; matching rows at 1 and 3
    // go as 3 then 1, each announced on its own.
    for (qsizetype row = m_records.size() - 1; row >= 0; --row) {
        if (m_records.at(row).id != id)
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_records.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    // countChanged fires once however many rows went, and not at all when none matched.
    if (removed)
        emit countChanged();
    return removed;
}

QStringList CompetitorListModel::ids() const
{
    QStringList ids;
    for (const CompetitorDeepDive &record : m_records)
        ids.append(record.id);
    return ids;
}

QString CompetitorListModel::stanceTextRole(const std::optional<QString> &stance)
{
    // An absent stance compares unequal to both strings and falls through to "textSecondary", like
    // any unknown stance.
    if (stance == QLatin1String("lead"))
        return QStringLiteral("success");
    if (stance == QLatin1String("match"))
        return QStringLiteral("yellow");
    return QStringLiteral("textSecondary");
}

QString CompetitorListModel::severityTextRole(const QString &severity)
{
    // Matches are exact and case-sensitive, so "p0" gets "textSecondary".
    if (severity == QLatin1String("P0"))
        return QStringLiteral("error");
    if (severity == QLatin1String("P1"))
        return QStringLiteral("warning");
    if (severity == QLatin1String("P2"))
        return QStringLiteral("yellow");
    return QStringLiteral("textSecondary");
}
