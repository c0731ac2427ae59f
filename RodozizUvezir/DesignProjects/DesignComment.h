#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One note pinned on a point of a design, kept with its project. The marker
// position is a fraction of the design's width and height, 0 at the top left.
// A comment belongs to the design it was pinned on (by the hash of its
// markup; comments kept before designs were told apart have none), and is
// resolved once a revision that answered it brought a new design.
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
    Q_PROPERTY(QString designHash MEMBER designHash)
    Q_PROPERTY(bool resolved READ isResolved)

public:
    QUuid id;
    QUuid projectID;
    double markerX = 0;
    double markerY = 0;
    QString body;
    QString author;
    QDateTime createdAt;
    // 64 lower-case hex digits; empty when not known.
    QString designHash;
    std::optional<QDateTime> resolvedAt;

    bool isResolved() const { return resolvedAt.has_value(); }
    // Pinned on this design (trimmed markup), or on no design in particular.
    bool belongsTo(const QString &design) const;
    static QString designHashOf(const QString &design);
    static qsizetype openCount(const QList<DesignComment> &comments);

    friend bool operator==(const DesignComment &, const DesignComment &) = default;

    // The seven keys always, "designHash" and "resolvedAt" only when set;
    // UUIDs in upper case, dates in whole seconds.
    QJsonObject toJson() const;
    // The seven keys required with their types, the two others optional;
    // other keys are ignored.
    static std::optional<DesignComment> fromJson(const QJsonObject &object, QString *error = nullptr);
};

size_t qHash(const DesignComment &comment, size_t seed = 0);

Q_DECLARE_METATYPE(DesignComment)
