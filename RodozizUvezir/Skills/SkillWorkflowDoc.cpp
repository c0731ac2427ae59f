/*
 * Reads and writes the workflow document as JSON. Each type's toJson builds an object from its
 * fields. Each fromJson reads every field through a Json::Reader and returns nullopt when
 * Json::settle rejects the reader together with any extra problem. Nested lists go through
 * Json::readRecords, which reports into the caller's problem string. decode parses the bytes into
 * one object before handing it to SkillWorkflowDoc::fromJson, and the …Value methods wrap lists
 * and the optional timestamp as QVariants for QML.
 */
#include "SkillWorkflowDoc.h"

#include "Platform/Json.h"
#include "Platform/UuidText.h"

#include <cmath>

namespace {

// One shared key string for the id of nodes, edges and workflows.
const QString idKey = QStringLiteral("id");

template <typename T>
QVariantList variantList(const QList<T> &items)
{
    QVariantList list;
    // Reserves once, so appending each wrapped item does not reallocate.
    list.reserve(items.size());
    for (const T &item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

} // namespace

void SkillNode::setPosition(const QPointF &point)
{
    x = point.x();
    y = point.y();
}

QJsonObject SkillNode::toJson() const
{
    return {
        {idKey, id},
        {QStringLiteral("skillID"), skillID},
        {QStringLiteral("agentID"), agentID},
        {QStringLiteral("title"), title},
        {QStringLiteral("x"), x},
        {QStringLiteral("y"), y},
    };
}

std::optional<SkillNode> SkillNode::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("node"));
    SkillNode node;
    node.id = reader.requireString(idKey);
    node.skillID = reader.requireString(QStringLiteral("skillID"));
    node.agentID = reader.requireString(QStringLiteral("agentID"));
    node.title = reader.requireString(QStringLiteral("title"));
    node.x = reader.requireNumber(QStringLiteral("x"));
    node.y = reader.requireNumber(QStringLiteral("y"));
    QString problem;
    // The finiteness check runs only when every read succeeded, so a missing or wrongly typed x or
    // y is reported as such rather than as not finite.
    if (reader.ok() && !(std::isfinite(node.x) && std::isfinite(node.y)))
        problem = QStringLiteral("'node.x' and 'node.y' must be finite numbers");
    // Returns nullopt whenever Json::settle rejects the reader's state together with the extra
    // problem.
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return node;
}

QJsonObject SkillEdge::toJson() const
{
    return {
        {idKey, id},
        {QStringLiteral("fromNodeID"), fromNodeID},
        {QStringLiteral("toNodeID"), toNodeID},
    };
}

std::optional<SkillEdge> SkillEdge::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("edge"));
    SkillEdge edge;
    edge.id = reader.requireString(idKey);
    edge.fromNodeID = reader.requireString(QStringLiteral("fromNodeID"));
    edge.toNodeID = reader.requireString(QStringLiteral("toNodeID"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return edge;
}

QString SkillWorkflow::newID()
{
    // Every new id comes from a random UUID in UuidText's canonical text form.
    return UuidText::canonical(QUuid::createUuid());
}

QVariantList SkillWorkflow::nodesValue() const
{
    return variantList(nodes);
}

QVariantList SkillWorkflow::edgesValue() const
{
    return variantList(edges);
}

QJsonObject SkillWorkflow::toJson() const
{
    return {
        {idKey, id},
        {QStringLiteral("name"), name},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("nodes"), Json::arrayOf(nodes)},
        {QStringLiteral("edges"), Json::arrayOf(edges)},
    };
}

std::optional<SkillWorkflow> SkillWorkflow::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("workflow"));
    SkillWorkflow workflow;
    QString problem;
    workflow.id = reader.requireString(idKey);
    workflow.name = reader.requireString(QStringLiteral("name"));
    workflow.subtitle = reader.requireString(QStringLiteral("subtitle"));
    // Both lists report into the same problem string, which settle checks below together with the
    // reader.
    workflow.nodes = Json::readRecords<SkillNode>(reader, QStringLiteral("nodes"), problem);
    workflow.edges = Json::readRecords<SkillEdge>(reader, QStringLiteral("edges"), problem);
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return workflow;
}

QVariantList SkillWorkflowDoc::workflowsValue() const
{
    return variantList(workflows);
}

QVariant SkillWorkflowDoc::lastModifiedAtValue() const
{
    return Json::variantOf(lastModifiedAt);
}

QJsonObject SkillWorkflowDoc::toJson() const
{
    QJsonObject object{
        {QStringLiteral("workflows"), Json::arrayOf(workflows)},
        {QStringLiteral("schemaVersion"), schemaVersion},
    };
    // Unlike the other keys, this one is left out rather than written empty when lastModifiedAt
    // has no value.
    Json::insertIfPresent(object, QStringLiteral("lastModifiedAt"), lastModifiedAt);
    return object;
}

std::optional<SkillWorkflowDoc> SkillWorkflowDoc::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("document"));
    SkillWorkflowDoc doc;
    QString problem;
    doc.workflows = Json::readRecords<SkillWorkflow>(reader, QStringLiteral("workflows"), problem);
    doc.schemaVersion = reader.requireInteger(QStringLiteral("schemaVersion"));
    // Optional key: a document without it reads with lastModifiedAt empty.
    doc.lastModifiedAt = reader.optString(QStringLiteral("lastModifiedAt"));
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return doc;
}

std::optional<SkillWorkflowDoc> SkillWorkflowDoc::decode(const QByteArray &bytes, QString *error)
{
    // A parse failure stops here; only a parsed object reaches fromJson.
    const std::optional<QJsonObject> object = Json::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}
