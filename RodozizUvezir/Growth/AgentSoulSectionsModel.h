#pragma once

#include "Growth/AgentRemoteState.h"
#include "Growth/GrowthRecords.h"
#include "Growth/GrowthViewModel.h"

#include <QVariantList>

// One agent's toolkit and learning for the growth sections. Both fetches start
// at once; the toolkit's outcome is always stored before the learning's, and
// a new load keeps the previous outcomes shown until its own arrive.
class AgentSoulSectionsModel : public AgentGrowthViewModel
{
    Q_OBJECT
    // "loading", "hidden", "loaded" or "failed".
    Q_PROPERTY(QString toolkit READ toolkitName NOTIFY toolkitChanged)
    Q_PROPERTY(QString toolkitMessage READ toolkitMessage NOTIFY toolkitChanged)
    Q_PROPERTY(bool toolkitEmpty READ toolkitEmpty NOTIFY toolkitChanged)
    // {name, detail, maturity} per item, in the daemon's order.
    Q_PROPERTY(QVariantList toolItems READ toolItems NOTIFY toolkitChanged)
    // {name, percentText, fraction, how, usesText} per skill.
    Q_PROPERTY(QVariantList skillCards READ skillCards NOTIFY toolkitChanged)
    Q_PROPERTY(QString learning READ learningName NOTIFY learningChanged)
    Q_PROPERTY(QString learningMessage READ learningMessage NOTIFY learningChanged)
    Q_PROPERTY(bool learningEmpty READ learningEmpty NOTIFY learningChanged)
    Q_PROPERTY(QStringList targets READ targets NOTIFY learningChanged)
    // {competitor, leadText, gapText} per row.
    Q_PROPERTY(QVariantList competitionCards READ competitionCards NOTIFY learningChanged)
    // "<date>: <learned>" of the first daily row; empty without one.
    Q_PROPERTY(QString dailyLabel READ dailyLabel NOTIFY learningChanged)

public:
    explicit AgentSoulSectionsModel(QObject *parent = nullptr);

    const AgentRemoteState<AgentToolkitPayload> &toolkitState() const { return m_toolkit; }
    const AgentRemoteState<AgentLearningPayload> &learningState() const { return m_learning; }

    QString toolkitName() const { return remoteKindName(m_toolkit.kind); }
    QString toolkitMessage() const;
    bool toolkitEmpty() const;
    QVariantList toolItems() const;
    QVariantList skillCards() const;
    QString learningName() const { return remoteKindName(m_learning.kind); }
    QString learningMessage() const;
    bool learningEmpty() const;
    QStringList targets() const { return m_learning.value.aspirationalTargets; }
    QVariantList competitionCards() const;
    QString dailyLabel() const;

    // A skill's confidence as a share of its bar, and as the percentage shown.
    static double skillFraction(const AgentSkill &skill);
    static QString skillPercentText(const AgentSkill &skill);
    static QString itemDetail(const ToolkitItem &item);

signals:
    void toolkitChanged();
    void learningChanged();

private:
    void start(quint64 generation, CancelToken cancel) override;
    void storeToolkit(AgentRemoteState<AgentToolkitPayload> state);
    void storeLearning(AgentRemoteState<AgentLearningPayload> state);

    AgentRemoteState<AgentToolkitPayload> m_toolkit;
    AgentRemoteState<AgentLearningPayload> m_learning;
};
