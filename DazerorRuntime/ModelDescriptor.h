#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace Dazeror {

// A model a lane could run: what it is, its format and size, where it runs and
// whether it is installed.
struct ModelDescriptor
{
    enum class Format { gguf, ollama, mlx, foundation, scripted, cloud };
    enum class InstallState { available, downloading, installing, installed, missing, error };

    QString id;
    QString displayName;
    Format format = Format::gguf;
    std::optional<qint64> sizeBytes;
    std::optional<QString> quant;
    std::optional<QString> arch;
    std::optional<double> requiredMemoryGB;
    std::optional<QString> host; // absent: no host given; differs from the empty text
    InstallState installState = InstallState::available;
    bool trainedAdapter = false;

    // sizeBytes in GB of 2^30 bytes.
    std::optional<double> sizeGB() const;

    bool operator==(const ModelDescriptor &) const = default;
};

QString rawValue(ModelDescriptor::Format format);
QString rawValue(ModelDescriptor::InstallState state);
// Exact, case-sensitive: "GGUF" is no format.
std::optional<ModelDescriptor::Format> formatFromRaw(const QString &raw);
std::optional<ModelDescriptor::InstallState> installStateFromRaw(const QString &raw);

} // namespace Dazeror

Q_DECLARE_METATYPE(Dazeror::ModelDescriptor)
