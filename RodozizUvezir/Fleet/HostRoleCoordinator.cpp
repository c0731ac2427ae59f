/*
 * Chooses a host and a substrate for a workload from a caller's candidate hosts. It uses the
 * budgets from HardwareProfiler and the offered substrates from SubstrateProfiler. attach() has to
 * supply both profilers first; until then, picks yield nothing. candidates() keeps only the hosts
 * that have a reachable budget and offer at least one substrate. rule() then applies a fixed
 * preference order for each workload, and most workloads are placed only on this machine. assign()
 * records each successful pick in a log that is newest first, capped at logLimit, and exposed to
 * QML as a list of maps.
 */
#include "HostRoleCoordinator.h"

#include "Core/DecimalText.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/SubstrateProfiler.h"

#include <QVariantMap>

namespace {

HostRoleCoordinator::Assignment placedOn(LLMHost host, Substrate substrate, WorkloadShape workload, const QString &rationale)
{
    // Each assignment gets a fresh UUID and the current UTC time.
    return {QUuid::createUuid(), host, substrate, workload, QDateTime::currentDateTimeUtc(), rationale};
}

} // namespace

HostRoleCoordinator::HostRoleCoordinator(QObject *parent) : QObject(parent) {}

void HostRoleCoordinator::attach(HardwareProfiler *hardware, SubstrateProfiler *substrates)
{
    // The pointers are stored as given. Passing null leaves pickHost returning none.
    m_hardware = hardware;
    m_substrates = substrates;
}

// Called only after pickHost has checked both pointers. The candidates keep the caller's order,
// which firstOffering relies on to break ties.
QList<HostRoleCoordinator::Candidate> HostRoleCoordinator::candidates(const QList<LLMHost> &hosts) const
{
    const HardwareProfiler::Budgets budgets = m_hardware->budgets();
    const SubstrateProfiler::Map map = m_substrates->availableSubstrates();
    QList<Candidate> usable;
    for (LLMHost host : hosts) {
        const auto budget = budgets.constFind(host);
        const QSet<Substrate> offered = map.value(host);
        // A host with no budget, an unreachable budget or no substrates is dropped. map.value
        // gives an empty set for a host missing from the map, so such a host is dropped too.
        if (budget != budgets.cend() && budget->reachable && !offered.isEmpty())
            usable.append({host, offered});
    }
    return usable;
}

std::optional<HostRoleCoordinator::Assignment> HostRoleCoordinator::pickHost(WorkloadShape workload, const QList<LLMHost> &candidateHosts,
                                                        std::optional<double> modelSizeGB) const
{
    if (!m_hardware || !m_substrates)
        return std::nullopt;
    const QList<Candidate> usable = candidates(candidateHosts);
    if (usable.isEmpty())
        return std::nullopt;
    return rule(workload, usable, modelSizeGB);
}

