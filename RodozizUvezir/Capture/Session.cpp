/*
 * Turns one design session, and the variants, canvas edits and pinned comments inside it, into
 * JSON objects and back. Each record type builds its object directly and reads one back through a
 * Json::Reader. The reader collects missing or mistyped fields, and finish turns its state into a
 * value or an error. Session::fromJson also keeps a separate problem text for bad list items,
 * shared by the token loop and the three decodeAll calls, so the first bad item anywhere decides
 * the message. toJsonLine wraps toJson for line-per-session output.
 */
#include "Session.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Decodes the array under `key` into records and stops at the first item that is not an object or
// that Record::fromJson rejects.
template <typename Record>
QList<Record> decodeAll(Json::Reader &reader, const QString &key, QString *problem)
{
    QList<Record> records;
    const QJsonArray array = reader.requireArray(key);
    // The loop also checks the shared problem, so a problem found by an earlier list or the token
    // loop skips this list's items and leaves it empty; the session is rejected in that case
    // anyway.
    for (qsizetype i = 0; i < array.size() && problem->isEmpty(); ++i) {
        // This text only shows for non-objects: when fromJson fails, finish overwrites it with the
        // reader's own error.
        QString error = QStringLiteral("is not an object");
        std::optional<Record> record =
            array.at(i).isObject() ? Record::fromJson(array.at(i).toObject(), &error) : std::nullopt;
        if (record)
            records.append(std::move(*record));
        else
            *problem = QStringLiteral("'session.%1' item %2: %3").arg(key).arg(i).arg(error);
    }
    return records;
}

// Returns the filled record only if every read on the reader succeeded; otherwise it copies the
// reader's error out, when the caller asked for one.
template <typename Record>
std::optional<Record> finish(const Json::Reader &reader, Record record, QString *error)
{
    if (reader.ok())
        return record;
    if (error)
        *error = reader.error();
    return std::nullopt;
}

} // namespace

QJsonObject VariantRecord::toJson() const
{
    return {{QStringLiteral("lane"), lane}, {QStringLiteral("htmlHash"), htmlHash},
            {QStringLiteral("wasPromoted"), wasPromoted}};
}

std::optional<VariantRecord> VariantRecord::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("variant"));
    VariantRecord record;
    record.lane = reader.requireString(QStringLiteral("lane"));
    record.htmlHash = reader.requireString(QStringLiteral("htmlHash"));
    record.wasPromoted = reader.requireBool(QStringLiteral("wasPromoted"));
    return finish(reader, record, error);
}

QJsonObject EditRecord::toJson() const
{
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("selector"), selector},
            {QStringLiteral("before"), before}, {QStringLiteral("after"), after}};
}

std::optional<EditRecord> EditRecord::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("edit"));
    EditRecord record;
    record.kind = reader.requireString(QStringLiteral("kind"));
    record.selector = reader.requireString(QStringLiteral("selector"));
    record.before = reader.requireString(QStringLiteral("before"));
    record.after = reader.requireString(QStringLiteral("after"));
    return finish(reader, record, error);
}

QJsonObject CommentRecord::toJson() const
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("body"), body}};
}

std::optional<CommentRecord> CommentRecord::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("comment"));
    CommentRecord record;
    record.x = reader.requireNumber(QStringLiteral("x"));
    record.y = reader.requireNumber(QStringLiteral("y"));
    record.body = reader.requireString(QStringLiteral("body"));
    return finish(reader, record, error);
}

QJsonObject Session::toJson() const
{
    return {
        {QStringLiteral("sessionID"), sessionID},
        {QStringLiteral("projectID"), projectID},
        {QStringLiteral("startedAt"), Iso8601::format(startedAt)},
        {QStringLiteral("brief"), brief},
        {QStringLiteral("designTokensUsed"), QJsonArray::fromStringList(designTokensUsed)},
        {QStringLiteral("variants"), Json::arrayOf(variants)},
        {QStringLiteral("visualEdits"), Json::arrayOf(visualEdits)},
        {QStringLiteral("comments"), Json::arrayOf(comments)},
        {QStringLiteral("criticIssuesRaised"), criticIssuesRaised},
        {QStringLiteral("finalHTMLHash"), finalHTMLHash},
        {QStringLiteral("accepted"), accepted},
        {QStringLiteral("elapsedSeconds"), elapsedSeconds},
        {QStringLiteral("userHash"), userHash},
    };
}

QByteArray Session::toJsonLine() const
{
    // Compact output has no inner line breaks, so with the added line feed each session takes
    // exactly one line.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Session> Session::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("session"));
    QString problem;
    Session session;
    session.sessionID = reader.requireString(QStringLiteral("sessionID"));
    session.projectID = reader.requireString(QStringLiteral("projectID"));
    session.startedAt = reader.requireDate(QStringLiteral("startedAt"));
    session.brief = reader.requireString(QStringLiteral("brief"));
    for (const QJsonValue &token : reader.requireArray(QStringLiteral("designTokensUsed"))) {
        // Only the first non-string token sets the message; the loop still appends every token,
        // and a non-string one adds an empty text.
        if (!token.isString() && problem.isEmpty())
            problem = QStringLiteral("'session.designTokensUsed' must hold texts");
        session.designTokensUsed.append(token.toString());
    }
    session.variants = decodeAll<VariantRecord>(reader, QStringLiteral("variants"), &problem);
    session.visualEdits = decodeAll<EditRecord>(reader, QStringLiteral("visualEdits"), &problem);
    session.comments = decodeAll<CommentRecord>(reader, QStringLiteral("comments"), &problem);
    session.criticIssuesRaised = reader.requireInteger(QStringLiteral("criticIssuesRaised"));
    session.finalHTMLHash = reader.requireString(QStringLiteral("finalHTMLHash"));
    session.accepted = reader.requireBool(QStringLiteral("accepted"));
    session.elapsedSeconds = reader.requireInteger(QStringLiteral("elapsedSeconds"));
    session.userHash = reader.requireString(QStringLiteral("userHash"));
    // Every field is read before this check, whatever failed earlier.
    if (reader.ok() && problem.isEmpty())
        return session;
    if (error)
        *error = reader.ok() ? problem : reader.error();
    return std::nullopt;
}
