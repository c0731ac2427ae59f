#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

// Forgiving reads for catalog records: a field that is absent, null or of
// another JSON type takes the caller's default instead of failing the record.
namespace LenientJson {

inline std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

inline QString text(const QJsonObject &object, const QString &key, const QString &fallback)
{
    return text(object, key).value_or(fallback);
}

inline std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

// A whole number within the signed 64-bit range; 1.5 or 1e20 take the fallback.
inline std::optional<qint64> exactWholeNumber(const QJsonValue &value)
{
    // toInteger answers its default for anything that is not exactly a 64-bit
    // whole number; two different defaults tell that case apart from a real value.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    return first == second ? std::optional(first) : std::nullopt;
}

inline qint64 wholeNumber(const QJsonObject &object, const QString &key, qint64 fallback)
{
    return exactWholeNumber(object.value(key)).value_or(fallback);
}

inline bool boolean(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// A list of texts; a list holding anything else counts as a wrong type.
inline QStringList textList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return {};
        texts.append(item.toString());
    }
    return texts;
}

} // namespace LenientJson
