/*
 * Reads and writes the published adapter manifest. fromBytes parses an object, and fromJson reads
 * the header and every entry through Json::Reader, with settle deciding whether the read stands.
 * refusedKey then names the first entry key whose value could break a folder path, a tool argument
 * or a Modelfile line. weightsFileName, modelfile and stagedManifest give the contents of a staged
 * folder, where the Modelfile points ADAPTER at the weights file beside it.
 */
#include "AdapterManifest.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A folder name of its own: no separator, never "." or "..", and nothing a
// tool could read as an option.
bool isPathSegment(const QString &text)
{
    // \A and \z anchor the whole text. For example, "v1.2" passes and "a/b" fails. "." and ".."
    // match the pattern, so they are excluded by name, as is a leading "-".
    static const QRegularExpression segment(QStringLiteral("\\A[A-Za-z0-9._-]+\\z"));
    return segment.match(text).hasMatch() && text != QLatin1String(".") && text != QLatin1String("..")
           && !text.startsWith(QLatin1Char('-'));
}

bool isModelName(const QString &text)
{
    // The first character must be a letter or digit, so no leading "-" or "."; a colon is allowed
    // for a tag, as in "name:latest".
    static const QRegularExpression name(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9._:-]*\\z"));
    return name.match(text).hasMatch();
}

// One Modelfile line: a break of any kind would start a directive of its own.
bool isSingleLine(const QString &text)
{
    // Other_Control covers "\n", "\r" and tab; the two separator categories cover the Unicode line
    // and paragraph separators.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
               || category == QChar::Separator_Paragraph;
    });
}

} // namespace

QJsonObject AdapterManifestEntry::toJson() const
{
    // Required keys are always written; the three optional ones only when they hold a value.
    QJsonObject object{{QStringLiteral("child"), child},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("base_model"), baseModel},
                       {QStringLiteral("ollama_model_name"), ollamaModelName},
                       {QStringLiteral("download_url"), downloadURL},
                       {QStringLiteral("size_bytes"), sizeBytes},
                       {QStringLiteral("sha256"), sha256}};
    Json::insertIfPresent(object, QStringLiteral("training_samples"), trainingSamples);
    Json::insertIfPresent(object, QStringLiteral("eval_score"), evalScore);
    Json::insertIfPresent(object, QStringLiteral("released_notes"), releasedNotes);
    return object;
}

std::optional<AdapterManifestEntry> AdapterManifestEntry::fromJson(const QJsonObject &object, QString *problem)
{
    Json::Reader reader(object);
    AdapterManifestEntry entry;
    entry.child = reader.requireString(QStringLiteral("child"));
    entry.version = reader.requireString(QStringLiteral("version"));
    entry.baseModel = reader.requireString(QStringLiteral("base_model"));
    entry.ollamaModelName = reader.requireString(QStringLiteral("ollama_model_name"));
    entry.downloadURL = reader.requireString(QStringLiteral("download_url"));
    entry.sizeBytes = reader.requireInteger(QStringLiteral("size_bytes"));
    entry.sha256 = reader.requireString(QStringLiteral("sha256"));
    entry.trainingSamples = reader.optInteger(QStringLiteral("training_samples"));
    entry.evalScore = reader.optNumber(QStringLiteral("eval_score"));
    entry.releasedNotes = reader.optString(QStringLiteral("released_notes"));
    // Entries have no nested records, so an empty problem text goes to settle.
    QString unused;
    // If settle does not accept the read, the entry is refused as a whole.
    if (!Json::settle(reader, unused, problem))
        return std::nullopt;
    return entry;
}

std::optional<QString> AdapterManifestEntry::refusedKey() const
{
    // Checked in order, and the first failing key is returned. downloadURL, sha256 and the
    // optional keys are not checked here.
    if (!isPathSegment(child))
        return QStringLiteral("child");
    if (!isPathSegment(version))
        return QStringLiteral("version");
    // A base that is blank or only whitespace is refused, as is one that would span lines.
    if (baseModel.trimmed().isEmpty() || !isSingleLine(baseModel))
        return QStringLiteral("base_model");
    if (!isModelName(ollamaModelName))
        return QStringLiteral("ollama_model_name");
    // Zero and negative sizes are refused.
    if (sizeBytes <= 0)
        return QStringLiteral("size_bytes");
    return std::nullopt;
}

QString AdapterManifestEntry::weightsFileName() const
{
    // For example, "dazerorrodo-v3" gives "dazerorrodo-v3.gguf".
    return ollamaModelName + QStringLiteral(".gguf");
}

QByteArray AdapterManifestEntry::modelfile() const
{
    // Three directives, one per line. Only refusedKey keeps a line break out of baseModel; this
    // method does not check.
    return (QStringLiteral("FROM ") + baseModel + QStringLiteral("\nADAPTER ./") + weightsFileName()
            + QStringLiteral("\nPARAMETER temperature 0.6"))
        .toUtf8();
}

QJsonObject AdapterManifestEntry::stagedManifest() const
{
    // training_date takes the version text, and sample_count is 0 when training_samples was
    // absent.
    return {{QStringLiteral("model_name"), ollamaModelName},
            {QStringLiteral("child"), child},
            {QStringLiteral("kind"), QStringLiteral("lora-gguf")},
            {QStringLiteral("base_model"), baseModel},
            {QStringLiteral("training_date"), version},
            {QStringLiteral("sample_count"), trainingSamples.value_or(0)},
            {QStringLiteral("trainer"), QStringLiteral("manifest-update")},
            {QStringLiteral("source_url"), downloadURL},
            {QStringLiteral("sha256"), sha256}};
}

QVariant AdapterManifestEntry::trainingSamplesValue() const
{
    return Json::variantOf(trainingSamples);
}

QVariant AdapterManifestEntry::evalScoreValue() const
{
    return Json::variantOf(evalScore);
}

QVariant AdapterManifestEntry::releasedNotesValue() const
{
    return Json::variantOf(releasedNotes);
}

QJsonObject AdapterManifest::toJson() const
{
    return {{QStringLiteral("schema_version"), schemaVersion},
            {QStringLiteral("published_at"), publishedAt},
            {QStringLiteral("publisher"), publisher},
            {QStringLiteral("adapters"), Json::arrayOf(adapters)}};
}

std::optional<AdapterManifest> AdapterManifest::fromJson(const QJsonObject &object, QString *problem)
{
    Json::Reader reader(object);
    AdapterManifest manifest;
    manifest.schemaVersion = reader.requireInteger(QStringLiteral("schema_version"));
    manifest.publishedAt = reader.requireString(QStringLiteral("published_at"));
    manifest.publisher = reader.requireString(QStringLiteral("publisher"));
    QString entryProblem;
    // Problems found in the entries collect in entryProblem and are handed to settle with the
    // header's.
    manifest.adapters = Json::readRecords<AdapterManifestEntry>(reader, QStringLiteral("adapters"), entryProblem);
    if (!Json::settle(reader, entryProblem, problem))
        return std::nullopt;
    return manifest;
}

std::optional<AdapterManifest> AdapterManifest::fromBytes(const QByteArray &bytes, QString *problem)
{
    const std::optional<QJsonObject> object = Json::parseObject(bytes, problem);
    // If parsing fails, problem is left as parseObject wrote it and fromJson is never reached.
    return object ? fromJson(*object, problem) : std::nullopt;
}
