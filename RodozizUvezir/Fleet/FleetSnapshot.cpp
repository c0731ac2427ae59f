/*
 * Converts fleet nodes and snapshots to and from JSON objects. Reading goes through a Json::Reader
 * and yields nothing, together with a message, when any required field is missing or has the wrong
 * type. Writing always emits the required fields and emits optional fields only when they are set,
 * so a value written and then read back compares equal.
 */
#include "FleetSnapshot.h"

#include "Platform/Json.h"

#include <QJsonArray>

namespace {

using Json::insertIfPresent;
using Json::variantOf;

// An empty problem means success. Otherwise the problem is copied into `error` when a pointer is
// given, and the result is false.
bool finish(const QString &problem, QString *error)
{
    if (problem.isEmpty())
        return true;
    if (error)
        *error = problem;
    return false;
}

} // namespace

std::optional<FleetNode> FleetNode::fromJson(const QJsonObject &object, QString *error)
{
    // Every field is read first. The reader's error is checked once, after all reads.
    Json::Reader reader(object, QStringLiteral("fleet node"));
    FleetNode node;
    node.id = reader.requireString(QStringLiteral("id"));
    node.displayName = reader.requireString(QStringLiteral("displayName"));
    node.kind = reader.requireString(QStringLiteral("kind"));
    node.reachable = reader.requireBool(QStringLiteral("reachable"));
    node.cpu = reader.optString(QStringLiteral("cpu"));
    node.cpuCores = reader.optInteger(QStringLiteral("cpuCores"));
    node.ramGB = reader.optNumber(QStringLiteral("ramGB"));
    node.gpuName = reader.optString(QStringLiteral("gpuName"));
    node.gpuCores = reader.optInteger(QStringLiteral("gpuCores"));
    node.vramGB = reader.optNumber(QStringLiteral("vramGB"));
    node.hasANE = reader.requireBool(QStringLiteral("hasANE"));
    node.storageGB = reader.optNumber(QStringLiteral("storageGB"));
    node.tier = reader.optString(QStringLiteral("tier"));
    node.ipAddress = reader.optString(QStringLiteral("ipAddress"));
    node.macAddress = reader.optString(QStringLiteral("macAddress"));
    node.runsOllama = reader.requireBool(QStringLiteral("runsOllama"));
    // Any problem discards the partly filled node, so callers never see one.
    if (!finish(reader.error(), error))
        return std::nullopt;
    return node;
}

QJsonObject FleetNode::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("reachable"), reachable},
        {QStringLiteral("hasANE"), hasANE},
        {QStringLiteral("runsOllama"), runsOllama},
    };
    // An unset optional writes no key, and reading it back leaves the field unset again.
    insertIfPresent(object, QStringLiteral("cpu"), cpu);
    insertIfPresent(object, QStringLiteral("cpuCores"), cpuCores);
    insertIfPresent(object, QStringLiteral("ramGB"), ramGB);
    insertIfPresent(object, QStringLiteral("gpuName"), gpuName);
    insertIfPresent(object, QStringLiteral("gpuCores"), gpuCores);
    insertIfPresent(object, QStringLiteral("vramGB"), vramGB);
    insertIfPresent(object, QStringLiteral("storageGB"), storageGB);
    insertIfPresent(object, QStringLiteral("tier"), tier);
    insertIfPresent(object, QStringLiteral("ipAddress"), ipAddress);
    insertIfPresent(object, QStringLiteral("macAddress"), macAddress);
    return object;
}

std::optional<FleetSnapshot> FleetSnapshot::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("fleetSnapshot"));
    // The array and the two fields are read before the loop. A problem with any of them stops the
    // loop before the first node.
    const QJsonArray nodes = reader.requireArray(QStringLiteral("nodes"));
    FleetSnapshot snapshot;
    snapshot.scannedAt = reader.requireDate(QStringLiteral("scannedAt"));
    snapshot.consented = reader.requireBool(QStringLiteral("consented"));
    QString problem = reader.error();
    // Stops at the first bad element. If nodes[2] lacks "kind", the message becomes
    // "fleetSnapshot.nodes[2]: " followed by the node's own message.
    for (qsizetype i = 0; problem.isEmpty() && i < nodes.size(); ++i) {
        if (!nodes.at(i).isObject()) {
            problem = QStringLiteral("'fleetSnapshot.nodes[%1]' must be an object").arg(i);
        } else if (auto node = FleetNode::fromJson(nodes.at(i).toObject(), &problem)) {
            snapshot.nodes.append(std::move(*node));
        } else {
            problem = QStringLiteral("fleetSnapshot.nodes[%1]: %2").arg(i).arg(problem);
        }
    }
    // On any problem no snapshot is returned, not even the nodes read before the bad one.
    if (!finish(problem, error))
        return std::nullopt;
    return snapshot;
}

QJsonObject FleetSnapshot::toJson() const
{
    QJsonArray list;
    for (const FleetNode &node : nodes)
        list.append(node.toJson());
    return {
        {QStringLiteral("nodes"), list},
        {QStringLiteral("scannedAt"), Iso8601::format(scannedAt)},
        {QStringLiteral("consented"), consented},
    };
}
