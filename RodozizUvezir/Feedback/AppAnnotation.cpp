/*
 * Converts a note to and from its JSON object and hashes it. toJson writes the id as canonical
 * text and createdAt in ISO 8601. fromJson reads all six fields back and returns nothing, with a
 * message in problem, when any field is missing, has the wrong type or does not parse.
 */
#include "AppAnnotation.h"

#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <QHashFunctions>

QString AppAnnotation::idText() const
{
    return UuidText::canonical(id);
}

QJsonObject AppAnnotation::toJson() const
{
    return {{QStringLiteral("id"), idText()},
            {QStringLiteral("x"), x},
            {QStringLiteral("y"), y},
            {QStringLiteral("body"), body},
            {QStringLiteral("routedTo"), routedTo},
            {QStringLiteral("createdAt"), Iso8601::format(createdAt)}};
}

std::optional<AppAnnotation> AppAnnotation::fromJson(const QJsonObject &object, QString *problem)
{
    Json::Reader reader(object);
    const QString idText = reader.requireString(QStringLiteral("id"));
    AppAnnotation note;
    note.x = reader.requireNumber(QStringLiteral("x"));
    note.y = reader.requireNumber(QStringLiteral("y"));
    note.body = reader.requireString(QStringLiteral("body"));
    note.routedTo = reader.requireString(QStringLiteral("routedTo"));
    const QString createdText = reader.requireString(QStringLiteral("createdAt"));
    // All five required reads happen first, so one check covers them all.
    if (!reader.ok()) {
        if (problem)
            *problem = reader.error();
        return std::nullopt;
    }
    const std::optional<QUuid> id = UuidText::parse(idText);
    const std::optional<QDateTime> created = Iso8601::parse(createdText);
    // The id is checked ahead of the date, so the message names the id when both fail.
    if (!id || !created) {
        if (problem)
            *problem = !id ? QStringLiteral("'id' is not a UUID") : QStringLiteral("'createdAt' is not a date");
        return std::nullopt;
    }
    note.id = *id;
    note.createdAt = *created;
    return note;
}

size_t qHash(const AppAnnotation &note, size_t seed)
{
    // Hashes the same six members that the defaulted == compares, so equal notes get equal hashes.
    return qHashMulti(seed, note.id, note.x, note.y, note.body, note.routedTo, note.createdAt);
}
