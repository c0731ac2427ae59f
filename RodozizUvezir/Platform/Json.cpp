/*
 * Parses and writes JSON files, reads typed fields, and parses and formats ISO-8601 times. The to*
 * converters accept only the exact JSON type asked for; Reader builds on them, treats null as
 * absent and keeps the first problem it meets with its dotted location, so a caller reads every
 * field and then checks once through settle. Whole-file writes go through QSaveFile, and
 * appendLine keeps one compact record per line.
 */
#include "Json.h"

#include "FileModes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace Json {

namespace {

// wantObject must agree with T, true for QJsonObject and false for QJsonArray, as the two callers
// pass it.
template <typename T>
std::optional<T> parseAs(const QByteArray &bytes, QString *error, bool wantObject)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("malformed JSON at offset %1: %2")
                         .arg(parseError.offset)
                         .arg(parseError.errorString());
        return std::nullopt;
    }
    // Valid JSON of the other kind is refused with its own message.
    if (wantObject ? !document.isObject() : !document.isArray()) {
        if (error)
            *error = wantObject ? QStringLiteral("JSON is not an object")
                                : QStringLiteral("JSON is not an array");
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, QJsonObject>)
        return document.object();
    else
        return document.array();
}

} // namespace

std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error)
{
    return parseAs<QJsonObject>(bytes, error, true);
}

std::optional<QJsonArray> parseArray(const QByteArray &bytes, QString *error)
{
    return parseAs<QJsonArray>(bytes, error, false);
}

std::optional<QJsonObject> readObjectFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString parseError;
    auto object = parseObject(file.readAll(), &parseError);
    // A file that opens but fails to parse reports its path before the parser's message.
    if (!object && error)
        *error = path + QStringLiteral(": ") + parseError;
    return object;
}

std::optional<qint64> toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The parser keeps a number written as a whole one exactly when it fits.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    // A number written with a fraction or exponent lands here: 3.0 gives 3 and 2.5 nothing, and
    // 9007199254740992 below is 2^53.
    const double number = value.toDouble();
    // Whole numbers only, and only where a double still counts exactly.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

