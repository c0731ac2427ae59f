#pragma once

#include "Growth/Gap.h"

#include <QAbstractListModel>
#include <QList>

// Gaps in display order, one row each, with the texts a gap row shows worked
// out here so the view only binds them.
class GapListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        GapIdRole = Qt::UserRole + 1,
        ContentHashRole,
        SeverityRole,
        SeverityColorRole,
        // The palette's text role of the severity's hue.
        SeverityTextRoleRole,
        JurorRole,
        JurorEmojiRole,
        // The juror with each word capitalised: "chatgpt" reads "Chatgpt".
        JurorTitleRole,
        // "· <rule>", empty without a rule.
        RuleTextRole,
        // "×<n>" from two occurrences on, else empty.
        CountTextRole,
        FindingRole,
        // The file, empty without one.
        FileTextRole,
        // ":<line>" when both a file and a line are known, else empty.
        LineTextRole,
        // "→ <fix>", empty without a fix or with an empty one.
        FixTextRole,
    };
    Q_ENUM(Role)

    explicit GapListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_gaps.size()); }
    const QList<Gap> &gaps() const { return m_gaps; }
    const Gap &at(int row) const { return m_gaps.at(row); }

    void setGaps(QList<Gap> gaps);
    // Removes every row of this content hash; the others keep their order.
    void removeHash(const QString &contentHash);

    // The palette role a severity is written in: its hue's text role.
    static QString severityTextRole(const QString &severity);

signals:
    void countChanged();

private:
    QList<Gap> m_gaps;
};
