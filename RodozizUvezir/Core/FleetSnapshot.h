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

    // One line for the fleet page and the consent sheet: the memory in whole
    // GB, the GPU (else the CPU), "Ollama"; joined by " · ". A node with none
    // of these that runs no Ollama shows its address, or nothing.
    QString specSummary() const;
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

    // No nodes, scanned at the earliest date there is, not consented.
    static const FleetSnapshot &empty();

    // The first node of kind thisMac.
    std::optional<FleetNode> thisMac() const;
    qsizetype deviceCount() const { return nodes.size(); }
    qsizetype reachableCount() const;
    // Nodes that answered as Ollama servers, whatever their kind.
    qsizetype gpuPeerCount() const;

    // The compact array the fleet page draws: one object per node with the
    // keys "id", "name", "kind", "spec", "reachable", "gpu" in that order.
    // "[]" for no nodes, and should the text come out unreadable.
    QString bridgeJSON() const;
};
