/*
 * Finds trained adapters on disk below the training root, the parent of the distilled-knowledge
 * folder. Each adapter is a folder whose manifest.json holds a JSON object naming a model_name.
 * candidateAt turns one such folder into a Candidate, filling in defaults for missing fields, and
 * scanCandidates applies it to every subfolder and sub-subfolder of a folder. scanMacAdapters
 * reads the same manifests but keeps only MLX LoRA folders holding weights whose paths the caller
 * does not already know.
 */
#include "AdapterFolders.h"

#include "Core/AppPaths.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AdapterFolders {

namespace {

const QString manifestName = QStringLiteral("manifest.json");

// Hidden folders count as the training tools see them; entries whose kind
// cannot be read (a dangling or looping link) are not folders.
QFileInfoList subfolders(const QString &folder)
{
    // Sorted by name, so one scan lists its folders in a steady order.
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Only a regular file is read: a folder or a pipe under that name is no manifest.
std::optional<QJsonObject> readManifest(const QString &dir)
{
    const QString path = QDir(dir).filePath(manifestName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Json::parseObject(file.readAll());
}

std::optional<QString> textOf(const QJsonObject &manifest, const QString &key)
{
    return Json::toString(manifest.value(key));
}

} // namespace

QString trainingRoot()
{
    // path() drops the last component: for /x/training/distilled it gives /x/training.
    return QFileInfo(AppPaths::distilledKnowledgeDir()).path();
}

QString ollamaFolder()
{
    return QDir(trainingRoot()).filePath(QStringLiteral("adapters-ollama"));
}

QString macFolder()
{
    return QDir(trainingRoot()).filePath(QStringLiteral("adapters-mac"));
}

QList<Candidate> scanCandidates(const QString &folder)
{
    QList<Candidate> found;
    for (const QFileInfo &entry : subfolders(folder)) {
        // Each folder and each folder inside it is checked, two levels and no deeper; a folder
        // that is itself a candidate still has its inner folders scanned, so both can be listed.
        if (const auto candidate = candidateAt(entry.absoluteFilePath()))
            found.append(*candidate);
        for (const QFileInfo &inner : subfolders(entry.absoluteFilePath())) {
            if (const auto candidate = candidateAt(inner.absoluteFilePath()))
                found.append(*candidate);
        }
    }
    return found;
}

std::optional<Candidate> candidateAt(const QString &dir)
{
    const std::optional<QJsonObject> manifest = readManifest(dir);
    if (!manifest)
        return std::nullopt;
    const std::optional<QString> modelName = textOf(*manifest, QStringLiteral("model_name"));
    // A manifest without a model_name text is no candidate, whatever else it holds.
    if (!modelName)
        return std::nullopt;
    Candidate candidate;
    candidate.modelName = *modelName;
    candidate.dir = dir;
    // With no kind text the adapter counts as lora-gguf.
    candidate.kind = textOf(*manifest, QStringLiteral("kind")).value_or(QStringLiteral("lora-gguf"));
    candidate.trainingDate = textOf(*manifest, QStringLiteral("training_date"));
    candidate.sampleCount = Json::toInteger(manifest->value(QStringLiteral("sample_count")));
    // When the manifest names no trainer, the folder name decides: "run-dera2" gives dera2, any
    // other name zode1.
    const bool fromDera2 = QFileInfo(dir).fileName().endsWith(QLatin1String("-dera2"));
    candidate.trainer = textOf(*manifest, QStringLiteral("trainer"))
                            .value_or(fromDera2 ? QStringLiteral("dera2") : QStringLiteral("zode1"));
    return candidate;
}

bool hasModelfile(const QString &dir)
{
    return QFileInfo(QDir(dir).filePath(QStringLiteral("Modelfile"))).isFile();
}

QList<MacAdapter> scanMacAdapters(const QString &folder, const QSet<QString> &known)
{
    QList<MacAdapter> found;
    for (const QFileInfo &entry : subfolders(folder)) {
        const QString path = entry.absoluteFilePath();
        const std::optional<QJsonObject> manifest = readManifest(path);
        if (!manifest)
            continue;
        // The kind must begin with lora-mlx, so longer kinds starting that way pass; a missing
        // kind reads as empty text and fails.
        if (!textOf(*manifest, QStringLiteral("kind")).value_or(QString()).startsWith(QLatin1String("lora-mlx")))
            continue;
        // exists() accepts any entry under that name, a folder as well as a file.
        if (!QFileInfo::exists(QDir(path).filePath(QStringLiteral("adapters.safetensors"))))
            continue;
        const std::optional<QString> modelName = textOf(*manifest, QStringLiteral("model_name"));
        // known holds absolute folder paths; a folder already listed there is skipped, though only
        // after its manifest has been read.
        if (!modelName || known.contains(path))
            continue;
        found.append({*modelName, textOf(*manifest, QStringLiteral("training_date")),
                      Json::toInteger(manifest->value(QStringLiteral("sample_count"))),
                      textOf(*manifest, QStringLiteral("base_model")), path});
    }
    return found;
}

} // namespace AdapterFolders
