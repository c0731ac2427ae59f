/*
 * Reads and writes cast members and their envelope as JSON, gives QML the optional fields as
 * variants, and hashes agents in step with equality. Agent::fromJson reads every field through one
 * Json::Reader and checks its error once, after all the reads. CastResponse::fromJson stops at the
 * first bad entry and prefixes that entry's error with its index. toJson writes only the nine JSON
 * fields, so charter, charterSnippet and backingModel do not survive a round trip through JSON.
 */
#include "Agent.h"

#include "Core/CastAccent.h"
#include "Platform/Json.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace {

using Json::insertIfPresent;
using Json::variantOf;

const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString titleKey = QStringLiteral("title");
const QString roleKey = QStringLiteral("role");
const QString seatKey = QStringLiteral("seat_index");
const QString primaryKey = QStringLiteral("color_primary");
const QString accentKey = QStringLiteral("color_accent");
const QString avatarKey = QStringLiteral("avatar_id");
const QString statusKey = QStringLiteral("default_status");

template <typename T>
size_t combineOptional(size_t seed, const std::optional<T> &value)
{
    // The presence flag is mixed in before the value, so an absent role and a present empty role
    // feed different inputs into the hash.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.has_value());
    return value ? combine(seed, *value) : seed;
}

} // namespace

Agent::Agent(QString id, QString name, QString title, std::optional<QString> role, std::optional<int> seatIndex,
             std::optional<QString> colorPrimary, std::optional<QString> colorAccent,
             std::optional<QString> avatarID, std::optional<QString> defaultStatus,
             std::optional<QString> charter, std::optional<QString> charterSnippet,
             std::optional<QString> backingModel)
    : id(std::move(id))
    , name(std::move(name))
    , title(std::move(title))
    , role(std::move(role))
    , seatIndex(seatIndex)
    , colorPrimary(std::move(colorPrimary))
    , colorAccent(std::move(colorAccent))
    , avatarID(std::move(avatarID))
    , defaultStatus(std::move(defaultStatus))
    , charter(std::move(charter))
    , charterSnippet(std::move(charterSnippet))
    , backingModel(std::move(backingModel))
{
}

QColor Agent::accentColor() const
{
    // Uses colorPrimary, not colorAccent; falls back to secondaryColor() whenever colorFromHex
    // yields nothing.
    return colorFromHex(colorPrimary).value_or(secondaryColor());
}

std::optional<Agent> Agent::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("agent"));
    Agent agent;
    agent.id = reader.requireString(idKey);
    agent.name = reader.requireString(nameKey);
    agent.title = reader.requireString(titleKey);
    agent.role = reader.optString(roleKey);
    // Read as a wider integer and narrowed only once it is known to fit in an int.
    const auto seat = reader.optInteger(seatKey);
    agent.colorPrimary = reader.optString(primaryKey);
    agent.colorAccent = reader.optString(accentKey);
    agent.avatarID = reader.optString(avatarKey);
    agent.defaultStatus = reader.optString(statusKey);

    QString problem = reader.error();
    // The range check runs only when the reader reported nothing, so the reader's own problem is
    // the one returned; a seat of 3000000000 fails here as out of range.
    if (problem.isEmpty() && seat && (*seat < std::numeric_limits<int>::min() || *seat > std::numeric_limits<int>::max()))
        problem = QStringLiteral("'agent.seat_index' is out of range");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        // The partly filled agent is dropped, and the reason is written only when the caller
        // passed somewhere to put it.
        return std::nullopt;
    }
    // Assigned only after the range check, so int(*seat) cannot truncate.
    if (seat)
        agent.seatIndex = int(*seat);
    return agent;
}

QJsonObject Agent::toJson() const
{
    QJsonObject object{{idKey, id}, {nameKey, name}, {titleKey, title}};
    insertIfPresent(object, roleKey, role);
    insertIfPresent(object, seatKey, seatIndex);
    insertIfPresent(object, primaryKey, colorPrimary);
    insertIfPresent(object, accentKey, colorAccent);
    insertIfPresent(object, avatarKey, avatarID);
    insertIfPresent(object, statusKey, defaultStatus);
    return object;
}

QVariant Agent::roleValue() const { return variantOf(role); }
QVariant Agent::seatIndexValue() const { return variantOf(seatIndex); }
QVariant Agent::colorPrimaryValue() const { return variantOf(colorPrimary); }
QVariant Agent::colorAccentValue() const { return variantOf(colorAccent); }
QVariant Agent::avatarIDValue() const { return variantOf(avatarID); }
QVariant Agent::defaultStatusValue() const { return variantOf(defaultStatus); }
QVariant Agent::charterValue() const { return variantOf(charter); }
QVariant Agent::charterSnippetValue() const { return variantOf(charterSnippet); }
QVariant Agent::backingModelValue() const { return variantOf(backingModel); }

// Combines the same twelve fields that the defaulted == compares, soul texts included, so equal
// agents always hash alike.
size_t qHash(const Agent &agent, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, agent.id);
    seed = combine(seed, agent.name);
    seed = combine(seed, agent.title);
    seed = combineOptional(seed, agent.role);
    seed = combineOptional(seed, agent.seatIndex);
    seed = combineOptional(seed, agent.colorPrimary);
    seed = combineOptional(seed, agent.colorAccent);
    seed = combineOptional(seed, agent.avatarID);
    seed = combineOptional(seed, agent.defaultStatus);
    seed = combineOptional(seed, agent.charter);
    seed = combineOptional(seed, agent.charterSnippet);
    seed = combineOptional(seed, agent.backingModel);
    return seed;
}

std::optional<CastResponse> CastResponse::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("cast response"));
    const QJsonArray list = reader.requireArray(QStringLiteral("cast"));
    QString problem = reader.error();
    CastResponse response;
    // The problem test in the condition stops the loop after the first failing entry, and before
    // any entry when "cast" itself was missing or not an array.
    for (qsizetype i = 0; problem.isEmpty() && i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            problem = QStringLiteral("'cast[%1]' must be an object").arg(i);
            break;
        }
        // Agent::fromJson writes its reason into problem, which is then rewritten as "cast[i]: "
        // plus that reason.
        if (auto agent = Agent::fromJson(list.at(i).toObject(), &problem))
            response.cast.append(std::move(*agent));
        else
            problem = QStringLiteral("cast[%1]: %2").arg(i).arg(problem);
    }
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        // Any failure discards the agents already parsed; a cast list is never returned in part.
        return std::nullopt;
    }
    return response;
}

QJsonObject CastResponse::toJson() const
{
    QJsonArray list;
    for (const Agent &agent : cast)
        list.append(agent.toJson());
    // An empty cast is written as {"cast": []}.
    return {{QStringLiteral("cast"), list}};
}
