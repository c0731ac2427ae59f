/*
 * Converts review findings between their enum values, raw texts and JSON, and hashes them. The key
 * constants below are shared by fromJson and toJson, so an issue that is written out reads back
 * equal to itself. Severity and category travel as the raw texts from rawValue, and parsing them
 * back walks the lists from allSeverities and allCategories.
 */
#include "CriticIssue.h"

#include <QHash>

namespace {

const QString idKey = QStringLiteral("id");
const QString selectorKey = QStringLiteral("selector");
const QString severityKey = QStringLiteral("severity");
const QString categoryKey = QStringLiteral("category");
const QString messageKey = QStringLiteral("message");
const QString suggestionKey = QStringLiteral("suggestion");

// A missing key, a null and a non-string value all give nothing; an empty string still counts as a
// value.
std::optional<QString> stringAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

const QList<CriticIssue::Severity> &CriticIssue::allSeverities()
{
    // Lowest first, matching the enum; the fromRaw lookups try the values in this order.
    static const QList<Severity> all{Severity::info, Severity::warning, Severity::error};
    return all;
}

const QList<CriticIssue::Category> &CriticIssue::allCategories()
{
    static const QList<Category> all{Category::accessibility, Category::hierarchy, Category::layout,
                                     Category::other};
    return all;
}

QString CriticIssue::rawValue(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return QStringLiteral("info");
    case Severity::warning:
        return QStringLiteral("warning");
    case Severity::error:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the enum. It gives an empty text, which no fromRaw lookup
    // matches.
    return {};
}

QString CriticIssue::rawValue(Category category)
{
    switch (category) {
    case Category::accessibility:
        return QStringLiteral("accessibility");
    case Category::hierarchy:
        return QStringLiteral("hierarchy");
    case Category::layout:
        return QStringLiteral("layout");
    case Category::other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<CriticIssue::Severity> CriticIssue::severityFromRaw(const QString &raw)
{
    // A linear match against each known value's raw text, so "Warning" or " warning" gives
    // nothing.
    for (Severity severity : allSeverities()) {
        if (rawValue(severity) == raw)
            return severity;
    }
    return std::nullopt;
}

std::optional<CriticIssue::Category> CriticIssue::categoryFromRaw(const QString &raw)
{
    for (Category category : allCategories()) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

CriticIssue::CriticIssue(QUuid id, QString selector, Severity severity, Category category, QString message,
                         QString suggestion)
    : m_id(id)
    , m_selector(std::move(selector))
    , m_severity(severity)
    , m_category(category)
    , m_message(std::move(message))
    , m_suggestion(std::move(suggestion))
{
}

std::optional<CriticIssue> CriticIssue::fromJson(const QJsonObject &object)
{
    // All six fields are read before any check, and one missing or wrongly typed field rejects the
    // whole object.
    const auto idText = stringAt(object, idKey);
    const auto selector = stringAt(object, selectorKey);
    const auto severityText = stringAt(object, severityKey);
    const auto categoryText = stringAt(object, categoryKey);
    const auto message = stringAt(object, messageKey);
    const auto suggestion = stringAt(object, suggestionKey);
    if (!idText || !selector || !severityText || !categoryText || !message || !suggestion)
        return std::nullopt;
    // Text that is not a UUID gives a null QUuid, which is rejected.
    const QUuid id = QUuid::fromString(*idText);
    if (id.isNull())
        return std::nullopt;
    const auto severity = severityFromRaw(*severityText);
    const auto category = categoryFromRaw(*categoryText);
    // Here, unlike the parsing of model answers, an unknown severity or category text rejects the
    // object.
    if (!severity || !category)
        return std::nullopt;
    return CriticIssue(id, *selector, *severity, *category, *message, *suggestion);
}

QJsonObject CriticIssue::toJson() const
{
    // The id is written without braces, a form that QUuid::fromString reads back.
    return {
        {idKey, m_id.toString(QUuid::WithoutBraces)},
        {selectorKey, m_selector},
        {severityKey, rawValue(m_severity)},
        {categoryKey, rawValue(m_category)},
        {messageKey, m_message},
        {suggestionKey, m_suggestion},
    };
}

size_t qHash(const CriticIssue &issue, size_t seed) noexcept
{
    // Hashes every field that operator== compares, so equal issues hash equal; the enums go in as
    // their raw texts.
    return qHashMulti(seed, issue.id(), issue.selector(), CriticIssue::rawValue(issue.severity()),
                      CriticIssue::rawValue(issue.category()), issue.message(), issue.suggestion());
}
