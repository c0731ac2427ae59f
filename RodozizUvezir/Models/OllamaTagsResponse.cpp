/*
 * Decodes the JSON body of a model listing into OllamaTagsResponse. decode parses the top object,
 * requires a "models" array and hands each item to decodeModel. Required and optional text fields
 * are read through Json::Reader, and looser values through LenientJson. The first item that fails
 * discards every model already read, and its message becomes the error.
 */
#include "OllamaTagsResponse.h"

#include "LenientJson.h"

#include "Platform/Json.h"


namespace {

QStringList familiesOf(const QJsonObject &details)
{
    QStringList families;
    if (const std::optional<QString> family = LenientJson::text(details, QStringLiteral("family")))
        families.append(*family);
    families += LenientJson::textList(details, QStringLiteral("families"));
    // Empty entries are dropped, and then repeats, keeping each first occurrence: family "llama"
    // with families ["llama", "clip"] gives ["llama", "clip"].
    families.removeAll(QString());
    families.removeDuplicates();
    return families;
}

std::optional<OllamaTagsResponse::Model> decodeModel(const QJsonValue &value, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("a listed model is not an object");
        return std::nullopt;
    }
    Json::Reader reader(value.toObject(), QStringLiteral("models[]"));
    OllamaTagsResponse::Model model;
    model.name = reader.requireString(QStringLiteral("name"));
    const std::optional<QString> modifiedAt = reader.optString(QStringLiteral("modified_at"));
    // The reader is checked before "size" is looked at, so a missing name reports the reader's own
    // message.
    if (!reader.ok()) {
        *error = reader.error();
        return std::nullopt;
    }
    const QJsonValue size = value.toObject().value(QStringLiteral("size"));
    // A missing or null size leaves it absent; any other value must be an exact whole number, or
    // the item fails.
    if (!size.isUndefined() && !size.isNull()) {
        model.size = LenientJson::exactWholeNumber(size);
        if (!model.size) {
            *error = QStringLiteral("'models[].size' must be a whole number");
            return std::nullopt;
        }
    }
    if (modifiedAt)
        model.modifiedAt = Iso8601::parseAnyForm(*modifiedAt);
    model.families = familiesOf(value.toObject().value(QStringLiteral("details")).toObject());
    return model;
}

} // namespace

std::optional<OllamaTagsResponse> OllamaTagsResponse::decode(const QByteArray &body, QString *error)
{
    QString problem;
    const auto object = Json::parseObject(body, &problem);
    std::optional<OllamaTagsResponse> response;
    if (object) {
        Json::Reader reader(*object);
        const QJsonArray models = reader.requireArray(QStringLiteral("models"));
        // Copied on success too; the caller's error is written only when no response is returned.
        problem = reader.error();
        if (reader.ok()) {
            response.emplace();
            for (const QJsonValue &item : models) {
                auto model = decodeModel(item, &problem);
                if (!model) {
                    // Dropping models already appended makes the result all or nothing.
                    response.reset();
                    break;
                }
                response->models.append(std::move(*model));
            }
        }
    }
    if (!response && error)
        *error = problem;
    return response;
}
