/*
 * Exposes gaps to QML as a flat list whose roles carry ready-made display strings. setGaps
 * replaces the whole list with a model reset, while removeHash removes matching rows one at a time
 * with per-row removal signals. Both emit countChanged only when the size actually changed.
 */
#include "Growth/GapListModel.h"

#include "Platform/TextCase.h"

#include <array>

GapListModel::GapListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int GapListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant GapListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty variant instead of an out-of-range read.
    if (!index.isValid() || index.row() >= m_gaps.size())
        return {};
    const Gap &gap = m_gaps.at(index.row());
    switch (role) {
    case GapIdRole:
        return gap.id.toString(QUuid::WithoutBraces);
    case ContentHashRole:
        return gap.contentHash;
    case SeverityRole:
        return gap.severity;
    case SeverityColorRole:
        return gap.severityColor();
    case SeverityTextRoleRole:
        return severityTextRole(gap.severity);
    case JurorRole:
        return gap.juror;
    case JurorEmojiRole:
        return gap.jurorEmoji();
    case JurorTitleRole:
        return TextCase::capitalisedWords(gap.juror);
    case RuleTextRole:
        return gap.rule ? QStringLiteral("\u00B7 ") + *gap.rule : QString();
    case CountTextRole:
        // One occurrence shows nothing; three shows "×3".
        return gap.occurrenceCount >= 2 ? QStringLiteral("\u00D7") + QString::number(gap.occurrenceCount) : QString();
    case FindingRole:
        return gap.finding;
    case FileTextRole:
        return gap.file.value_or(QString());
    case LineTextRole:
        return gap.file && gap.line ? QStringLiteral(":") + QString::number(*gap.line) : QString();
    case FixTextRole:
        return gap.suggestedFix && !gap.suggestedFix->isEmpty() ? QStringLiteral("\u2192 ") + *gap.suggestedFix
                                                                : QString();
    }
    return {};
}

QHash<int, QByteArray> GapListModel::roleNames() const
{
    return {{GapIdRole, "gapID"},           {ContentHashRole, "contentHash"},
            {SeverityRole, "severity"},     {SeverityColorRole, "severityColor"},
            {SeverityTextRoleRole, "severityTextRole"},
            {JurorRole, "juror"},           {JurorEmojiRole, "jurorEmoji"},
            {JurorTitleRole, "jurorTitle"}, {RuleTextRole, "ruleText"},
            {CountTextRole, "countText"},   {FindingRole, "finding"},
            {FileTextRole, "fileText"},     {LineTextRole, "lineText"},
            {FixTextRole, "fixText"}};
}

void GapListModel::setGaps(QList<Gap> gaps)
{
    // The count is taken before the reset so countChanged fires only on a size change; replacing
    // five gaps with five others resets views but emits nothing.
    const int before = count();
    beginResetModel();
    m_gaps = std::move(gaps);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void GapListModel::removeHash(const QString &contentHash)
{
    const int before = count();
    // Walking from the end keeps the lower indices valid after each removeAt, so every row sharing
    // the hash is removed.
    for (int row = count() - 1; row >= 0; --row) {
        if (m_gaps.at(row).contentHash != contentHash)
            continue;
        beginRemoveRows({}, row, row);
        m_gaps.removeAt(row);
        endRemoveRows();
    }
    if (count() != before)
        emit countChanged();
}

QString GapListModel::severityTextRole(const QString &severity)
{
    static const std::array<QString, 5> roleOfRank = {QStringLiteral("error"), QStringLiteral("warning"),
                                                      QStringLiteral("yellow"), QStringLiteral("textSecondary"),
                                                      QStringLiteral("textTertiary")};
    // rankOf returns at most 4, so the index stays inside the five entries; an unknown severity
    // takes the last one.
    return roleOfRank.at(std::size_t(Gap::rankOf(severity)));
}
