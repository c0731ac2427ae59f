#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One device found by a scan of the local network. JSON keys are the field
// names; the six non-optional fields are always written and required on read.
struct FleetNode
{
    // The kinds a scan reports; other texts are kept as they are.
    static inline const QString thisMac = QStringLiteral("thisMac");
    static inline const QString appleDevice = QStringLiteral("appleDevice");
    static inline const QString gpuBox = QStringLiteral("gpuBox");
    static inline const QString lanDevice = QStringLiteral("lanDevice");
    static inline const QString router = QStringLiteral("router");
    static inline const QString unknown = QStringLiteral("unknown");

    QString id;
    QString displayName;
    QString kind;
    bool reachable = false;
    std::optional<QString> cpu;
    std::optional<qint64> cpuCores;
    std::optional<double> ramGB;
    std::optional<QString> gpuName;
    std::optional<qint64> gpuCores;
    std::optional<double> vramGB;
    bool hasANE = false;
    std::optional<double> storageGB;
    std::optional<QString> tier;
    std::optional<QString> ipAddress;
    std::optional<QString> macAddress;
    bool runsOllama = false;

    static std::optional<FleetNode> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const FleetNode &, const FleetNode &) = default;
};

// The result of one network scan. All three keys are written and required.
struct FleetSnapshot
{
    QList<FleetNode> nodes;
    QDateTime scannedAt;
    bool consented = false;

    // `scannedAt` is an ISO-8601 UTC time with whole seconds.
    static std::optional<FleetSnapshot> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const FleetSnapshot &, const FleetSnapshot &) = default;
};
