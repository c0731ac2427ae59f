/*
 * Decodes a catalog document in one of two shapes: an object envelope or a bare array of entries.
 * decode has one Json::Reader check the types of "entries", "_dynamic_discovery", "brain_starters"
 * and "_meta" before anything is decoded. It then decodes entries, starters, discovery texts and
 * the meta block in that order, and the first failure returns nothing with its message left in
 * `error`. An absent optional array decodes as an empty list, while an absent "_meta" leaves meta
 * unset.
 */
#include "CatalogEnvelope.h"

#include "Platform/Json.h"

namespace {

// Serves both CatalogEntry and BrainStarter, which share the fromJson(value, error) shape. One
// unreadable item discards everything decoded so far, and that item's own message reaches the
// caller.
template <typename Record>
std::optional<QList<Record>> decodeRecords(const QJsonArray &array, QString *error)
{
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue &item : array) {
        auto record = Record::fromJson(item, error);
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

// Each item must be a JSON string. A number, object or null fails with a fixed message instead of
// being skipped.
std::optional<QStringList> decodeTexts(const QJsonArray &array, QString *error)
{
    QStringList texts;
    for (const QJsonValue &item : array) {
        if (!item.isString()) {
            if (error)
                *error = QStringLiteral("'_dynamic_discovery' must hold only text");
            return std::nullopt;
        }
        texts.append(item.toString());
    }
    return texts;
}

// "version" is required and the other three are optional. ok() is checked once, after every field
// has gone through the reader.
std::optional<CatalogMetaBlock> decodeMeta(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("_meta"));
    CatalogMetaBlock meta;
    meta.version = reader.requireString(QStringLiteral("version"));
    meta.schemaVersion = reader.optInteger(QStringLiteral("schema_version"));
    meta.refreshedAt = reader.optString(QStringLiteral("refreshed_at"));
    meta.notes = reader.optString(QStringLiteral("notes"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return meta;
}

} // namespace

std::optional<CatalogEnvelope> CatalogEnvelope::decode(const QByteArray &bytes, QString *error)
{
    const auto object = Json::parseObject(bytes, error);
    if (!object)
        return std::nullopt;

    Json::Reader reader(*object);
    const QJsonArray entries = reader.requireArray(QStringLiteral("entries"));
    const auto discovery = reader.optArray(QStringLiteral("_dynamic_discovery"));
    const auto starters = reader.optArray(QStringLiteral("brain_starters"));
    const auto meta = reader.optObject(QStringLiteral("_meta"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }

    CatalogEnvelope envelope;
    auto decodedEntries = decodeRecords<CatalogEntry>(entries, error);
    if (!decodedEntries)
        return std::nullopt;
    // A missing "brain_starters" becomes an empty array here, so it yields an empty list rather
    // than a failure.
    auto decodedStarters = decodeRecords<BrainStarter>(starters.value_or(QJsonArray()), error);
    if (!decodedStarters)
        return std::nullopt;
    auto decodedDiscovery = decodeTexts(discovery.value_or(QJsonArray()), error);
    if (!decodedDiscovery)
        return std::nullopt;
    // The lists are moved in only after all three have decoded.
    envelope.entries = std::move(*decodedEntries);
    envelope.brainStarters = std::move(*decodedStarters);
    envelope.dynamicDiscovery = std::move(*decodedDiscovery);
    // meta stays nullopt when the key is absent. When the key is present but the block fails, the
    // whole document is refused.
    if (meta) {
        envelope.meta = decodeMeta(*meta, error);
        if (!envelope.meta)
            return std::nullopt;
    }
    return envelope;
}

// Yields entries only, because a bare array has no place for starters, discovery texts or meta.
std::optional<QList<CatalogEntry>> CatalogEnvelope::decodeBareArray(const QByteArray &bytes, QString *error)
{
    const auto array = Json::parseArray(bytes, error);
    if (!array)
        return std::nullopt;
    return decodeRecords<CatalogEntry>(*array, error);
}
