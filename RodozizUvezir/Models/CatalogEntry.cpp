/*
 * Converts catalog JSON objects into CatalogEntry values and back, and gives those values equality
 * and hashing. fromJson refuses anything that is not an object with text "id" and "display_name",
 * then fills every other field through the LenientJson helpers, each with a fallback. toJson
 * writes each field under the snake_case key that fromJson reads. operator== and qHash cover the
 * same twelve fields, so equal entries hash alike.
 */
#include "CatalogEntry.h"

#include "LenientJson.h"

#include <QHashFunctions>
#include <QJsonArray>

// The text and list arguments are taken by value and moved into the members, so a temporary
// argument, such as the ones fromJson builds, costs no second copy.
CatalogEntry::CatalogEntry(QString id, QString displayName, double sizeGB, QString family, QString quantization,
                           QStringList capabilityTags, QStringList recommendedFor, QString description,
                           AuthRequirement requiredAuth, bool reachableTested, QString lane,
                           std::optional<double> requiredMemoryGB)
    : id(std::move(id))
    , displayName(std::move(displayName))
    , sizeGB(sizeGB)
    , family(std::move(family))
    , quantization(std::move(quantization))
    , capabilityTags(std::move(capabilityTags))
    , recommendedFor(std::move(recommendedFor))
    , description(std::move(description))
    , requiredAuth(requiredAuth)
    , reachableTested(reachableTested)
    , lane(std::move(lane))
    , requiredMemoryGB(requiredMemoryGB)
{
}

std::optional<CatalogEntry> CatalogEntry::fromJson(const QJsonValue &value, QString *error)
{
    // Stores the problem only when the caller passed an error pointer, then yields nullopt, so
    // each refusal below is a single return.
    const auto fail = [error](const QString &problem) {
        if (error)
            *error = problem;
        return std::nullopt;
    };
    // An array, number, string or null is refused here, before any key is read.
    if (!value.isObject())
        return fail(QStringLiteral("an entry is not an object"));
    const QJsonObject object = value.toObject();
    // "id" is read first so that later messages can name the entry: for {"id":"llama3"} with no
    // display name the error is "entry 'llama3' has no text 'display_name'".
    const auto id = LenientJson::text(object, QStringLiteral("id"));
    if (!id)
        return fail(QStringLiteral("an entry has no text 'id'"));
    const auto displayName = LenientJson::text(object, QStringLiteral("display_name"));
    if (!displayName)
        return fail(QStringLiteral("entry '%1' has no text 'display_name'").arg(*id));

    using namespace LenientJson;
    // text falls back to an empty default when the key is missing or not text, and any value
    // fromRawValue does not accept ends up as none.
    const AuthRequirement auth = AuthRequirement::fromRawValue(text(object, QStringLiteral("required_auth"), {}))
                                     .value_or(AuthRequirement::none);
    // "size_gb" falls back to 0 and "lane" to defaultLane, while "required_memory_gb" stays an
    // empty optional when absent, so "no figure" stays distinct from 0. The arguments follow the
    // constructor's parameter order.
    return CatalogEntry(*id, *displayName, number(object, QStringLiteral("size_gb")).value_or(0),
                        text(object, QStringLiteral("family"), {}), text(object, QStringLiteral("quantization"), {}),
                        textList(object, QStringLiteral("capability_tags")),
                        textList(object, QStringLiteral("recommended_for")),
                        text(object, QStringLiteral("description"), {}), auth,
                        boolean(object, QStringLiteral("reachable_tested"), false),
                        text(object, QStringLiteral("lane"), defaultLane),
                        number(object, QStringLiteral("required_memory_gb")));
}

QJsonObject CatalogEntry::toJson() const
{
    // requiredAuth is written as its raw value, which is the form fromJson passes to fromRawValue.
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("size_gb"), sizeGB},
        {QStringLiteral("family"), family},
        {QStringLiteral("quantization"), quantization},
        {QStringLiteral("capability_tags"), QJsonArray::fromStringList(capabilityTags)},
        {QStringLiteral("recommended_for"), QJsonArray::fromStringList(recommendedFor)},
        {QStringLiteral("description"), description},
        {QStringLiteral("required_auth"), requiredAuth.rawValue()},
        {QStringLiteral("reachable_tested"), reachableTested},
        {QStringLiteral("lane"), lane},
    };
    if (requiredMemoryGB)
        object.insert(QStringLiteral("required_memory_gb"), *requiredMemoryGB);
    return object;
}

// An empty optional becomes an invalid QVariant, and a present figure becomes a double QVariant.
QVariant CatalogEntry::requiredMemoryGBValue() const
{
    return requiredMemoryGB ? QVariant(*requiredMemoryGB) : QVariant();
}

// requiredAuth is compared through value(). Two absent memory figures are equal, but an absent
// figure and 0 differ, as std::optional comparison gives.
bool operator==(const CatalogEntry &a, const CatalogEntry &b)
{
    return a.id == b.id && a.displayName == b.displayName && a.sizeGB == b.sizeGB && a.family == b.family
        && a.quantization == b.quantization && a.capabilityTags == b.capabilityTags
        && a.recommendedFor == b.recommendedFor && a.description == b.description
        && a.requiredAuth.value() == b.requiredAuth.value() && a.reachableTested == b.reachableTested
        && a.lane == b.lane && a.requiredMemoryGB == b.requiredMemoryGB;
}

// Mixes in the fields that operator== compares, in a fixed order, so equal entries produce equal
// hashes.
size_t qHash(const CatalogEntry &entry, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, entry.id);
    seed = combine(seed, entry.displayName);
    seed = combine(seed, entry.sizeGB);
    seed = combine(seed, entry.family);
    seed = combine(seed, entry.quantization);
    seed = combine(seed, entry.capabilityTags);
    seed = combine(seed, entry.recommendedFor);
    seed = combine(seed, entry.description);
    seed = combine(seed, entry.requiredAuth.rawValue());
    seed = combine(seed, entry.reachableTested);
    seed = combine(seed, entry.lane);
    // Presence is hashed before the value, so an absent figure and a figure of 0 feed different
    // inputs into the hash.
    seed = combine(seed, entry.requiredMemoryGB.has_value());
    if (entry.requiredMemoryGB)
        seed = combine(seed, *entry.requiredMemoryGB);
    return seed;
}
