#pragma once

#include "Growth/AgentRemoteState.h"
#include "Growth/GrowthRecords.h"
#include "Growth/GrowthViewModel.h"

// One agent's level and experience for a progress meter. Loads when the meter
// comes on screen and again for a new agent; a new load never goes back to
// loading, so the previous state stays shown until its answer.
class AgentProgressMeterModel : public AgentGrowthViewModel
{
    Q_OBJECT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(qint64 level READ level NOTIFY stateChanged)
    Q_PROPERTY(qint64 shownXP READ shownXP NOTIFY stateChanged)
    Q_PROPERTY(qint64 xpToNext READ xpToNext NOTIFY stateChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY stateChanged)
    // Written here, as 64-bit numbers do not survive the trip through a JS number.
    Q_PROPERTY(QString levelText READ levelText NOTIFY stateChanged)
    Q_PROPERTY(QString xpText READ xpText NOTIFY stateChanged)
    Q_PROPERTY(QString toNextText READ toNextText NOTIFY stateChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY stateChanged)

public:
    explicit AgentProgressMeterModel(QObject *parent = nullptr);

    bool compact() const { return m_compact; }
    void setCompact(bool compact);

    const AgentRemoteState<AgentProgress> &state() const { return m_state; }
    QString stateName() const { return remoteKindName(m_state.kind); }
    qint64 level() const { return m_state.value.level; }
    qint64 xpToNext() const { return m_state.value.xpToNext; }
    qint64 shownXP() const;
    double fraction() const;
    QString levelText() const;
    QString xpText() const;
    QString toNextText() const;
    QString accessibleLabel() const;

    // Experience within the level, and the level's total, for one answer;
    // the total saturates rather than wraps.
    static qint64 into(const AgentProgress &progress);
    static qint64 total(const AgentProgress &progress);
    static qint64 shown(const AgentProgress &progress);
    static double fractionOf(const AgentProgress &progress);

signals:
    void compactChanged();
    void stateChanged();

private:
    void start(quint64 generation, CancelToken cancel) override;
    void apply(AgentRemoteState<AgentProgress> state);

    bool m_compact = false;
    AgentRemoteState<AgentProgress> m_state;
};
