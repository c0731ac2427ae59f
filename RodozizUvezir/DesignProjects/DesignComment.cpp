#include "DesignComment.h"

#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <QHashFunctions>

namespace {

// A required UUID text; the reader remembers a bad one as its first problem.
QUuid requireUuid(Json::Reader &reader, const QString &key, QString *problem)
{
    const QString text = reader.requireString(key);
    if (!reader.ok())
        return {};
    const std::optional<QUuid> uuid = UuidText::parse(text);
    if (!uuid && problem->isEmpty())
        *problem = QStringLiteral("'comment.%1' must be a UUID").arg(key);
    return uuid.value_or(QUuid());
}

} // namespace

QJsonObject DesignComment::toJson() const
{
    return {
        {QStringLiteral("id"), UuidText::canonical(id)},
        {QStringLiteral("projectID"), UuidText::canonical(projectID)},
        {QStringLiteral("markerX"), markerX},
        {QStringLiteral("markerY"), markerY},
        {QStringLiteral("body"), body},
        {QStringLiteral("author"), author},
        {QStringLiteral("createdAt"), Iso8601::format(createdAt)},
    };
}

std::optional<DesignComment> DesignComment::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("comment"));
    QString uuidProblem;
    DesignComment comment;
    comment.id = requireUuid(reader, QStringLiteral("id"), &uuidProblem);
    comment.projectID = requireUuid(reader, QStringLiteral("projectID"), &uuidProblem);
    comment.markerX = reader.requireNumber(QStringLiteral("markerX"));
    comment.markerY = reader.requireNumber(QStringLiteral("markerY"));
    comment.body = reader.requireString(QStringLiteral("body"));
    comment.author = reader.requireString(QStringLiteral("author"));
    comment.createdAt = reader.requireDate(QStringLiteral("createdAt"));
    const QString problem = reader.ok() ? uuidProblem : reader.error();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return comment;
}

size_t qHash(const DesignComment &comment, size_t seed)
{
    return qHashMulti(seed, comment.id, comment.projectID, comment.markerX, comment.markerY, comment.body,
                      comment.author, comment.createdAt);
}
