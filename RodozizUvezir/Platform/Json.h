#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Strict JSON reading and the studio's way of writing JSON files.
namespace Json {

// Parses bytes that must hold one JSON object; `error` says why not.
std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error = nullptr);
std::optional<QJsonArray> parseArray(const QByteArray &bytes, QString *error = nullptr);
std::optional<QJsonObject> readObjectFile(const QString &path, QString *error = nullptr);

// Single-value conversions. A whole number is accepted as an integer even when
// written 1.0; 1.5 and "1" are not integers. A number written without fraction
// or exponent counts in the whole 64-bit range; one that only a double holds
// counts while the double holds it exactly.
std::optional<qint64> toInteger(const QJsonValue &value);
std::optional<double> toNumber(const QJsonValue &value);
std::optional<QString> toString(const QJsonValue &value);
std::optional<bool> toBool(const QJsonValue &value);
// A list whose every element is text.
std::optional<QStringList> toStrings(const QJsonValue &value);

// Each record's `toJson()`, in order.
template<typename Record>
QJsonArray arrayOf(const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records)
        array.append(record.toJson());
    return array;
}

// Reads typed fields of one object and remembers the first problem. A present
// null counts as absent. Optional reads of a wrong type are errors too, so a
// record with a bad field is refused rather than silently half-read.
class Reader
{
public:
    explicit Reader(const QJsonObject &object, const QString &context = {});

    QString requireString(const QString &key);
    qint64 requireInteger(const QString &key);
    double requireNumber(const QString &key);
    bool requireBool(const QString &key);
    QDateTime requireDate(const QString &key);
    QJsonObject requireObject(const QString &key);
    QJsonArray requireArray(const QString &key);
    QStringList requireStrings(const QString &key);

    std::optional<QString> optString(const QString &key);
    std::optional<qint64> optInteger(const QString &key);
    std::optional<double> optNumber(const QString &key);
    std::optional<bool> optBool(const QString &key);
    std::optional<QDateTime> optDate(const QString &key);
    std::optional<QJsonObject> optObject(const QString &key);
    std::optional<QJsonArray> optArray(const QString &key);
    std::optional<QStringList> optStrings(const QString &key);

    // Fallback readers for fields that have a default.
    QString string(const QString &key, const QString &fallback = {});
    qint64 integer(const QString &key, qint64 fallback = 0);
    double number(const QString &key, double fallback = 0);
    bool boolean(const QString &key, bool fallback = false);

    bool has(const QString &key) const;
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    const QJsonObject &object() const { return m_object; }

private:
    QJsonValue present(const QString &key) const;
    void fail(const QString &key, const QString &problem);

    QJsonObject m_object;
    QString m_context;
    QString m_error;
};

// A required list under `key` whose every element is an object that
// `Record::fromJson(object, &problem)` reads. The first problem, with the
// element's place ("lanes[2]: ..."), lands in `problem`; nothing is read once
// `problem` holds one.
template <typename Record>
QList<Record> readRecords(Reader &reader, const QString &key, QString &problem)
{
    if (!problem.isEmpty())
        return {};
    const QJsonArray array = reader.requireArray(key);
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QString where = QStringLiteral("%1[%2]").arg(key, QString::number(index));
        if (!array.at(index).isObject()) {
            problem = QStringLiteral("'%1' must be an object").arg(where);
            break;
        }
        QString recordProblem;
        std::optional<Record> record = Record::fromJson(array.at(index).toObject(), &recordProblem);
        if (!record) {
            problem = where + QStringLiteral(": ") + recordProblem;
            break;
        }
        records.append(std::move(*record));
    }
    return records;
}

// The reader's first problem, else `problem`, handed to `error`; true when
// there is none.
bool settle(const Reader &reader, QString &problem, QString *error);

// Writes `value` under `key` only when it is present: absent optionals are
// left out of a record, never written as null.
template <typename T>
void insertIfPresent(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, *value);
}

// An optional as QML sees it: the value, or undefined.
template <typename T>
QVariant variantOf(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Pretty-printed JSON with sorted keys, written atomically: the old file stays
// whole until the new one is complete, and the file mode is set before the
// data becomes visible under its name.
bool writeFileAtomically(const QString &path, const QJsonDocument &document,
                         QString *error = nullptr, bool privateFile = true);
bool writeFileAtomically(const QString &path, const QJsonObject &object,
                         QString *error = nullptr, bool privateFile = true);
bool writeFileAtomically(const QString &path, const QJsonArray &array,
                         QString *error = nullptr, bool privateFile = true);

// Writes bytes atomically with the same guarantees.
bool writeBytesAtomically(const QString &path, const QByteArray &bytes,
                          QString *error = nullptr, bool privateFile = true);

// Appends one compact JSON line. The file is never rewritten; when it does not
// end with a newline one is added first so records never run together.
bool appendLine(const QString &path, const QJsonObject &record, QString *error = nullptr,
                bool privateFile = true);

} // namespace Json

// ISO-8601 instants (RFC 3339 date-times), read as the same instant in UTC.
// The strict form is "2025-03-01T09:30:00Z"; the others also take a fraction
// of a second ("2025-03-01T09:30:00.5Z", any number of digits, milliseconds
// kept) or an offset in place of the "Z" ("2025-03-01T10:30:00+01:00"), as
// outside servers and catalog files write them.
namespace Iso8601 {
std::optional<QDateTime> parse(const QString &text);
std::optional<QDateTime> parseWithFractions(const QString &text);
std::optional<QDateTime> parseWithOffset(const QString &text);
std::optional<QDateTime> parseAnyForm(const QString &text);
QString format(const QDateTime &instant);
QString formatWithMilliseconds(const QDateTime &instant);
} // namespace Iso8601
