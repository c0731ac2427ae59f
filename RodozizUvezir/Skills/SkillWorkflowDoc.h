#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QVariantList>

#include <optional>

// A skill workflow document: named chains of agent steps, as the file
// "skill-workflows.json" holds them. JSON keys are the field names; reading
// is strict (every key required unless said, of its own type, anywhere in the
// document) and keys not listed here are ignored.

// One step of a chain.
struct SkillNode
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString skillID MEMBER skillID)
    Q_PROPERTY(QString agentID MEMBER agentID)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(QPointF position READ position WRITE setPosition)
public:
    QString id;
    QString skillID; // "agent:<id>" for an agent step, else the skill's id
    QString agentID;
    QString title;
    double x = 0;
    double y = 0;

    QPointF position() const { return {x, y}; }
    void setPosition(const QPointF &point);

    QJsonObject toJson() const;
    static std::optional<SkillNode> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SkillNode &, const SkillNode &) = default;
};

// A link from one step to the next.
struct SkillEdge
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString fromNodeID MEMBER fromNodeID)
    Q_PROPERTY(QString toNodeID MEMBER toNodeID)
public:
    QString id;
    QString fromNodeID;
    QString toNodeID;

    QJsonObject toJson() const;
    static std::optional<SkillEdge> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SkillEdge &, const SkillEdge &) = default;
};

// One named chain.
struct SkillWorkflow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QVariantList nodes READ nodesValue)
    Q_PROPERTY(QVariantList edges READ edgesValue)
public:
    QString id;
    QString name;
    QString subtitle; // kept and written back; the studio does not show it
    QList<SkillNode> nodes; // in run order
    QList<SkillEdge> edges;

    // A fresh id for a workflow, step or link the studio makes: an upper-case
    // UUID without braces.
    static QString newID();

    QVariantList nodesValue() const;
    QVariantList edgesValue() const;

    QJsonObject toJson() const;
    static std::optional<SkillWorkflow> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SkillWorkflow &, const SkillWorkflow &) = default;
};

// The whole file.
struct SkillWorkflowDoc
{
    Q_GADGET
    Q_PROPERTY(QVariantList workflows READ workflowsValue)
    Q_PROPERTY(qint64 schemaVersion MEMBER schemaVersion)
    Q_PROPERTY(QVariant lastModifiedAt READ lastModifiedAtValue)
public:
    QList<SkillWorkflow> workflows; // in display order
    qint64 schemaVersion = 1;
    std::optional<QString> lastModifiedAt; // time of the last save; written only when present

    QVariantList workflowsValue() const;
    QVariant lastModifiedAtValue() const;

    QJsonObject toJson() const;
    static std::optional<SkillWorkflowDoc> fromJson(const QJsonObject &object, QString *error = nullptr);
    // The bytes of a file or resource: one JSON object holding a document.
    static std::optional<SkillWorkflowDoc> decode(const QByteArray &bytes, QString *error = nullptr);
    friend bool operator==(const SkillWorkflowDoc &, const SkillWorkflowDoc &) = default;
};

Q_DECLARE_METATYPE(SkillNode)
Q_DECLARE_METATYPE(SkillEdge)
Q_DECLARE_METATYPE(SkillWorkflow)
Q_DECLARE_METATYPE(SkillWorkflowDoc)
