/*
 * Converts the installed-Ollama and discovered-Mac adapter records to and from JSON objects, and
 * decodes whole record arrays all at once. Each `fromJson` reads every field through one
 * `Json::Reader` and checks it once at the end. `toJson` always writes the required keys and
 * writes an optional key only when it has a value.
 */
#include "InstallRecord.h"

#include "DazerorRuntime/TextOrder.h"
#include "Platform/Json.h"

#include <algorithm>

namespace {

// Whole seconds are written; other tools may have written a fraction.
std::optional<QDateTime> requireInstant(Json::Reader &reader, const QString &key)
{
    // The string read and the parse are separate failure points: a missing key fails the reader,
    // and an unparsable text leaves the reader ok but returns nothing.
    const QString text = reader.requireString(key);
    if (!reader.ok())
        return std::nullopt;
    return Iso8601::parseWithFractions(text);
}

template<typename Record>
std::optional<QList<Record>> adapterRecordsOf(const QJsonArray &array)
{
    QList<Record> records;
    // Reserves room for every element, since a fully decoded array gives one record per element.
    records.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        const std::optional<Record> record = Record::fromJson(value.toObject());
        // The first element that does not decode discards every record decoded so far.
        if (!record)
            return std::nullopt;
        records.append(*record);
    }
    return records;
}

} // namespace

QJsonObject InstallRecord::toJson() const
{
    // `installedAt` is written through `Iso8601::format`; `requireInstant` reads it back with the
    // fraction-aware parser.
    QJsonObject object{{QStringLiteral("modelName"), modelName},
                       {QStringLiteral("installedAt"), Iso8601::format(installedAt)},
                       {QStringLiteral("sourceDir"), sourceDir}};
    Json::insertIfPresent(object, QStringLiteral("trainingDate"), trainingDate);
    Json::insertIfPresent(object, QStringLiteral("sampleCount"), sampleCount);
    Json::insertIfPresent(object, QStringLiteral("trainer"), trainer);
    return object;
}

std::optional<InstallRecord> InstallRecord::fromJson(const QJsonObject &object)
{
    Json::Reader reader(object);
    InstallRecord record;
    // All fields are read before the single `ok()` check, so one check covers a failure in any of
    // them.
    record.modelName = reader.requireString(QStringLiteral("modelName"));
    record.sourceDir = reader.requireString(QStringLiteral("sourceDir"));
    record.trainingDate = reader.optString(QStringLiteral("trainingDate"));
    record.sampleCount = reader.optInteger(QStringLiteral("sampleCount"));
    record.trainer = reader.optString(QStringLiteral("trainer"));
    const std::optional<QDateTime> installedAt = requireInstant(reader, QStringLiteral("installedAt"));
    // Both checks are needed: the reader may be ok while the instant text fails to parse.
    if (!reader.ok() || !installedAt)
        return std::nullopt;
    record.installedAt = *installedAt;
    return record;
}

QVariant InstallRecord::trainingDateValue() const
{
    // An absent value gives an invalid QVariant, which a screen sees as undefined instead of an
    // empty string or zero.
    return Json::variantOf(trainingDate);
}

QVariant InstallRecord::sampleCountValue() const
{
    return Json::variantOf(sampleCount);
}

QVariant InstallRecord::trainerValue() const
{
    return Json::variantOf(trainer);
}

QJsonObject MacAdapterRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("model_name"), modelName},
                       {QStringLiteral("adapter_path"), adapterPath},
                       {QStringLiteral("discovered_at"), Iso8601::format(discoveredAt)}};
    Json::insertIfPresent(object, QStringLiteral("training_date"), trainingDate);
    Json::insertIfPresent(object, QStringLiteral("sample_count"), sampleCount);
    Json::insertIfPresent(object, QStringLiteral("base_model"), baseModel);
    return object;
}

std::optional<MacAdapterRecord> MacAdapterRecord::fromJson(const QJsonObject &object)
{
    Json::Reader reader(object);
    MacAdapterRecord record;
    record.modelName = reader.requireString(QStringLiteral("model_name"));
    record.adapterPath = reader.requireString(QStringLiteral("adapter_path"));
    record.trainingDate = reader.optString(QStringLiteral("training_date"));
    record.sampleCount = reader.optInteger(QStringLiteral("sample_count"));
    record.baseModel = reader.optString(QStringLiteral("base_model"));
    // The discovery time is required even though `sourceDir`'s counterpart here is the adapter
    // path, which is also required.
    const std::optional<QDateTime> discoveredAt = requireInstant(reader, QStringLiteral("discovered_at"));
    if (!reader.ok() || !discoveredAt)
        return std::nullopt;
    record.discoveredAt = *discoveredAt;
    return record;
}

QVariant MacAdapterRecord::trainingDateValue() const
{
    return Json::variantOf(trainingDate);
}

QVariant MacAdapterRecord::sampleCountValue() const
{
    return Json::variantOf(sampleCount);
}

QVariant MacAdapterRecord::baseModelValue() const
{
    return Json::variantOf(baseModel);
}

namespace AdapterRecords {

std::optional<QList<InstallRecord>> installRecords(const QJsonArray &array)
{
    return adapterRecordsOf<InstallRecord>(array);
}

std::optional<QList<MacAdapterRecord>> macRecords(const QJsonArray &array)
{
    return adapterRecordsOf<MacAdapterRecord>(array);
}

void sortByTrainingDate(QList<MacAdapterRecord> &records)
{
    std::stable_sort(records.begin(), records.end(), [](const MacAdapterRecord &a, const MacAdapterRecord &b) {
        // The arguments are swapped to give newest first, comparing the raw date texts as written.
        return Dazeror::TextOrder::less(b.trainingDate.value_or(QString()), a.trainingDate.value_or(QString()));
    });
}

} // namespace AdapterRecords