std::optional<double> toNumber(const QJsonValue &value)
{
    // No coercion: the text "5" is not a number, and toString and toBool are just as strict.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> toString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> toBool(const QJsonValue &value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QStringList> toStrings(const QJsonValue &value)
{
    // An empty array gives an empty list, while a single non-text element rejects the whole list.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// The reader holds the object, and the context prefixes each key it reports.
Reader::Reader(const QJsonObject &object, const QString &context)
    : m_object(object)
    , m_context(context)
{
}

bool Reader::has(const QString &key) const
{
    // A key holding null counts as absent, like a missing one.
    return !present(key).isUndefined();
}

QJsonValue Reader::present(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    // Mapping null to Undefined makes opt* return nothing and require* report the key as missing
    // for an explicit null.
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

// A problem the caller already set wins over the reader's; either one goes into *error when given,
// and true means there is neither.
bool settle(const Reader &reader, QString &problem, QString *error)
{
    if (problem.isEmpty())
        problem = reader.error();
    if (!problem.isEmpty() && error)
        *error = problem;
    return problem.isEmpty();
}

void Reader::fail(const QString &key, const QString &problem)
{
    // Only the first failure is kept, so one bad field is not buried under the ones after it.
    if (!m_error.isEmpty())
        return;
    const QString where = m_context.isEmpty() ? key : m_context + QLatin1Char('.') + key;
    // With context server, key port and problem "must be a whole number", the error reads
    // 'server.port' must be a whole number.
    m_error = QStringLiteral("'%1' %2").arg(where, problem);
}

// Each use defines optName, which gives nothing when the key is absent and records a failure when
// it holds the wrong type, and requireName, which records a missing key and gives Type{} on any
// failure.
#define DZ_JSON_FIELD(Type, Name, Convert, Expected)                                               \
    std::optional<Type> Reader::opt##Name(const QString &key)                                      \
    {                                                                                              \
        const QJsonValue value = present(key);                                                     \
        if (value.isUndefined())                                                                   \
            return std::nullopt;                                                                   \
        auto converted = Convert(value);                                                           \
        if (!converted)                                                                            \
            fail(key, QStringLiteral("must be ") + QLatin1String(Expected));                       \
        return converted;                                                                          \
    }                                                                                              \
    Type Reader::require##Name(const QString &key)                                                 \
    {                                                                                              \
        if (!has(key)) {                                                                           \
            fail(key, QStringLiteral("is missing"));                                               \
            return Type{};                                                                         \
        }                                                                                          \
        return opt##Name(key).value_or(Type{});                                                    \
    }

namespace {
std::optional<QJsonObject> toObject(const QJsonValue &value)
{
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}
std::optional<QJsonArray> toArray(const QJsonValue &value)
{
    return value.isArray() ? std::optional(value.toArray()) : std::nullopt;
}
std::optional<QDateTime> toDate(const QJsonValue &value)
{
    // Dates take only the strict form: UTC with a Z and no fraction.
    return value.isString() ? Iso8601::parse(value.toString()) : std::nullopt;
}
} // namespace

// The last argument completes the "must be" message each field reports.
DZ_JSON_FIELD(QString, String, toString, "text")
DZ_JSON_FIELD(qint64, Integer, toInteger, "a whole number")
DZ_JSON_FIELD(double, Number, toNumber, "a number")
DZ_JSON_FIELD(bool, Bool, toBool, "true or false")
DZ_JSON_FIELD(QDateTime, Date, toDate, "an ISO-8601 UTC time like 2025-03-01T09:30:00Z")
DZ_JSON_FIELD(QJsonObject, Object, toObject, "an object")
DZ_JSON_FIELD(QJsonArray, Array, toArray, "a list")
DZ_JSON_FIELD(QStringList, Strings, toStrings, "a list of text")

#undef DZ_JSON_FIELD

QString Reader::string(const QString &key, const QString &fallback)
{
    // A missing or null key quietly gives the fallback; a value of the wrong type gives it too but
    // still records the failure.
    return optString(key).value_or(fallback);
}

qint64 Reader::integer(const QString &key, qint64 fallback)
{
    return optInteger(key).value_or(fallback);
}

double Reader::number(const QString &key, double fallback)
{
    return optNumber(key).value_or(fallback);
}

bool Reader::boolean(const QString &key, bool fallback)
{
    return optBool(key).value_or(fallback);
}

bool writeBytesAtomically(const QString &path, const QByteArray &bytes, QString *error,
                          bool privateFile)
{
    // QSaveFile writes to a temporary file and only commit() puts it in place, so a failure leaves
    // the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The mode goes on the temporary file, so the data is never visible with looser rights.
    if (privateFile)
        file.setPermissions(FileModes::privateFile);
    // A short write can sit in the device's buffer; a flush that then fails
    // is not seen by commit(), which would move the cut file into place.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        // cancelWriting discards the temporary file; the target stays as it was.
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QJsonDocument &document, QString *error,
                         bool privateFile)
{
    // Written indented, unlike the compact records of appendLine.
    return writeBytesAtomically(path, document.toJson(QJsonDocument::Indented), error, privateFile);
}

bool writeFileAtomically(const QString &path, const QJsonObject &object, QString *error,
                         bool privateFile)
{
    return writeFileAtomically(path, QJsonDocument(object), error, privateFile);
}

bool writeFileAtomically(const QString &path, const QJsonArray &array, QString *error,
                         bool privateFile)
{
    return writeFileAtomically(path, QJsonDocument(array), error, privateFile);
}

bool appendLine(const QString &path, const QJsonObject &record, QString *error, bool privateFile)
{
    QFile file(path);
    // A new file is made with its final mode, so it is never seen with another.
    const bool opened = privateFile ? file.open(QIODevice::ReadWrite | QIODevice::Append, FileModes::privateFile)
                                    : file.open(QIODevice::ReadWrite | QIODevice::Append);
    if (!opened) {
        if (error)
            *error = QStringLiteral("cannot append to %1: %2").arg(path, file.errorString());
        return false;
    }

    QByteArray line;
    if (file.size() > 0) {
        // Append mode writes at the end whatever the position; reading needs a seek.
        file.seek(file.size() - 1);
        // A file whose last byte is not a newline gets one first, so the new record starts on its
        // own line.
        if (file.read(1) != "\n")
            line += '\n';
    }
    // Compact JSON holds no raw newline, so each record is exactly one line.
    line += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // A short write or a failed flush reports failure, though part of the line may already be in
    // the file.
    if (file.write(line) != line.size() || !file.flush()) {
        if (error)
            *error = QStringLiteral("cannot append to %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Json

namespace Iso8601 {

namespace {

enum class Fraction { refused, allowed };
enum class Zone { utcOnly, utcOrOffset };

// One pattern serves all four public forms; the two flags then refuse a fraction or an offset that
// the caller does not allow.
std::optional<QDateTime> parseForm(const QString &text, Fraction fraction, Zone zone)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    // Groups 1 to 6 are the date and time, 7 the fraction digits, 8 the Z, and 9 to 11 the
    // offset's sign, hours and minutes.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString fractionDigits = match.captured(7);
    const bool utc = !match.captured(8).isEmpty();
    if ((!fractionDigits.isEmpty() && fraction == Fraction::refused) || (!utc && zone == Zone::utcOnly))
        return std::nullopt;

    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Milliseconds are all a QDateTime keeps; further digits are dropped.
    const int milliseconds = fractionDigits.isEmpty() ? 0 : fractionDigits.left(3).leftJustified(3, u'0').toInt();
    // A fraction of .5 becomes 500 ms, and .123456 becomes 123.
    const QTime time(number(4), number(5), number(6), milliseconds);
    // QDate and QTime catch what the digit counts let through, such as month 13, February 30, hour
    // 24 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (!utc) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // +05:30 gives (5 × 60 + 30) × 60 = 19800 seconds, and a minus sign makes it −19800.
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The result is always in UTC: 09:30 at +01:00 becomes 08:30 UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace

std::optional<QDateTime> parse(const QString &text)
{
    // The strict form, the one Reader dates use: whole seconds and Z only.
    return parseForm(text, Fraction::refused, Zone::utcOnly);
}

std::optional<QDateTime> parseWithFractions(const QString &text)
{
    return parseForm(text, Fraction::allowed, Zone::utcOnly);
}

std::optional<QDateTime> parseWithOffset(const QString &text)
{
    return parseForm(text, Fraction::refused, Zone::utcOrOffset);
}

std::optional<QDateTime> parseAnyForm(const QString &text)
{
    return parseForm(text, Fraction::allowed, Zone::utcOrOffset);
}

QString format(const QDateTime &instant)
{
    // Whole seconds only, so any milliseconds are dropped; the instant is moved to UTC first so
    // that the Z holds.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QString formatWithMilliseconds(const QDateTime &instant)
{
    // Always three millisecond digits, the form parseWithFractions reads back.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

} // namespace Iso8601
