/*
 * Converts a model's format and install state to and from fixed lowercase texts, and gives its
 * size in GB. Each parse function walks a local array of enum values and returns the first whose
 * text equals the input exactly, so an input in the wrong case, like "GGUF", gives nothing.
 */
#include "ModelDescriptor.h"

namespace Dazeror {

namespace {

using Format = ModelDescriptor::Format;
using InstallState = ModelDescriptor::InstallState;

// A value left out of either array could still be written by rawValue, but its parse function
// would never return it.
constexpr Format formats[] = {Format::gguf,       Format::ollama,   Format::mlx,
                              Format::foundation, Format::scripted, Format::cloud};
constexpr InstallState installStates[] = {InstallState::available,  InstallState::downloading,
                                          InstallState::installing, InstallState::installed,
                                          InstallState::missing,    InstallState::error};

} // namespace

std::optional<double> ModelDescriptor::sizeGB() const
{
    if (!sizeBytes)
        return std::nullopt;
    // One GB here is 2^30 = 1073741824 bytes: 2147483648 bytes gives 2.0, and 500000000 bytes
    // about 0.466.
    return double(*sizeBytes) / 1073741824.0;
}

QString rawValue(Format format)
{
    switch (format) {
    case Format::gguf: return QStringLiteral("gguf");
    case Format::ollama: return QStringLiteral("ollama");
    case Format::mlx: return QStringLiteral("mlx");
    case Format::foundation: return QStringLiteral("foundation");
    case Format::scripted: return QStringLiteral("scripted");
    case Format::cloud: return QStringLiteral("cloud");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; the
    // empty text it gives is never parsed back into a format.
    return {};
}

QString rawValue(InstallState state)
{
    switch (state) {
    case InstallState::available: return QStringLiteral("available");
    case InstallState::downloading: return QStringLiteral("downloading");
    case InstallState::installing: return QStringLiteral("installing");
    case InstallState::installed: return QStringLiteral("installed");
    case InstallState::missing: return QStringLiteral("missing");
    case InstallState::error: return QStringLiteral("error");
    }
    return {};
}

std::optional<Format> formatFromRaw(const QString &raw)
{
    for (const Format format : formats) {
        if (rawValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

std::optional<InstallState> installStateFromRaw(const QString &raw)
{
    for (const InstallState state : installStates) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

} // namespace Dazeror
