/*
 * Reads and writes one brain starter as JSON. fromJson insists on text for tier, model_id and
 * display_name and fills every other field through LenientJson, passing each field's default as
 * the fallback; toJson writes every field back under the same keys, with notes only when present.
 * qHash folds in every field.
 */
#include "BrainStarter.h"

#include "LenientJson.h"

#include <QHashFunctions>
#include <QJsonArray>

QString BrainStarter::sizeAndRAMSummary() const
{
    // QString::number ignores the locale, so the decimal separator is always a point.
    return QString::number(sizeGB, 'f', 1) + QStringLiteral(" GB \u00B7 ") + QString::number(recommendedForRAMGB)
         + QStringLiteral(" GB RAM \u00B7 ") + quantization;
}

std::optional<BrainStarter> BrainStarter::fromJson(const QJsonValue &value, QString *error)
{
    // Records the problem only when the caller passed a place for it, then yields nullopt, so each
    // failure is a single return.
    const auto fail = [error](const QString &problem) {
        if (error)
            *error = problem;
        return std::nullopt;
    };
    if (!value.isObject())
        return fail(QStringLiteral("a brain starter is not an object"));
    const QJsonObject object = value.toObject();

    using namespace LenientJson;
    BrainStarter starter;
    // Each required key is paired with the member it fills; the first one lacking text ends
    // parsing with that key named in the error.
    for (const auto &[key, field] : {std::pair{"tier", &starter.tier}, std::pair{"model_id", &starter.modelID},
                                     std::pair{"display_name", &starter.displayName}}) {
        const auto required = text(object, QLatin1String(key));
        if (!required)
            return fail(QStringLiteral("a brain starter has no text '%1'").arg(QLatin1String(key)));
        *field = *required;
    }
    // Each optional field passes its current default in as the fallback.
    starter.tierIndex = wholeNumber(object, QStringLiteral("tier_index"), starter.tierIndex);
    starter.recommendedForRAMGB = wholeNumber(object, QStringLiteral("recommended_for_ram_gb"), starter.recommendedForRAMGB);
    // number returns an optional here, so the default is applied with value_or instead of a
    // fallback argument.
    starter.sizeGB = number(object, QStringLiteral("size_gb")).value_or(starter.sizeGB);
    starter.family = text(object, QStringLiteral("family"), starter.family);
    starter.quantization = text(object, QStringLiteral("quantization"), starter.quantization);
    starter.blurb = text(object, QStringLiteral("blurb"), starter.blurb);
    starter.capabilityTags = textList(object, QStringLiteral("capability_tags"));
    starter.headroomRequiredGB = wholeNumber(object, QStringLiteral("headroom_required_gb"), starter.headroomRequiredGB);
    starter.sha256Pending = boolean(object, QStringLiteral("sha256_pending"), starter.sha256Pending);
    // notes gets no fallback and is left empty when text yields nothing; toJson then omits the key
    // as well.
    starter.notes = text(object, QStringLiteral("notes"));
    return starter;
}

QJsonObject BrainStarter::toJson() const
{
    QJsonObject object{
        {QStringLiteral("tier"), tier},
        {QStringLiteral("tier_index"), tierIndex},
        {QStringLiteral("recommended_for_ram_gb"), recommendedForRAMGB},
        {QStringLiteral("model_id"), modelID},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("size_gb"), sizeGB},
        {QStringLiteral("family"), family},
        {QStringLiteral("quantization"), quantization},
        {QStringLiteral("blurb"), blurb},
        {QStringLiteral("capability_tags"), QJsonArray::fromStringList(capabilityTags)},
        {QStringLiteral("headroom_required_gb"), headroomRequiredGB},
        {QStringLiteral("sha256_pending"), sha256Pending},
    };
    // Omitting absent notes keeps a fromJson round trip from turning them into present text.
    if (notes)
        object.insert(QStringLiteral("notes"), *notes);
    return object;
}

size_t qHash(const BrainStarter &starter, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, starter.tier);
    seed = combine(seed, starter.tierIndex);
    seed = combine(seed, starter.recommendedForRAMGB);
    seed = combine(seed, starter.modelID);
    seed = combine(seed, starter.displayName);
    seed = combine(seed, starter.sizeGB);
    seed = combine(seed, starter.family);
    seed = combine(seed, starter.quantization);
    seed = combine(seed, starter.blurb);
    seed = combine(seed, starter.capabilityTags);
    seed = combine(seed, starter.headroomRequiredGB);
    seed = combine(seed, starter.sha256Pending);
    // Presence is folded in before the text, so a starter without notes and one carrying notes
    // feed different inputs to the hash.
    seed = combine(seed, starter.notes.has_value());
    if (starter.notes)
        seed = combine(seed, *starter.notes);
    return seed;
}
