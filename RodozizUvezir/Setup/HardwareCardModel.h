#pragma once

#include "Fleet/HardwareProfiler.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <optional>

class ProfileStore;

// The hardware card's texts, from the profiler's budgets alone.
namespace HardwareCardText {

// This machine's lines below its name: the memory figures and the
// processors, or "Probing…" before it has a budget.
QStringList machineLines(const std::optional<HostBudget> &budget, long processorCount);

struct HostRow
{
    bool online = false; // a green dot; grey otherwise
    QString text;
    friend bool operator==(const HostRow &, const HostRow &) = default;
};
HostRow clusterRow(const std::optional<HostBudget> &budget);

QString probeLine(const std::optional<QDateTime> &lastProbe, const QDateTime &now);

// The cluster rows' hosts, in their order on the card.
const QList<LLMHost> &clusterHosts();

} // namespace HardwareCardText

// The hardware and memory card's view of the profiler and the profile: it
// starts probes and stores the tensor-split switch, and changes nothing else.
// Relative times and the processor count are read each time the card draws.
class HardwareCardModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *profiler READ profiler WRITE setProfiler NOTIFY sourcesChanged)
    Q_PROPERTY(QObject *profileStore READ profileStore WRITE setProfileStore NOTIFY sourcesChanged)
    Q_PROPERTY(bool available READ available NOTIFY sourcesChanged)
    Q_PROPERTY(QStringList machineLines READ machineLines NOTIFY shownChanged)
    // One map per cluster host: "online", "text".
    Q_PROPERTY(QVariantList clusterRows READ clusterRows NOTIFY shownChanged)
    Q_PROPERTY(QString probeLine READ probeLine NOTIFY shownChanged)
    Q_PROPERTY(bool tensorSplit READ tensorSplit NOTIFY shownChanged)

public:
    explicit HardwareCardModel(QObject *parent = nullptr);

    QObject *profiler() const { return m_profiler; }
    void setProfiler(QObject *profiler);
    QObject *profileStore() const;
    void setProfileStore(QObject *store);
    bool available() const { return m_profiler != nullptr; }

    QStringList machineLines() const;
    QVariantList clusterRows() const;
    QString probeLine() const;
    bool tensorSplit() const;

    Q_INVOKABLE void setTensorSplit(bool on);
    // Starts a probe and returns; overlapping probes are the profiler's to settle.
    Q_INVOKABLE void reprobe();

signals:
    void sourcesChanged();
    void shownChanged();

private:
    std::optional<HostBudget> budgetOf(LLMHost host) const;

    QPointer<HardwareProfiler> m_profiler;
    QPointer<ProfileStore> m_profileStore;
};
