/*
 * Builds a competitor's deep-dive record from a registry entry and, optionally, a snapshot object,
 * so that every missing or mistyped value takes its default. from begins with stubFromRegistry and
 * adds the snapshot fields on top; only a missing string id stops a record from being built. The
 * colour helpers map threat levels and stances to fixed RGB colours for the page.
 */
#include "CompetitorDeepDive.h"

#include "Core/ChatColors.h"
#include "Platform/Json.h"

#include <QJsonArray>

namespace {

// Json::toString gives nothing for a missing or non-string value, and the fallback is used
// instead.
QString deepDiveText(const QJsonObject &object, const QString &key, const QString &fallback)
{
    return Json::toString(object.value(key)).value_or(fallback);
}

// A value that is absent or not accepted as a list of strings gives an empty list.
QStringList deepDiveTexts(const QJsonObject &object, const QString &key)
{
    return Json::toStrings(object.value(key)).value_or(QStringList());
}

// An array counts whole: one element that is not an object empties it.
QList<QJsonObject> deepDiveObjects(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        // A "threats_to_dazeror" array holding two objects and one number yields no threats at
        // all.
        if (!element.isObject())
            return {};
        objects.append(element.toObject());
    }
    return objects;
}

} // namespace

std::optional<CompetitorDeepDive> CompetitorDeepDive::stubFromRegistry(const QJsonObject &registry)
{
    const std::optional<QString> id = Json::toString(registry.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    CompetitorDeepDive record;
    record.id = *id;
    // A registry entry without a name shows its id instead.
    record.name = deepDiveText(registry, QStringLiteral("name"), *id);
    record.vendor = deepDiveText(registry, QStringLiteral("vendor"), QStringLiteral("?"));
    record.category = deepDiveText(registry, QStringLiteral("category"), QStringLiteral("?"));
    record.threatLevel = deepDiveText(registry, QStringLiteral("threat_level"), QStringLiteral("medium"));
    // The differentiator has no default and stays absent when it is missing.
    record.differentiator = Json::toString(registry.value(QStringLiteral("differentiator_we_have")));
    return record;
}

std::optional<CompetitorDeepDive> CompetitorDeepDive::from(const QJsonObject &registry, const QJsonObject &snapshot,
                                                           const QString &sourceDate)
{
    // The registry alone decides whether a record exists; snapshot fields are added only once the
    // stub is built.
    std::optional<CompetitorDeepDive> record = stubFromRegistry(registry);
    if (!record)
        return std::nullopt;
    record->summary = Json::toString(snapshot.value(QStringLiteral("summary")));
    record->whatTheyShipWell = deepDiveTexts(snapshot, QStringLiteral("what_they_ship_well"));
    record->whatTheyLack = deepDiveTexts(snapshot, QStringLiteral("what_they_lack"));
    record->featureDeltas = deepDiveTexts(snapshot, QStringLiteral("feature_deltas_since_last_check"));
    record->stance = Json::toString(snapshot.value(QStringLiteral("stance")));
    record->stanceReason = Json::toString(snapshot.value(QStringLiteral("stance_reason")));
    record->evidenceLinks = deepDiveTexts(snapshot, QStringLiteral("evidence_links"));
    // Each threat gets a fresh random id; a missing severity reads "P3", and missing text or
    // reason reads empty.
    for (const QJsonObject &threat : deepDiveObjects(snapshot, QStringLiteral("threats_to_dazeror")))
        record->threats.append({QUuid::createUuid(), deepDiveText(threat, QStringLiteral("threat"), {}),
                                deepDiveText(threat, QStringLiteral("severity"), QStringLiteral("P3")),
                                deepDiveText(threat, QStringLiteral("why"), {})});
    // Opportunities follow the same rule, with effort defaulting to "M".
    for (const QJsonObject &opportunity : deepDiveObjects(snapshot, QStringLiteral("opportunities_for_dazeror")))
        record->opportunities.append({QUuid::createUuid(), deepDiveText(opportunity, QStringLiteral("opportunity"), {}),
                                      deepDiveText(opportunity, QStringLiteral("effort"), QStringLiteral("M")),
                                      deepDiveText(opportunity, QStringLiteral("why"), {})});
    // Setting sourceDate is what makes the result stop being a stub.
    record->sourceDate = sourceDate;
    return record;
}

QColor CompetitorDeepDive::threatColorOf(const QString &threatLevel)
{
    // The three known levels map to red, orange and slate in turn.
    if (threatLevel == QLatin1String("high"))
        return QColor::fromRgbF(0.93f, 0.2f, 0.2f);
    if (threatLevel == QLatin1String("medium"))
        return QColor::fromRgbF(0.98f, 0.55f, 0.1f);
    if (threatLevel == QLatin1String("low"))
        return QColor::fromRgbF(0.45f, 0.55f, 0.65f);
    return ChatColors::gray();
}

QColor CompetitorDeepDive::stanceColorOf(const std::optional<QString> &stance)
{
    // Comparing an empty optional with a string gives false, so an absent stance falls through
    // every test to the grey.
    if (stance == QLatin1String("lead"))
        return QColor::fromRgbF(0.13f, 0.77f, 0.37f);
    if (stance == QLatin1String("match"))
        return QColor::fromRgbF(0.85f, 0.69f, 0.21f);
    if (stance == QLatin1String("concede"))
        return QColor::fromRgbF(0.5f, 0.55f, 0.65f);
    return ChatColors::gray();
}
