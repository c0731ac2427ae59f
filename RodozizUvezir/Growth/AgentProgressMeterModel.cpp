/*
 * Backs one agent's progress meter. start fetches the agent's progress, and the answer is applied
 * only while this model still exists and its generation is current, so a late answer for an
 * earlier agent is dropped. The static helpers derive the shown numbers from the stored record,
 * clamping and saturating so that no answer can overflow the bar or push it past its ends.
 */
#include "AgentProgressMeterModel.h"

#include "Growth/AgentGrowthAPI.h"

#include <QPointer>

#include <algorithm>
#include <limits>

AgentProgressMeterModel::AgentProgressMeterModel(QObject *parent)
    : AgentGrowthViewModel(parent)
{
}

void AgentProgressMeterModel::setCompact(bool compact)
{
    // An unchanged value emits nothing.
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit compactChanged();
}

void AgentProgressMeterModel::start(quint64 generation, CancelToken cancel)
{
    // The QPointer lets the callback notice that the model was destroyed while the fetch was in
    // flight.
    QPointer<AgentProgressMeterModel> self(this);
    AgentGrowthAPI::getThen<AgentProgress>(AgentGrowthAPI::agentPath(agentID(), QStringLiteral("progress")),
                                           std::move(cancel), [self, generation](auto state) {
                                               if (self && self->m_load.isCurrent(generation))
                                                   self->apply(std::move(state));
                                           });
}

void AgentProgressMeterModel::apply(AgentRemoteState<AgentProgress> state)
{
    m_state = std::move(state);
    emit stateChanged();
}

qint64 AgentProgressMeterModel::into(const AgentProgress &progress)
{
    // Uses xpIntoLevel when the daemon sent it, else the whole xp.
    return progress.xpIntoLevel.value_or(progress.xp);
}

qint64 AgentProgressMeterModel::total(const AgentProgress &progress)
{
    const qint64 within = into(progress);
    qint64 sum = 0;
    // For example, into 50 and xpToNext 150 give 200.
    if (!__builtin_add_overflow(within, progress.xpToNext, &sum))
        return sum;
    // Overflow only happens when both addends have the same sign, so the sign of within tells
    // which end to stop at.
    return within > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 AgentProgressMeterModel::shown(const AgentProgress &progress)
{
    // Negative experience is shown as 0.
    return std::max<qint64>(into(progress), 0);
}

double AgentProgressMeterModel::fractionOf(const AgentProgress &progress)
{
    // The divisor is at least 1, so a zero or negative total cannot divide by zero. For example,
    // 50 of 200 gives 0.25, and into 300 with xpToNext -100 gives 300/200, clamped to 1.
    const double divisor = double(std::max<qint64>(total(progress), 1));
    return std::clamp(double(shown(progress)) / divisor, 0.0, 1.0);
}

qint64 AgentProgressMeterModel::shownXP() const
{
    return shown(m_state.value);
}

double AgentProgressMeterModel::fraction() const
{
    // The bar is empty unless the state is Loaded.
    return m_state.isLoaded() ? fractionOf(m_state.value) : 0.0;
}

QString AgentProgressMeterModel::levelText() const
{
    return QStringLiteral("LV %1").arg(m_state.value.level);
}

QString AgentProgressMeterModel::xpText() const
{
    return QStringLiteral("%1 XP").arg(shownXP());
}

QString AgentProgressMeterModel::toNextText() const
{
    return QStringLiteral("%1 to next").arg(m_state.value.xpToNext);
}

QString AgentProgressMeterModel::accessibleLabel() const
{
    return QStringLiteral("Level %1, %2 experience points").arg(m_state.value.level).arg(shownXP());
}
