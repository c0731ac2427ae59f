/*
 * Creates, describes, serialises and hashes DesignProject values. newDraft stamps both dates with
 * one instant, and subtitle picks its prefix from whether the brief is empty. toJson and fromJson
 * are a matching pair built on Iso8601, Json::Reader and UuidText. qHash covers the same five
 * fields as the defaulted operator==.
 */
#include "DesignProject.h"

#include "Adapters/RelativeTimePhrase.h"
#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <QHashFunctions>

DesignProject DesignProject::newDraft(const QDateTime &now)
{
    // Both dates take the same `now`, so a fresh draft reads as made and edited at the same
    // moment.
    return {QUuid::createUuid(), untitled, QString(), now, now};
}

QString DesignProject::subtitle(const QDateTime &now) const
{
    // The phrase is measured from updatedAt, never createdAt.
    const QString when = RelativeTimePhrase::text(updatedAt, now);
    return brief.isEmpty() ? QStringLiteral("draft · ") + when : QStringLiteral("edited ") + when;
}

QJsonObject DesignProject::toJson() const
{
    return {
        {QStringLiteral("id"), UuidText::canonical(id)},
        {QStringLiteral("title"), title},
        {QStringLiteral("brief"), brief},
        {QStringLiteral("createdAt"), Iso8601::format(createdAt)},
        {QStringLiteral("updatedAt"), Iso8601::format(updatedAt)},
    };
}

std::optional<DesignProject> DesignProject::fromJson(const QJsonObject &object, QString *error)
{
    // Every field is asked for before the reader's error is read, so one call reports whatever the
    // reader gathered across all of them.
    Json::Reader reader(object, QStringLiteral("project"));
    const QString idText = reader.requireString(QStringLiteral("id"));
    DesignProject project;
    project.title = reader.requireString(QStringLiteral("title"));
    project.brief = reader.requireString(QStringLiteral("brief"));
    project.createdAt = reader.requireDate(QStringLiteral("createdAt"));
    project.updatedAt = reader.requireDate(QStringLiteral("updatedAt"));
    QString problem = reader.error();
    const std::optional<QUuid> id = UuidText::parse(idText);
    // The UUID message is used only when the reader reported nothing, so the reader's own error
    // takes precedence.
    if (problem.isEmpty() && !id)
        problem = QStringLiteral("'project.id' must be a UUID");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    // Reached only with an id present: a failed parse always leaves `problem` non-empty above.
    project.id = *id;
    return project;
}

size_t qHash(const DesignProject &project, size_t seed)
{
    // The same five fields as operator==, so equal projects always hash equally.
    return qHashMulti(seed, project.id, project.title, project.brief, project.createdAt, project.updatedAt);
}
