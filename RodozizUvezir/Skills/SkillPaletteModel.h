#pragma once

#include "Skills/SkillRegistry.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the skill palette beside the workflow chain shows: the agents with
// skills (the active agent first), each card's title, role line, accent,
// open and active flags and chip rows. Its one state is the set of open
// cards, which lives as long as the view that creates it. Reads the registry
// only; main thread only.
class SkillPaletteModel : public QObject
{
    Q_OBJECT
    // The process-wide registry unless set.
    Q_PROPERTY(SkillRegistry *registry READ registry WRITE setRegistry NOTIFY registryChanged)
    // An agent id; empty for none. Compared exactly.
    Q_PROPERTY(QString activeAgent READ activeAgent WRITE setActiveAgent NOTIFY activeAgentChanged)
    Q_PROPERTY(QStringList expanded READ expandedList NOTIFY expandedChanged)
    // One map per card in display order: id, title, roleLine, addTooltip,
    // accent, open, active, and chipRows (lists of maps with title and tooltip).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    // The number of agents the registry lists.
    Q_PROPERTY(int count READ count NOTIFY cardsChanged)
    Q_PROPERTY(QColor backdrop READ backdrop CONSTANT)

public:
    using Skill = SkillRegistry::Skill;
    using ChipRow = QList<Skill>;

    static constexpr qsizetype rowLimit = 31;
    static constexpr qsizetype chipPadding = 4;

    explicit SkillPaletteModel(QObject *parent = nullptr);

    SkillRegistry *registry() const;
    void setRegistry(SkillRegistry *registry);
    QString activeAgent() const { return m_activeAgent; }
    void setActiveAgent(const QString &agentID);
    const QSet<QString> &expanded() const { return m_expanded; }
    QStringList expandedList() const;
    QVariantList cards() const;
    int count() const { return int(registry()->agentOrder().size()); }
    static QColor backdrop();

    QStringList displayOrder() const;
    static QStringList displayOrder(const QStringList &agentOrder, const SkillRegistry::SkillMap &skillsByAgent,
                                    const QString &activeAgent);
    // "<title> · <n> skill(s)".
    static QString roleLine(const QString &title, qsizetype skillCount);
    // Greedy rows by user-perceived characters of the titles, each plus 4.
    static QList<ChipRow> chipRows(const QList<Skill> &skills);
    static qsizetype chipCost(const QString &title);
    static QString chipTooltip(const Skill &skill);

    // Each time the sidebar is shown: with no card open, opens the first of
    // the display order.
    Q_INVOKABLE void appear();
    // Opens or closes one card; adds nothing.
    Q_INVOKABLE void toggle(const QString &agentID);

signals:
    void registryChanged();
    void activeAgentChanged();
    void expandedChanged();
    void cardsChanged();

private:
    QVariantMap card(const QString &agentID) const;

    QPointer<SkillRegistry> m_registry;
    QString m_activeAgent;
    QSet<QString> m_expanded;
};
