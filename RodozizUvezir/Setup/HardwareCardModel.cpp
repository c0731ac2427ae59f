/*
 * Turns the hardware profiler's host budgets and the profile store's tensor-split flag into the
 * texts and switch state the hardware card binds to. The pure builders in HardwareCardText take an
 * optional budget and return strings or rows, so a missing profiler or an unlisted host reads as
 * probing. The model's getters look up each host's budget and hand it to them. Setting either
 * source wires its change signals to shownChanged and then emits sourcesChanged and shownChanged,
 * so every binding rereads. Only setTensorSplit and reprobe act on the sources, and both do
 * nothing while their source is unset.
 */
#include "HardwareCardModel.h"

#include "CardSources.h"

#include "Adapters/RelativeTimePhrase.h"
#include "Core/ProfileStore.h"

#include <unistd.h>

namespace HardwareCardText {

QStringList machineLines(const std::optional<HostBudget> &budget, long processorCount)
{
    if (!budget)
        return {QStringLiteral("Probing…")};
    return {QStringLiteral("%1 GB total · %2 GB available")
                .arg(budget->totalGB, 0, 'f', 1)
                .arg(budget->availableGB, 0, 'f', 1),
            QStringLiteral("%1 CPU cores · %2")
                .arg(processorCount)
                .arg(budget->isUnified ? QStringLiteral("unified memory") : QStringLiteral("discrete RAM"))};
}

// Unlike the machine lines, usable memory is rounded to whole gigabytes, so 47.6 reads "48 GB
// usable". An unreachable host keeps its name, gets a grey dot and reads as offline.
HostRow clusterRow(const std::optional<HostBudget> &budget)
{
    if (!budget)
        return {false, QStringLiteral("probing…")};
    if (!budget->reachable)
        return {false, budget->displayName + QStringLiteral(" · offline")};
    return {true, QStringLiteral("%1 · %2 GB usable").arg(budget->displayName).arg(budget->availableGB, 0, 'f', 0)};
}

// The phrase is measured against the passed now, so the caller decides which clock counts.
QString probeLine(const std::optional<QDateTime> &lastProbe, const QDateTime &now)
{
    if (!lastProbe)
        return QStringLiteral("Not probed yet");
    return QStringLiteral("Last probed ") + RelativeTimePhrase::text(*lastProbe, now);
}

// Built once on first call; LLMHost::mac is not among them because machineLines shows it.
const QList<LLMHost> &clusterHosts()
{
    static const QList<LLMHost> hosts{LLMHost::ollamaDera2, LLMHost::ollamaLocal, LLMHost::ollamaPeer3};
    return hosts;
}

} // namespace HardwareCardText

HardwareCardModel::HardwareCardModel(QObject *parent) : QObject(parent) {}

void HardwareCardModel::setProfiler(QObject *profiler)
{
    // The lambda connects the new profiler's budget and probe-time signals to shownChanged;
    // repoint reports whether the held pointer changed.
    const bool changed = CardSources::repoint(m_profiler, profiler, this, [this](HardwareProfiler *hardware) {
        connect(hardware, &HardwareProfiler::budgetsChanged, this, &HardwareCardModel::shownChanged);
        connect(hardware, &HardwareProfiler::lastProbeChanged, this, &HardwareCardModel::shownChanged);
    });
    // Setting the same object again fires no signal.
    if (!changed)
        return;
    emit sourcesChanged();
    emit shownChanged();
}

QObject *HardwareCardModel::profileStore() const
{
    return m_profileStore;
}

void HardwareCardModel::setProfileStore(QObject *store)
{
    const bool changed = CardSources::repoint(m_profileStore, store, this, [this](ProfileStore *profiles) {
        connect(profiles, &ProfileStore::profileChanged, this, &HardwareCardModel::shownChanged);
    });
    if (!changed)
        return;
    emit sourcesChanged();
    emit shownChanged();
}

// The budgets are held in a local so the iterator from constFind stays valid while it is compared
// and dereferenced.
std::optional<HostBudget> HardwareCardModel::budgetOf(LLMHost host) const
{
    if (!m_profiler)
        return std::nullopt;
    const HardwareProfiler::Budgets budgets = m_profiler->budgets();
    const auto found = budgets.constFind(host);
    return found == budgets.cend() ? std::nullopt : std::optional<HostBudget>(*found);
}

QStringList HardwareCardModel::machineLines() const
{
    // The processor count is read from the system on every read of the property, counting
    // processors online at that moment.
    return HardwareCardText::machineLines(budgetOf(LLMHost::mac), ::sysconf(_SC_NPROCESSORS_ONLN));
}

QVariantList HardwareCardModel::clusterRows() const
{
    QVariantList rows;
    // Rows follow clusterHosts' order; each map carries the "online" and "text" keys the card
    // reads.
    for (const LLMHost host : HardwareCardText::clusterHosts()) {
        const HardwareCardText::HostRow row = HardwareCardText::clusterRow(budgetOf(host));
        rows.append(QVariantMap{{QStringLiteral("online"), row.online}, {QStringLiteral("text"), row.text}});
    }
    return rows;
}

QString HardwareCardModel::probeLine() const
{
    // clock() returns a callable, which is invoked here to get the current time.
    return HardwareCardText::probeLine(m_profiler ? m_profiler->lastProbe() : std::nullopt,
                                       CardSources::clock()());
}

bool HardwareCardModel::tensorSplit() const
{
    // False unless both a store and a loaded profile exist.
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->tensorSplitEnabled;
}

void HardwareCardModel::setTensorSplit(bool on)
{
    // Only the store is written; the card's value follows when the store emits profileChanged,
    // which setProfileStore connected to shownChanged.
    if (m_profileStore)
        m_profileStore->setTensorSplitEnabled(on);
}

void HardwareCardModel::reprobe()
{
    if (m_profiler)
        m_profiler->reprobe();
}
