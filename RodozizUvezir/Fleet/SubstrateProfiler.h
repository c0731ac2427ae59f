#pragma once

#include "Core/LLM.h"
#include "Fleet/Substrate.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <optional>

struct HostFacts;

// What this machine's hardware allows for model work, fixed when the
// profiler is made. Linux has no neural engine, so `isAppleSilicon` is true
// only where tests inject it.
struct HardwareFlags
{
    bool isAppleSilicon = false;
    // A GPU card with a render node.
    bool hasGPU = false;
    // This machine's GPU by name, else its processor brand; empty when
    // neither could be read.
    QString processorName;

    static HardwareFlags fromFacts(const HostFacts &facts);
    // Reads this machine.
    static HardwareFlags detect();
};

// For every host, the kinds of compute unit it can offer. The map states
// what each kind of host offers, not what is reachable now; placement and the
// hardware diagram read it.
class SubstrateProfiler : public QObject
{
    Q_OBJECT
    // Raw host value → the raw values of its substrates, in their order.
    Q_PROPERTY(QVariantMap availableSubstrates READ availableSubstratesMap NOTIFY availableSubstratesChanged)
    // Invalid until the first rebuild.
    Q_PROPERTY(QDateTime lastProbe READ lastProbeValue NOTIFY lastProbeChanged)
    Q_PROPERTY(bool isAppleSilicon READ isAppleSilicon CONSTANT)
    // Kept under its historical name: this machine has a GPU device.
    Q_PROPERTY(bool macHasMetalGPU READ macHasMetalGPU CONSTANT)
    Q_PROPERTY(QString processorName READ processorName CONSTANT)
public:
    using Map = QHash<LLMHost, QSet<Substrate>>;

    explicit SubstrateProfiler(HardwareFlags flags, QObject *parent = nullptr);

    Map availableSubstrates() const { return m_available; }
    std::optional<QDateTime> lastProbe() const { return m_lastProbe; }
    bool isAppleSilicon() const { return m_flags.isAppleSilicon; }
    bool macHasMetalGPU() const { return m_flags.hasGPU; }
    QString processorName() const { return m_flags.processorName; }

    // Rebuilds the map in one assignment, then stamps the time.
    void refreshStaticMap();
    // The host's substrates when it is reachable now; empty otherwise.
    QSet<Substrate> liveSubstrates(LLMHost host, bool reachable) const;
    // The host's substrates in their fixed order; empty for a host not mapped.
    QList<Substrate> orderedSubstrates(LLMHost host) const;

signals:
    void availableSubstratesChanged();
    void lastProbeChanged();

private:
    QVariantMap availableSubstratesMap() const;
    QDateTime lastProbeValue() const { return m_lastProbe.value_or(QDateTime()); }

    HardwareFlags m_flags;
    Map m_available;
    std::optional<QDateTime> m_lastProbe;
};