std::optional<HostRoleCoordinator::Assignment> HostRoleCoordinator::rule(WorkloadShape workload, const QList<Candidate> &usable,
                                                    std::optional<double> modelSizeGB) const
{
    // A nullopt substrate matches this machine whatever it offers.
    const auto macOffering = [&](std::optional<Substrate> substrate) -> const Candidate * {
        for (const Candidate &candidate : usable) {
            if (candidate.host == LLMHost::mac && (!substrate || candidate.offered.contains(*substrate)))
                return &candidate;
        }
        return nullptr;
    };
    // Returns the first candidate in the caller's order that offers the substrate.
    const auto firstOffering = [&](Substrate substrate) -> const Candidate * {
        for (const Candidate &candidate : usable) {
            if (candidate.offered.contains(substrate))
                return &candidate;
        }
        return nullptr;
    };
    const auto onMac = [&](Substrate substrate, const QString &why) {
        return std::optional(placedOn(LLMHost::mac, substrate, workload, why));
    };

    switch (workload) {
    case WorkloadShape::longContextReasoning: {
        // GPU on this machine when no size is given, or when the size fits the available memory,
        // equality included. An 8 GB model with 10 GB available goes to the GPU. A 12 GB model
        // falls through to the CPU if this machine offers one, and otherwise gets none.
        if (macOffering(Substrate::gpu)) {
            if (!modelSizeGB)
                return onMac(Substrate::gpu, QStringLiteral("GPU on this machine — local GPU path"));
            const auto budget = m_hardware->budgets().constFind(LLMHost::mac);
            if (budget != m_hardware->budgets().cend() && *modelSizeGB <= budget->availableGB)
                return onMac(Substrate::gpu, QStringLiteral("GPU on this machine — %1 GB fits in %2 GB of model memory")
                                                 .arg(DecimalText::printfOneDecimal(*modelSizeGB),
                                                      DecimalText::printfOneDecimal(budget->availableGB)));
        }
        if (macOffering(Substrate::cpu))
            return onMac(Substrate::cpu, QStringLiteral("CPU fallback on this machine — no GPU/CUDA available, "
                                                        "expect slower inference"));
        return std::nullopt;
    }
    case WorkloadShape::embedding:
        // Placed on the CPU as soon as this machine is a usable candidate, whichever substrates it
        // offers.
        if (macOffering(std::nullopt))
            return onMac(Substrate::cpu, QStringLiteral("Local embedding on CPU — CPU faster than GPU dispatch "
                                                        "overhead at small model size"));
        // Otherwise the first other candidate, in the caller's order, that offers a CPU.
        if (const Candidate *candidate = firstOffering(Substrate::cpu))
            return placedOn(candidate->host, Substrate::cpu, workload,
                          QStringLiteral("Fallback CPU on %1 — this machine not in candidate set")
                              .arg(candidate->host.rawValue()));
        return std::nullopt;
    case WorkloadShape::vision:
        // Only this machine is considered, Neural Engine first and then GPU.
        if (macOffering(Substrate::ane))
            return onMac(Substrate::ane, QStringLiteral("Apple Neural Engine — vision model dispatch latency 10x "
                                                        "lower than GPU path"));
        if (macOffering(Substrate::gpu))
            return onMac(Substrate::gpu, QStringLiteral("GPU on this machine — no Neural Engine on this hardware"));
        return std::nullopt;
    case WorkloadShape::loraTraining:
        // Only ollamaDera2 with cudaRemote qualifies. There is no fallback to any other host.
        for (const Candidate &candidate : usable) {
            if (candidate.host == LLMHost::ollamaDera2 && candidate.offered.contains(Substrate::cudaRemote))
                return placedOn(candidate.host, Substrate::cudaRemote, workload,
                              HardwareProfiler::lanGPUTrainingRationale);
        }
        return std::nullopt;
    case WorkloadShape::criticLoop:
        // GPU and then CPU, both only on this machine.
        if (macOffering(Substrate::gpu))
            return onMac(Substrate::gpu, QStringLiteral("GPU on this machine — critic-loop latency floor matters "
                                                        "more than absolute quality"));
        if (macOffering(Substrate::cpu))
            return onMac(Substrate::cpu, QStringLiteral("CPU on this machine — local path keeps loop latency low"));
        return std::nullopt;
    case WorkloadShape::audio:
        if (macOffering(Substrate::cpu))
            return onMac(Substrate::cpu, QStringLiteral("CPU on this machine — Qt Multimedia + espeak-ng + "
                                                        "ElevenLabs streaming all CPU-bound"));
        return std::nullopt;
    case WorkloadShape::general:
        // The substrate loop is the outer one, so a GPU on any host wins over a Neural Engine on
        // this machine. With candidates [mac offering cpu, ollamaDera2 offering cudaRemote], the
        // pick is cudaRemote on ollamaDera2.
        for (Substrate substrate : {Substrate::gpu, Substrate::ane, Substrate::cudaRemote, Substrate::cpu}) {
            if (const Candidate *candidate = firstOffering(substrate))
                return placedOn(candidate->host, substrate, workload,
                              QStringLiteral("Default routing — best local substrate available"));
        }
        return std::nullopt;
    case WorkloadShape::videoGeneration:
        // Video generation is never placed.
        return std::nullopt;
    }
    // Reached only for a value outside the cases above.
    return std::nullopt;
}

std::optional<HostRoleCoordinator::Assignment> HostRoleCoordinator::assign(WorkloadShape workload, const QList<LLMHost> &candidateHosts,
                                                      std::optional<double> modelSizeGB)
{
    // pickHost records nothing itself. Only a pick that succeeds through this method enters the
    // log.
    std::optional<Assignment> assignment = pickHost(workload, candidateHosts, modelSizeGB);
    if (assignment)
        record(*assignment);
    return assignment;
}

void HostRoleCoordinator::record(const Assignment &assignment)
{
    // Newest first. Once the log holds more than logLimit entries, the oldest are removed from its
    // end.
    m_recent.prepend(assignment);
    while (m_recent.size() > logLimit)
        m_recent.removeLast();
    emit recentAssignmentsChanged();
}

QVariantList HostRoleCoordinator::recentAssignmentsList() const
{
    QVariantList list;
    for (const Assignment &assignment : m_recent)
        list.append(QVariantMap{{QStringLiteral("host"), assignment.host.rawValue()},
                                {QStringLiteral("substrate"), Substrates::rawValue(assignment.substrate)},
                                {QStringLiteral("workload"), WorkloadShapes::rawValue(assignment.workload)},
                                {QStringLiteral("rationale"), assignment.rationale},
                                {QStringLiteral("ts"), assignment.ts}});
    return list;
}
