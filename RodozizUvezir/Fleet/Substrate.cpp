/*
 * Maps the substrate and workload enumerations to their raw, label and icon texts through static
 * tables indexed by each enumerator's integer value. The reverse lookup scans every case for an
 * exact match. allCases gives the fixed order that other code sorts by. The tables and the
 * enumerations must list their members in the same order, or every lookup lands on the wrong row.
 */
#include "Substrate.h"

#include <iterator>

namespace {

struct SubstrateRow
{
    const char *raw;
    const char *label;
    const char *symbol;
};

// In the enumeration's order.
constexpr SubstrateRow substrateRows[] = {
    {"cpu", "CPU", "cpu"},
    {"gpu", "GPU", "memorychip"},
    {"ane", "ANE", "brain.head.profile"},
    {"cudaRemote", "CUDA", "network"},
};

constexpr const char *workloadRaws[] = {"longContextReasoning", "embedding", "vision",  "loraTraining",
                                        "criticLoop",           "audio",     "general", "videoGeneration"};

// Indexes the table by the enumerator's integer, so row 3 must be cudaRemote's; a new enumerator
// needs its row added at the same position.
const SubstrateRow &substrateRowOf(Substrate substrate) { return substrateRows[static_cast<int>(substrate)]; }

} // namespace

namespace Substrates {

const QList<Substrate> &allCases()
{
    static const QList<Substrate> cases{Substrate::cpu, Substrate::gpu, Substrate::ane, Substrate::cudaRemote};
    return cases;
}

QString rawValue(Substrate substrate) { return QLatin1String(substrateRowOf(substrate).raw); }
QString displayLabel(Substrate substrate) { return QLatin1String(substrateRowOf(substrate).label); }
QString symbolName(Substrate substrate) { return QLatin1String(substrateRowOf(substrate).symbol); }

// The match is exact and case-sensitive: "CPU" or "cpu " give nothing.
std::optional<Substrate> fromRawValue(const QString &raw)
{
    for (Substrate substrate : allCases()) {
        if (raw == QLatin1String(substrateRowOf(substrate).raw))
            return substrate;
    }
    return std::nullopt;
}

} // namespace Substrates

namespace WorkloadShapes {

const QList<WorkloadShape> &allCases()
{
    static const QList<WorkloadShape> cases = [] {
        QList<WorkloadShape> list;
        // Builds the cases from table positions, so their count and order follow workloadRaws.
        for (std::size_t i = 0; i < std::size(workloadRaws); ++i)
            list.append(WorkloadShape(i));
        return list;
    }();
    return cases;
}

QString rawValue(WorkloadShape shape) { return QLatin1String(workloadRaws[static_cast<int>(shape)]); }

std::optional<WorkloadShape> fromRawValue(const QString &raw)
{
    for (WorkloadShape shape : allCases()) {
        if (raw == rawValue(shape))
            return shape;
    }
    return std::nullopt;
}

} // namespace WorkloadShapes
