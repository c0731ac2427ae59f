#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One note pinned on the studio's window. x and y are fractions of the
// window's size and are kept as given, so a note outside the window stays
// outside it.
struct AppAnnotation
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(double x MEMBER x CONSTANT)
    Q_PROPERTY(double y MEMBER y CONSTANT)
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    Q_PROPERTY(QString routedTo MEMBER routedTo CONSTANT)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)

public:
    QUuid id;
    double x = 0;
    double y = 0;
    QString body;
    QString routedTo;
    QDateTime createdAt;

    QString idText() const;

    QJsonObject toJson() const;
    static std::optional<AppAnnotation> fromJson(const QJsonObject &object, QString *problem = nullptr);

    bool operator==(const AppAnnotation &) const = default;
};

size_t qHash(const AppAnnotation &note, size_t seed = 0);

Q_DECLARE_METATYPE(AppAnnotation)
