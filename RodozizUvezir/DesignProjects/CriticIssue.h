#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One finding of the Reviewer's audit of a design: where, how grave, what
// kind, and how to fix it. An immutable value; every finding has its own id,
// so two findings of equal text are still two findings.
class CriticIssue
{
public:
    // Ranked lowest first.
    enum class Severity { info, warning, error };
    enum class Category { accessibility, hierarchy, layout, other };

    static const QList<Severity> &allSeverities();
    static const QList<Category> &allCategories();
    static QString rawValue(Severity severity);
    static QString rawValue(Category category);
    // Exact, case-sensitive; nothing for any other text.
    static std::optional<Severity> severityFromRaw(const QString &raw);
    static std::optional<Category> categoryFromRaw(const QString &raw);

    CriticIssue() = default;
    CriticIssue(QUuid id, QString selector, Severity severity, Category category, QString message,
                QString suggestion);

    const QUuid &id() const { return m_id; }
    const QString &selector() const { return m_selector; }
    Severity severity() const { return m_severity; }
    Category category() const { return m_category; }
    const QString &message() const { return m_message; }
    const QString &suggestion() const { return m_suggestion; }

    // The strict form: all six keys with the right types, a valid id, and the
    // raw texts exactly; other keys are ignored.
    static std::optional<CriticIssue> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const CriticIssue &, const CriticIssue &) = default;

private:
    QUuid m_id;
    QString m_selector;
    Severity m_severity = Severity::info;
    Category m_category = Category::other;
    QString m_message;
    QString m_suggestion;
};
size_t qHash(const CriticIssue &issue, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(CriticIssue)
