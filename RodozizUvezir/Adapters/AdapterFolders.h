#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The training folders outside tools drop trained adapters into, under
// ~/.claude/data/lora-train, read as they stand. Nothing here writes, and
// everything may run off the main thread.
namespace AdapterFolders {

// One adapter folder of "adapters-ollama" whose manifest names a model.
struct Candidate
{
    QString modelName;
    QString dir;
    // "lora-gguf" when the manifest names none.
    QString kind;
    std::optional<QString> trainingDate;
    std::optional<qint64> sampleCount;
    // "dera2" for a folder whose name ends in "-dera2", else "zode1", when
    // the manifest names none.
    std::optional<QString> trainer;

    bool operator==(const Candidate &) const = default;
};

// One MLX adapter folder of "adapters-mac" that is complete.
struct MacAdapter
{
    QString modelName;
    std::optional<QString> trainingDate;
    std::optional<qint64> sampleCount;
    std::optional<QString> baseModel;
    QString path;
};

// The kind that is never installed: the folder only describes an adapter.
inline const QString manifestOnlyKind = QStringLiteral("manifest-only");

QString trainingRoot();
QString ollamaFolder();
QString macFolder();

// The folders one and two levels below `folder` that hold a manifest naming
// a model, each folder before its own subfolders, in listing order.
QList<Candidate> scanCandidates(const QString &folder);
std::optional<Candidate> candidateAt(const QString &dir);

// Whether the folder holds the "Modelfile" that `ollama create` reads.
bool hasModelfile(const QString &dir);

// The complete MLX adapters directly below `folder` whose paths are not in
// `known`, in listing order.
QList<MacAdapter> scanMacAdapters(const QString &folder, const QSet<QString> &known);

} // namespace AdapterFolders
