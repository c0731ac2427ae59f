/*
 * Converts a list of chat messages to a JSON array and back. Encoding writes one object per
 * message; the breakdown, the loop badge and the artifact list appear only when the message has
 * them. Decoding reads the same keys through a Json::Reader, then checks the parsed id, colour and
 * time. Nested badges and artifacts are decoded the same way. The first element that fails stops
 * decoding with its index and problem, and no partial list is returned.
 */
#include "ProjectConversation.h"

#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <QJsonObject>

namespace ProjectConversation {

namespace {

QJsonObject encodeBadge(const QualityLoopBadge &badge)
{
    // elapsedSeconds is stored as a plain number while the two counts are integers, matching
    // requireNumber and requireInteger in decodeBadge.
    return {{QStringLiteral("iterations"), badge.iterations},
            {QStringLiteral("issuesResolved"), badge.issuesResolved},
            {QStringLiteral("elapsedSeconds"), badge.elapsedSeconds},
            {QStringLiteral("stoppedReason"), badge.stoppedReason}};
}

QJsonObject encodeArtifact(const SkillArtifact &artifact)
{
    // The id is written in UuidText's canonical form and the time with milliseconds; dateOf reads
    // it back with Iso8601::parseAnyForm.
    return {{QStringLiteral("id"), UuidText::canonical(artifact.id)},
            {QStringLiteral("skillName"), artifact.skillName},
            {QStringLiteral("filePath"), artifact.filePath},
            {QStringLiteral("displayName"), artifact.displayName},
            {QStringLiteral("producedAt"), Iso8601::formatWithMilliseconds(artifact.producedAt)}};
}

QJsonObject encodeMessage(const ChatMessage &message)
{
    QJsonObject object{{QStringLiteral("id"), UuidText::canonical(message.id())},
                       {QStringLiteral("author"), message.author()},
                       {QStringLiteral("accent"), message.accent().name(QColor::HexArgb)},
                       {QStringLiteral("body"), message.body()},
                       {QStringLiteral("isError"), message.isError()},
                       {QStringLiteral("timestamp"), Iso8601::formatWithMilliseconds(message.timestamp())}};
    // decodeMessage reads this key with optString, so it may be absent from the file.
    Json::insertIfPresent(object, QStringLiteral("multiModelBreakdown"), message.multiModelBreakdown());
    if (message.qualityLoop())
        object.insert(QStringLiteral("qualityLoop"), encodeBadge(*message.qualityLoop()));
    // An empty artifact list writes no key at all; decodeMessage then falls back to an empty
    // array, so both cases read back the same.
    if (!message.skillArtifacts().isEmpty()) {
        QJsonArray artifacts;
        for (const SkillArtifact &artifact : message.skillArtifacts())
            artifacts.append(encodeArtifact(artifact));
        object.insert(QStringLiteral("skillArtifacts"), artifacts);
    }
    return object;
}

// Parses only while the reader reports no error from this or any earlier read. A missing key and
// an unparsable id therefore both give nullopt, and callers tell the two apart with reader.ok().
std::optional<QUuid> uuidOf(Json::Reader &reader, const QString &key)
{
    const QString text = reader.requireString(key);
    return reader.ok() ? UuidText::parse(text) : std::nullopt;
}

// Same pattern as uuidOf, for a date string.
std::optional<QDateTime> dateOf(Json::Reader &reader, const QString &key)
{
    const QString text = reader.requireString(key);
    return reader.ok() ? Iso8601::parseAnyForm(text) : std::nullopt;
}

// All four fields are read before a single check, and the reader keeps the failure it recorded.
// The int casts narrow whatever integer the reader returns.
std::optional<QualityLoopBadge> decodeBadge(const QJsonObject &object, QString *problem)
{
    Json::Reader reader(object, QStringLiteral("qualityLoop"));
    QualityLoopBadge badge;
    badge.iterations = int(reader.requireInteger(QStringLiteral("iterations")));
    badge.issuesResolved = int(reader.requireInteger(QStringLiteral("issuesResolved")));
    badge.elapsedSeconds = reader.requireNumber(QStringLiteral("elapsedSeconds"));
    badge.stoppedReason = reader.requireString(QStringLiteral("stoppedReason"));
    if (!reader.ok()) {
        *problem = reader.error();
        return std::nullopt;
    }
    return badge;
}

std::optional<SkillArtifact> decodeArtifact(const QJsonObject &object, QString *problem)
{
    Json::Reader reader(object, QStringLiteral("skillArtifact"));
    SkillArtifact artifact;
    const std::optional<QUuid> id = uuidOf(reader, QStringLiteral("id"));
    artifact.skillName = reader.requireString(QStringLiteral("skillName"));
    artifact.filePath = reader.requireString(QStringLiteral("filePath"));
    artifact.displayName = reader.requireString(QStringLiteral("displayName"));
    const std::optional<QDateTime> produced = dateOf(reader, QStringLiteral("producedAt"));
    // A missing or mistyped key leaves the reader in error, and its message is used. Otherwise the
    // string was present but failed to parse as an id or date, which the reader never saw, so a
    // fixed text is used.
    if (!reader.ok() || !id || !produced) {
        *problem = reader.ok() ? QStringLiteral("'skillArtifact' has a bad id or date") : reader.error();
        return std::nullopt;
    }
    artifact.id = *id;
    artifact.producedAt = *produced;
    return artifact;
}

std::optional<ChatMessage> decodeMessage(const QJsonObject &object, QString *problem)
{
    Json::Reader reader(object, QStringLiteral("message"));
    const std::optional<QUuid> id = uuidOf(reader, QStringLiteral("id"));
    const QString author = reader.requireString(QStringLiteral("author"));
    const QColor accent(reader.requireString(QStringLiteral("accent")));
    const QString body = reader.requireString(QStringLiteral("body"));
    const bool isError = reader.requireBool(QStringLiteral("isError"));
    const std::optional<QDateTime> timestamp = dateOf(reader, QStringLiteral("timestamp"));
    const std::optional<QString> breakdown = reader.optString(QStringLiteral("multiModelBreakdown"));
    const std::optional<QJsonObject> badgeObject = reader.optObject(QStringLiteral("qualityLoop"));
    const QJsonArray artifactArray = reader.optArray(QStringLiteral("skillArtifacts")).value_or(QJsonArray());
    // Key errors are reported before value errors. A message that lacks "body" and also has a bad
    // id reports the missing body.
    if (!reader.ok()) {
        *problem = reader.error();
        return std::nullopt;
    }
    // An accent string QColor cannot parse gives an invalid colour, which is rejected here
    // together with bad ids and times.
    if (!id || !timestamp || !accent.isValid()) {
        *problem = QStringLiteral("'message' has a bad id, accent or timestamp");
        return std::nullopt;
    }
    std::optional<QualityLoopBadge> badge;
    // The assignment inside the condition fills badge. On failure, decodeBadge has already written
    // problem, so the function just returns.
    if (badgeObject && !(badge = decodeBadge(*badgeObject, problem)))
        return std::nullopt;
    QList<SkillArtifact> artifacts;
    for (const QJsonValue &value : artifactArray) {
        std::optional<SkillArtifact> artifact =
            value.isObject() ? decodeArtifact(value.toObject(), problem) : std::nullopt;
        if (!artifact) {
            if (problem->isEmpty())
                *problem = QStringLiteral("'skillArtifacts' must hold objects");
            return std::nullopt;
        }
        // Every artifact must decode: one bad element rejects this message and, through decode,
        // the whole conversation.
        artifacts.append(std::move(*artifact));
    }
    // The stored id and timestamp are passed through, so a decoded message keeps the identity and
    // time it was saved with.
    return ChatMessage(author, accent, body, isError, *timestamp, breakdown, *id, badge, artifacts);
}

} // namespace

QJsonArray encode(const QList<ChatMessage> &messages)
{
    QJsonArray array;
    // Order is kept: element i of the array is messages[i], which decode relies on to restore the
    // chat as it was.
    for (const ChatMessage &message : messages)
        array.append(encodeMessage(message));
    return array;
}

// The first failure wins. For example, the fourth element with a bad id gives "message 3:
// 'message' has a bad id, accent or timestamp", because the index is zero-based. error may be
// null; the result is still nullopt.
std::optional<QList<ChatMessage>> decode(const QJsonArray &array, QString *error)
{
    QList<ChatMessage> messages;
    messages.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        // This default covers an element that is not an object, which never reaches decodeMessage
        // and so never sets problem.
        QString problem = QStringLiteral("is not an object");
        std::optional<ChatMessage> message =
            array.at(index).isObject() ? decodeMessage(array.at(index).toObject(), &problem) : std::nullopt;
        if (!message) {
            if (error)
                *error = QStringLiteral("message %1: %2").arg(index).arg(problem);
            return std::nullopt;
        }
        messages.append(std::move(*message));
    }
    return messages;
}

} // namespace ProjectConversation
