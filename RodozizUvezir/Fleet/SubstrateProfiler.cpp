/*
 * Builds, for each known host, the set of substrates it can offer: this machine from the hardware
 * flags fixed at construction, the LAN model servers as CPU plus remote CUDA, and the cloud
 * providers as empty sets. The map changes only in refreshStaticMap, which the constructor runs.
 * Readers either filter it by reachability or sort it into the substrates' fixed order, and the
 * QML map is derived from the ordered form on each read.
 */
#include "SubstrateProfiler.h"

#include "Platform/HostFacts.h"

HardwareFlags HardwareFlags::fromFacts(const HostFacts &facts)
{
    HardwareFlags flags;
    flags.hasGPU = facts.gpuName.has_value();
    // The GPU name wins over the processor brand whenever one was read.
    flags.processorName = facts.gpuName.value_or(facts.cpuBrand);
    return flags;
}

HardwareFlags HardwareFlags::detect() { return fromFacts(HostFacts::read()); }

SubstrateProfiler::SubstrateProfiler(HardwareFlags flags, QObject *parent) : QObject(parent), m_flags(std::move(flags))
{
    refreshStaticMap();
}

void SubstrateProfiler::refreshStaticMap()
{
    Map map;
    QSet<Substrate> mac{Substrate::cpu};
    if (m_flags.hasGPU)
        mac.insert(Substrate::gpu);
    if (m_flags.isAppleSilicon)
        mac.insert(Substrate::ane);
    map.insert(LLMHost::mac, mac);
    for (LLMHost lan : {LLMHost::ollamaLocal, LLMHost::ollamaDera2, LLMHost::ollamaPeer3})
        map.insert(lan, {Substrate::cpu, Substrate::cudaRemote});
    for (LLMHost cloud :
         {LLMHost::anthropic, LLMHost::openai, LLMHost::google, LLMHost::groq, LLMHost::xai, LLMHost::ollamaCloud})
        map.insert(cloud, {});
    m_available = map;
    emit availableSubstratesChanged();
    m_lastProbe = QDateTime::currentDateTimeUtc();
    emit lastProbeChanged();
}

QSet<Substrate> SubstrateProfiler::liveSubstrates(LLMHost host, bool reachable) const
{
    return reachable ? m_available.value(host) : QSet<Substrate>();
}

QList<Substrate> SubstrateProfiler::orderedSubstrates(LLMHost host) const
{
    const QSet<Substrate> offered = m_available.value(host);
    QList<Substrate> ordered;
    for (Substrate substrate : Substrates::allCases()) {
        if (offered.contains(substrate))
            ordered.append(substrate);
    }
    return ordered;
}

QVariantMap SubstrateProfiler::availableSubstratesMap() const
{
    QVariantMap map;
    for (auto it = m_available.cbegin(); it != m_available.cend(); ++it) {
        QStringList raws;
        for (Substrate substrate : orderedSubstrates(it.key()))
            raws.append(Substrates::rawValue(substrate));
        // Cloud hosts appear here with empty lists, while a host missing from the map gets no key
        // at all; this machine with a GPU maps to ["cpu", "gpu"].
        map.insert(it.key().rawValue(), raws);
    }
    return map;
}
