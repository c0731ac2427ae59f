#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One design concept: a title, the brief that describes it, and when it was
// made and last changed. Its id also names its folder on disk.
struct DesignProject
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString brief MEMBER brief)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)
    // As of the moment it is read.
    Q_PROPERTY(QString subtitle READ currentSubtitle)

public:
    static inline const QString untitled = QStringLiteral("Untitled Concept");

    QUuid id;
    QString title;
    QString brief;
    QDateTime createdAt;
    QDateTime updatedAt;

    friend bool operator==(const DesignProject &, const DesignProject &) = default;

    // A new id, "Untitled Concept", an empty brief, made and updated now.
    static DesignProject newDraft(const QDateTime &now = QDateTime::currentDateTimeUtc());

    // "draft · 5 min. ago" while the brief is empty, else "edited 5 min. ago".
    // Only emptiness counts: a brief of one space is edited.
    QString subtitle(const QDateTime &now) const;
    QString currentSubtitle() const { return subtitle(QDateTime::currentDateTimeUtc()); }

    // Exactly "brief", "createdAt", "id", "title", "updatedAt"; the id in upper
    // case, dates in whole seconds.
    QJsonObject toJson() const;
    // All five keys required with their types; other keys are ignored.
    static std::optional<DesignProject> fromJson(const QJsonObject &object, QString *error = nullptr);
};

size_t qHash(const DesignProject &project, size_t seed = 0);

Q_DECLARE_METATYPE(DesignProject)
