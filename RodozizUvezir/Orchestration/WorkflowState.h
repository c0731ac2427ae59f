#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The orchestration workflow document: workflows of lanes of steps, the links
// between them and a small meta block, in the JSON form that the studio's
// "orchestration-state.json", its mirror for outside tools and the bundled
// seed share. Reading is strict and all-or-nothing: a required key missing or
// null, a wrong type or an unknown enumeration text anywhere rejects the whole
// document. Optional fields that are none are left out when written; keys not
// listed are ignored on reading and not written back. Nothing checks that ids
// are unique.
struct WorkflowState
{
    enum class Priority { mandatory, optional };
    enum class GapType { critical, question, idea };

    // What one step is tied to in the real environment. The kinds are data of
    // a document shared with outside tools: shown, never run or opened.
    struct RealEnvBinding
    {
        struct Launchd
        {
            QString label;
            friend bool operator==(const Launchd &, const Launchd &) = default;
        };
        struct Zode1Task
        {
            QString name;
            friend bool operator==(const Zode1Task &, const Zode1Task &) = default;
        };
        struct ConfigFile
        {
            QString path;
            std::optional<QString> jsonPath;
            friend bool operator==(const ConfigFile &, const ConfigFile &) = default;
        };
        struct SoulSection
        {
            QString soulFile;
            QString section;
            friend bool operator==(const SoulSection &, const SoulSection &) = default;
        };
        struct ScriptOnDemand
        {
            QString path;
            QStringList args;
            friend bool operator==(const ScriptOnDemand &, const ScriptOnDemand &) = default;
        };
        using Value = std::variant<Launchd, Zode1Task, ConfigFile, SoulSection, ScriptOnDemand>;

        Value value;

        static RealEnvBinding launchd(const QString &label) { return {Launchd{label}}; }
        static RealEnvBinding zode1Task(const QString &name) { return {Zode1Task{name}}; }
        static RealEnvBinding configFile(const QString &path, std::optional<QString> jsonPath = std::nullopt)
        {
            return {ConfigFile{path, std::move(jsonPath)}};
        }
        static RealEnvBinding soulSection(const QString &soulFile, const QString &section)
        {
            return {SoulSection{soulFile, section}};
        }
        static RealEnvBinding scriptOnDemand(const QString &path, const QStringList &args = {})
        {
            return {ScriptOnDemand{path, args}};
        }

        // The "kind" text of the case.
        QString kind() const;
        // One line for a step card: "config · d.json", "soul · designer.md#Voice".
        QString displayLabel() const;

        QJsonObject toJson() const;
        static std::optional<RealEnvBinding> fromJson(const QJsonObject &object, QString *error = nullptr);
        friend bool operator==(const RealEnvBinding &, const RealEnvBinding &) = default;
    };

    struct Linkage
    {
        QString from;
        QString to;
        std::optional<QString> fromWf;
        std::optional<QString> toWf;

        QJsonObject toJson() const;
        static std::optional<Linkage> fromJson(const QJsonObject &object, QString *error = nullptr);
        friend bool operator==(const Linkage &, const Linkage &) = default;
    };

    struct Step
    {
        QString id;
        QString label;
        QString title;
        QString desc;
        QString agent;
        Priority priority = Priority::mandatory;
        bool done = false;
        std::optional<QString> screen;
        std::optional<QString> dialogue;
        std::optional<QString> logic;
        std::optional<GapType> gap;
        std::optional<QString> gapNote;
        std::optional<RealEnvBinding> binding;

        QJsonObject toJson() const;
        static std::optional<Step> fromJson(const QJsonObject &object, QString *error = nullptr);
        friend bool operator==(const Step &, const Step &) = default;
    };

    struct Lane
    {
        QString id;
        QString name;
        QList<Step> steps;

        QJsonObject toJson() const;
        static std::optional<Lane> fromJson(const QJsonObject &object, QString *error = nullptr);
        friend bool operator==(const Lane &, const Lane &) = default;
    };

    struct Workflow
    {
        QString id;
        QString name;
        QString subtitle;
        QList<Lane> lanes;

        QJsonObject toJson() const;
        static std::optional<Workflow> fromJson(const QJsonObject &object, QString *error = nullptr);
        friend bool operator==(const Workflow &, const Workflow &) = default;
    };

    struct Meta
    {
        qint64 schemaVersion = 1;
        std::optional<QString> seedAppliedAt;
        std::optional<QString> lastModifiedAt;

        QJsonObject toJson() const;
        static std::optional<Meta> fromJson(const QJsonObject &object, QString *error = nullptr);
        friend bool operator==(const Meta &, const Meta &) = default;
    };

    QList<Workflow> workflows;
    QList<Linkage> linkages;
    Meta meta;

    static QString priorityText(Priority priority);
    static std::optional<Priority> priorityFromText(const QString &text);
    static QString gapText(GapType gap);
    static std::optional<GapType> gapFromText(const QString &text);

    QJsonObject toJson() const;
    // Pretty-printed with sorted keys: the bytes of both files of one save.
    QByteArray encode() const;
    static std::optional<WorkflowState> fromJson(const QJsonObject &object, QString *error = nullptr);
    // The bytes of a file or resource: one JSON object holding a document.
    static std::optional<WorkflowState> decode(const QByteArray &bytes, QString *error = nullptr);
    friend bool operator==(const WorkflowState &, const WorkflowState &) = default;
};
