/*
 * Converts fleet scan results between these structs and JSON, and derives the small views the
 * fleet page reads from a snapshot. The snapshot's fromJson reads its own keys through a
 * Json::Reader and then hands each array element to FleetNode::fromJson. It stops at the first
 * problem and passes that text out through finish. Each toJson writes the required keys, plus only
 * those optional keys that hold a value. bridgeJSON builds its array text byte by byte with the
 * helpers below, parses it back, and falls back to "[]" when that parse fails.
 */
#include "FleetSnapshot.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

using Json::insertIfPresent;
using Json::variantOf;

// Turns a problem text into the boolean the fromJson functions test. An empty text means success
// and leaves *error untouched; any other text is copied out only when the caller passed a pointer.
bool finish(const QString &problem, QString *error)
{
    if (problem.isEmpty())
        return true;
    if (error)
        *error = problem;
    return false;
}

// A JSON string literal; everything but quotes, backslashes and control
// characters stays as it is.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    // Escaping works on UTF-8 bytes, so multi-byte characters pass through as their bytes. The
    // unsigned cast below keeps bytes from 0x80 up out of the control branch even where char is
    // signed.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

// The key is written without escaping, so callers pass plain literal keys, as bridgeJSON does.
void appendKey(QByteArray &out, const char *key)
{
    out += '"';
    out += key;
    out += "\":";
}

} // namespace

QString FleetNode::specSummary() const
{
    QStringList parts;
    // Memory is rounded to the nearest whole GB, so 15.6 gives "16 GB". A GPU name wins over the
    // CPU, and an empty text counts as missing for both.
    if (ramGB)
        parts << QString::number(qint64(std::round(*ramGB))) + QStringLiteral(" GB");
    if (gpuName && !gpuName->isEmpty())
        parts << *gpuName;
    else if (cpu && !cpu->isEmpty())
        parts << *cpu;
    if (runsOllama)
        parts << QStringLiteral("Ollama");
    // When runsOllama is set, parts already holds "Ollama", so the address is used only for a node
    // with nothing else to show. For example, 16 GB, "RTX 4090" and Ollama give "16 GB · RTX 4090
    // · Ollama".
    if (!runsOllama && parts.isEmpty())
        return ipAddress.value_or(QString());
    return parts.join(QStringLiteral(" · "));
}

std::optional<FleetNode> FleetNode::fromJson(const QJsonObject &object, QString *error)
{
    // All fields are read in turn and the reader's error text is checked once at the end; on
    // failure the caller gets no partial node.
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
    if (!finish(reader.error(), error))
        return std::nullopt;
    return node;
}

QJsonObject FleetNode::toJson() const
{
    // The six non-optional fields always go in. insertIfPresent leaves out optional fields with no
    // value, so fromJson reads them back as absent.
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("reachable"), reachable},
        {QStringLiteral("hasANE"), hasANE},
        {QStringLiteral("runsOllama"), runsOllama},
    };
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
    const QJsonArray nodes = reader.requireArray(QStringLiteral("nodes"));
    FleetSnapshot snapshot;
    snapshot.scannedAt = reader.requireDate(QStringLiteral("scannedAt"));
    snapshot.consented = reader.requireBool(QStringLiteral("consented"));
    QString problem = reader.error();
    // The loop runs only while no problem is known, so a reader error skips the nodes and the
    // first bad node ends the scan. A failing node's own message is wrapped with its index, e.g.
    // "fleetSnapshot.nodes[2]: <node message>".
    for (qsizetype i = 0; problem.isEmpty() && i < nodes.size(); ++i) {
        if (!nodes.at(i).isObject()) {
            problem = QStringLiteral("'fleetSnapshot.nodes[%1]' must be an object").arg(i);
        } else if (auto node = FleetNode::fromJson(nodes.at(i).toObject(), &problem)) {
            snapshot.nodes.append(std::move(*node));
        } else {
            problem = QStringLiteral("fleetSnapshot.nodes[%1]: %2").arg(i).arg(problem);
        }
    }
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

const FleetSnapshot &FleetSnapshot::empty()
{
    // Built once on first call and returned by reference, so every caller shares one object.
    static const FleetSnapshot none{{}, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), false};
    return none;
}

std::optional<FleetNode> FleetSnapshot::thisMac() const
{
    // Returns a copy of the first match; any later node of the same kind is ignored.
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [](const FleetNode &node) { return node.kind == FleetNode::thisMac; });
    if (found == nodes.end())
        return std::nullopt;
    return *found;
}

qsizetype FleetSnapshot::reachableCount() const
{
    return std::count_if(nodes.begin(), nodes.end(), [](const FleetNode &node) { return node.reachable; });
}

qsizetype FleetSnapshot::gpuPeerCount() const
{
    return std::count_if(nodes.begin(), nodes.end(), [](const FleetNode &node) { return node.runsOllama; });
}

// By hand, because QJsonObject would sort the keys the page reads in order.
QString FleetSnapshot::bridgeJSON() const
{
    QByteArray out = "[";
    for (const FleetNode &node : nodes) {
        // The size check puts a comma before every object except the first, because right after
        // the opening bracket the buffer holds one byte.
        out += out.size() > 1 ? ",{" : "{";
        // Each text field ends with a comma, so the two boolean fields after them write their own
        // values, the separator between them and the closing brace.
        const auto text = [&out](const char *key, const QString &value) {
            appendKey(out, key);
            appendJsonString(out, value);
            out += ',';
        };
        text("id", node.id);
        text("name", node.displayName);
        text("kind", node.kind);
        text("spec", node.specSummary());
        appendKey(out, "reachable");
        out += node.reachable ? "true," : "false,";
        appendKey(out, "gpu");
        out += node.runsOllama ? "true}" : "false}";
    }
    out += ']';
    // Parsing the finished text back decides the result: if it is not a readable array, the page
    // gets "[]" instead.
    QJsonParseError error;
    const bool readable = QJsonDocument::fromJson(out, &error).isArray() && error.error == QJsonParseError::NoError;
    return readable ? QString::fromUtf8(out) : QStringLiteral("[]");
}
