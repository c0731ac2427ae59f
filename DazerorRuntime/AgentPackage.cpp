/*
 * Converts agent metadata between JSON (bytes or objects) and the Metadata struct, and maps each
 * package Source to its text name and its precedence rank. Parsing goes from fromJson to
 * fromJsonObject, which requires string id and displayName. It then walks one shared table of
 * member pointers for the five optional text fields, and toJson walks the same table, so reading
 * and writing always cover the same keys. A wrong type in any optional field rejects the whole
 * object rather than dropping only that field.
 */
#include "AgentPackage.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace Dazeror {

namespace {

using Metadata = AgentPackage::Metadata;
using TextField = std::optional<QString> Metadata::*;

// Key names paired with the Metadata members they fill. Adding an entry here extends both
// fromJsonObject and toJson at once.
constexpr std::pair<const char *, TextField> optionalTextFields[] = {
    {"role", &Metadata::role},
    {"tier", &Metadata::tier},
    {"recommendedModelID", &Metadata::recommendedModelID},
    {"recommendedAdapter", &Metadata::recommendedAdapter},
    {"accentHex", &Metadata::accentHex},
};

// Missing or null: absent. A text: that text. Anything else: `wrongType` is set.
std::optional<QString> optionalText(const QJsonObject &object, const char *key, bool &wrongType)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A number, bool, array or object under an optional key sets the caller's flag. The flag is
    // only ever set here and never cleared, so one bad field is enough.
    if (!value.isString()) {
        wrongType = true;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::optional<AgentPackage::Metadata> AgentPackage::Metadata::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error or a valid non-object top level, such as [1], gives no metadata.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJsonObject(document.object());
}

std::optional<AgentPackage::Metadata> AgentPackage::Metadata::fromJsonObject(const QJsonObject &object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue displayName = object.value(QLatin1String("displayName"));
    // Both must be JSON strings. An empty string still passes, while a missing key, a null or a
    // number rejects the object.
    if (!id.isString() || !displayName.isString())
        return std::nullopt;

    Metadata metadata;
    metadata.id = id.toString();
    metadata.displayName = displayName.toString();
    bool wrongType = false;
    // All optional fields are parsed before the flag is checked, so a bad early field does not
    // stop later ones from being read. Only the check after the loop discards the result.
    for (const auto &[key, field] : optionalTextFields)
        metadata.*field = optionalText(object, key, wrongType);

    // ragEnabled is the only non-text optional field, so it sits outside the table but follows the
    // same missing, null or wrong-type rule.
    const QJsonValue rag = object.value(QLatin1String("ragEnabled"));
    if (rag.isBool())
        metadata.ragEnabled = rag.toBool();
    else if (!rag.isUndefined() && !rag.isNull())
        wrongType = true;

    if (wrongType)
        return std::nullopt;
    return metadata;
}

QJsonObject AgentPackage::Metadata::toJson() const
{
    // Required keys are written even when empty, and absent optional ones are skipped. Passing the
    // output back through fromJsonObject yields an equal Metadata.
    QJsonObject object{{"id", id}, {"displayName", displayName}};
    for (const auto &[key, field] : optionalTextFields) {
        if (const auto &text = this->*field)
            object.insert(QLatin1String(key), *text);
    }
    if (ragEnabled)
        object.insert(QLatin1String("ragEnabled"), *ragEnabled);
    return object;
}

QString rawValue(AgentPackage::Source source)
{
    using Source = AgentPackage::Source;
    switch (source) {
    case Source::bundled: return QStringLiteral("bundled");
    case Source::userInstalled: return QStringLiteral("userInstalled");
    case Source::discovered: return QStringLiteral("discovered");
    case Source::overlay: return QStringLiteral("overlay");
    }
    // Reached only for a value outside the four enumerators. The empty text it returns matches no
    // source in sourceFromRaw.
    return {};
}

std::optional<AgentPackage::Source> sourceFromRaw(const QString &raw)
{
    using Source = AgentPackage::Source;
    // Matching goes through rawValue, so the two functions cannot disagree. The comparison is
    // exact and case-sensitive, so "Bundled" gives nothing.
    for (const Source source : {Source::bundled, Source::userInstalled, Source::discovered, Source::overlay}) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

int precedenceRank(AgentPackage::Source source)
{
    using Source = AgentPackage::Source;
    // Ranks differ from the enum's declared order: discovered sits below userInstalled, and
    // overlay is highest.
    switch (source) {
    case Source::bundled: return 0;
    case Source::discovered: return 1;
    case Source::userInstalled: return 2;
    case Source::overlay: return 3;
    }
    return 0;
}

} // namespace Dazeror
