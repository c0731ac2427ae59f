#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The kinds of compute unit a host offers for model work, in their fixed
// order: this machine's processor, its GPU, a neural engine, and a CUDA GPU
// reached through a LAN host's model server.
enum class Substrate { cpu, gpu, ane, cudaRemote };

// The kinds of work that placement tells apart, in their fixed order.
enum class WorkloadShape {
    longContextReasoning,
    embedding,
    vision,
    loraTraining,
    criticLoop,
    audio,
    general,
    videoGeneration
};

inline size_t qHash(Substrate substrate, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(substrate), seed);
}
inline size_t qHash(WorkloadShape shape, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(shape), seed);
}

namespace Substrates {

const QList<Substrate> &allCases();
// The case name: "cudaRemote".
QString rawValue(Substrate substrate);
// The case whose raw value is exactly `raw`; nothing for any other text.
std::optional<Substrate> fromRawValue(const QString &raw);
// "CPU", "GPU", "ANE", "CUDA".
QString displayLabel(Substrate substrate);
// The icon set's name for it.
QString symbolName(Substrate substrate);

} // namespace Substrates

namespace WorkloadShapes {

const QList<WorkloadShape> &allCases();
QString rawValue(WorkloadShape shape);
std::optional<WorkloadShape> fromRawValue(const QString &raw);

} // namespace WorkloadShapes
