#pragma once

#include "AdapterManifest.h"

#include <QString>

#include <optional>

// The private folder where published adapters are put together before
// Ollama builds a model from them: "adapter-staging/<child>/<version>/" in
// the studio's own folder. Every function here does file work and is meant
// to run off the main thread; each takes copies and returns plain values.
namespace AdapterStaging {

// SHA-256 is read in pieces of this size, so memory stays flat for any file.
inline constexpr qint64 hashChunkBytes = 1'048'576;

// "<studio folder>/adapter-staging"
QString root();

struct Folder
{
    QString path;
    // The JSON key whose folder would lie outside the staging root.
    std::optional<QString> refusedKey;
    // Why the folder could not be made.
    QString error;
};
// Makes the entry's folder (700, missing parents too) once it is sure that
// neither the child's nor the version's folder leads out of `stagingRoot`
// through a link; a root that is itself a link is refused too.
Folder prepareFolder(const QString &stagingRoot, const QString &child, const QString &version);

// Lower-case hex digest, or nothing with the reason in `error`.
std::optional<QString> sha256OfFile(const QString &path, QString *error = nullptr);

struct Placement
{
    enum class Result { placed, mismatch, failed };
    Result result = Result::failed;
    QString error;
};
// Compares the downloaded file's digest with `expectedDigest` (any letter
// case) and moves it over `target` (600). The download is gone afterwards
// unless it became the target.
Placement verifyAndPlace(const QString &download, const QString &expectedDigest, const QString &target);

// Writes "Modelfile" atomically (600) and then "manifest.json"; a failure of
// the second is of no consequence. The reason when the Modelfile failed.
std::optional<QString> writeRecipe(const QString &folder, const AdapterManifestEntry &entry);

} // namespace AdapterStaging
