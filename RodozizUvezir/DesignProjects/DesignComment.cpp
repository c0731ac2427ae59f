/*
 * Identifies which design a comment was pinned on by hashing the design's markup, counts
 * unresolved comments, and moves comments to and from JSON. toJson writes the optional designHash
 * and resolvedAt only when they are set. fromJson reads their absence back as an empty hash and an
 * unresolved comment, so a comment survives the round trip.
 */
#include "DesignComment.h"

#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <QCryptographicHash>
#include <QHashFunctions>

#include <algorithm>

namespace {

// A required UUID text; the reader remembers a bad one as its first problem.
QUuid requireUuid(Json::Reader &reader, const QString &key, QString *problem)
{
    // Once the reader has failed, on this key or an earlier one, nothing more is parsed, and
    // fromJson reports the reader's error instead.
    const QString text = reader.requireString(key);
    if (!reader.ok())
        return {};
    const std::optional<QUuid> uuid = UuidText::parse(text);
    // Only the first bad UUID is kept, so a bad id is reported over a bad projectID.
    if (!uuid && problem->isEmpty())
        *problem = QStringLiteral("'comment.%1' must be a UUID").arg(key);
    return uuid.value_or(QUuid());
}

} // namespace

bool DesignComment::belongsTo(const QString &design) const
{
    // An empty hash matches every design.
    return designHash.isEmpty() || designHash == designHashOf(design);
}

QString DesignComment::designHashOf(const QString &design)
{
    // SHA-256 of the trimmed UTF-8 markup as 64 lower-case hex characters, so markup that differs
    // only in surrounding whitespace hashes alike.
    return QString::fromLatin1(
        QCryptographicHash::hash(design.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex());
}

qsizetype DesignComment::openCount(const QList<DesignComment> &comments)
{
    return std::count_if(comments.cbegin(), comments.cend(),
                         [](const DesignComment &comment) { return !comment.isResolved(); });
}

QJsonObject DesignComment::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), UuidText::canonical(id)},
        {QStringLiteral("projectID"), UuidText::canonical(projectID)},
        {QStringLiteral("markerX"), markerX},
        {QStringLiteral("markerY"), markerY},
        {QStringLiteral("body"), body},
        {QStringLiteral("author"), author},
        {QStringLiteral("createdAt"), Iso8601::format(createdAt)},
    };
    if (!designHash.isEmpty())
        object.insert(QStringLiteral("designHash"), designHash);
    if (resolvedAt)
        object.insert(QStringLiteral("resolvedAt"), Iso8601::format(*resolvedAt));
    return object;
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
    // A missing designHash reads as empty, so such a comment belongs to every design.
    comment.designHash = reader.optString(QStringLiteral("designHash")).value_or(QString());
    comment.resolvedAt = reader.optDate(QStringLiteral("resolvedAt"));
    // Every field is read before this check. The reader's error outranks a UUID problem, and with
    // no error pointer the reason is dropped.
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
    // An unresolved comment hashes a null QDateTime in place of resolvedAt.
    return qHashMulti(seed, comment.id, comment.projectID, comment.markerX, comment.markerY, comment.body,
                      comment.author, comment.createdAt, comment.designHash,
                      comment.resolvedAt.value_or(QDateTime()));
}
