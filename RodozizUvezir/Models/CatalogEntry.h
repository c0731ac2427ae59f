#pragma once

#include "AuthRequirement.h"

#include <QJsonObject>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include <optional>

// One model of the model catalog. Read leniently: only "id" and
// "display_name" are required; every other field that is absent, null or of
// another type takes its default.
class CatalogEntry
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(double sizeGB MEMBER sizeGB)
    Q_PROPERTY(QString family MEMBER family)
    Q_PROPERTY(QString quantization MEMBER quantization)
    Q_PROPERTY(QStringList capabilityTags MEMBER capabilityTags)
    Q_PROPERTY(QStringList recommendedFor MEMBER recommendedFor)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(AuthRequirement requiredAuth MEMBER requiredAuth)
    Q_PROPERTY(bool reachableTested MEMBER reachableTested)
    Q_PROPERTY(QString lane MEMBER lane)
    // null when the catalog gives no figure
    Q_PROPERTY(QVariant requiredMemoryGB READ requiredMemoryGBValue)
public:
    static inline const QString defaultLane = QStringLiteral("dazerorFree");

    CatalogEntry() = default;
    CatalogEntry(QString id, QString displayName, double sizeGB, QString family, QString quantization,
                 QStringList capabilityTags, QStringList recommendedFor, QString description,
                 AuthRequirement requiredAuth, bool reachableTested, QString lane,
                 std::optional<double> requiredMemoryGB);

    QString id;
    QString displayName;
    double sizeGB = 0;
    QString family;
    QString quantization;
    QStringList capabilityTags;
    QStringList recommendedFor;
    QString description;
    AuthRequirement requiredAuth = AuthRequirement::none;
    bool reachableTested = false;
    QString lane = defaultLane;
    std::optional<double> requiredMemoryGB;

    // Nothing when "id" or "display_name" is not text; `error` says which.
    static std::optional<CatalogEntry> fromJson(const QJsonValue &value, QString *error = nullptr);
    // Every field under its key; "required_memory_gb" only when there is one.
    QJsonObject toJson() const;

    friend bool operator==(const CatalogEntry &a, const CatalogEntry &b);
    friend bool operator!=(const CatalogEntry &a, const CatalogEntry &b) { return !(a == b); }

private:
    QVariant requiredMemoryGBValue() const;
};

size_t qHash(const CatalogEntry &entry, size_t seed = 0) noexcept;
