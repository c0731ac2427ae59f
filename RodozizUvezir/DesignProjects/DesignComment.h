#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One note pinned on a point of a design, kept with its project. The marker
// position is a fraction of the design's width and height, 0 at the top left.
struct DesignComment
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QUuid projectID MEMBER projectID)
    Q_PROPERTY(double markerX MEMBER markerX)
    Q_PROPERTY(double markerY MEMBER markerY)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    QUuid id;
    QUuid projectID;
    double markerX = 0;
    double markerY = 0;
    QString body;
    QString author;
    QDateTime createdAt;

    friend bool operator==(const DesignComment &, const DesignComment &) = default;

    // Exactly the seven keys; UUIDs in upper case, the date in whole seconds.
    QJsonObject toJson() const;
    // All seven keys required with their types; other keys are ignored.
    static std::optional<DesignComment> fromJson(const QJsonObject &object, QString *error = nullptr);
};

size_t qHash(const DesignComment &comment, size_t seed = 0);

Q_DECLARE_METATYPE(DesignComment)
