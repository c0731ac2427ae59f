/*
 * Value records that the growth daemon's progress, toolkit, learning and feed answers are parsed
 * into. Each record has a static fromJson and a memberwise defaulted equality. Optional members
 * match keys read with the reader's opt calls, so nullopt means the key was absent. Plain members
 * match required keys or lists of nested records.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The growth daemon's answers, read strictly: a required key that is missing,
// null or of another type, or an optional one of another type, refuses the
// whole answer with a line naming the key. Keys not listed are ignored.
// Nothing here is ever written back.

struct AgentProgress
{
    Q_GADGET
public:
    std::optional<QString> agent;
    // The zero defaults never survive into a returned record: fromJson refuses an object that
    // lacks level, xp or xp_to_next.
    qint64 level = 0;
    qint64 xp = 0;
    // nullopt when "xp_into_level" is absent, which is distinct from a stored 0.
    std::optional<qint64> xpIntoLevel;
    qint64 xpToNext = 0;
    QStringList unlocks;

    static std::optional<AgentProgress> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const AgentProgress &) const = default;
};

struct ToolkitItem
{
    Q_GADGET
public:
    std::optional<QString> id;
    // name is the one required key of a toolkit item; every other key may be missing.
    QString name;
    std::optional<QString> kind;
    std::optional<QString> what;
    std::optional<QString> maturity;

    static std::optional<ToolkitItem> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const ToolkitItem &) const = default;
};

struct AgentSkill
{
    Q_GADGET
public:
    std::optional<QString> id;
    QString name;
    // nullopt means "uses" was absent, which differs from an empty list that was sent.
    std::optional<QStringList> uses;
    std::optional<QString> how;
    // The confidence is stored as read, with no range enforced here.
    std::optional<double> confidence;

    static std::optional<AgentSkill> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const AgentSkill &) const = default;
};

struct AgentToolkitPayload
{
    Q_GADGET
public:
    QList<ToolkitItem> items;
    QList<AgentSkill> skills;

    static std::optional<AgentToolkitPayload> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const AgentToolkitPayload &) const = default;
};

struct CompetitionRow
{
    Q_GADGET
public:
    QString competitor;
    std::optional<QString> whereTheyLead;
    std::optional<QString> ourGap;

    static std::optional<CompetitionRow> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const CompetitionRow &) const = default;
};

struct DailyLearningRow
{
    Q_GADGET
public:
    // The date is kept as the text the daemon sent; no date parsing happens here.
    QString date;
    QString learned;
    std::optional<QString> towardTarget;

    static std::optional<DailyLearningRow> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const DailyLearningRow &) const = default;
};

struct AgentLearningPayload
{
    Q_GADGET
public:
    QStringList aspirationalTargets;
    QList<CompetitionRow> competitionAnalysis;
    QList<DailyLearningRow> dailyStatus;

    static std::optional<AgentLearningPayload> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const AgentLearningPayload &) const = default;
};

struct GrowthEvent
{
    Q_GADGET
public:
    QString agent;
    QString kind;
    QString what;
    // ts is also kept as text. GrowthToastController::newestOf orders events by comparing ts code
    // point by code point.
    QString ts;
    // A missing xp makes the toast's latestXPText empty, while an xp of 0 still shows "+0 XP".
    std::optional<qint64> xp;

    // agent-kind-ts-what: the key the toast remembers events by.
    QString id() const;

    static std::optional<GrowthEvent> fromJson(const QJsonObject &object, QString *error = nullptr);
    // Equality compares every member, so two events with equal id() but different xp are unequal.
    bool operator==(const GrowthEvent &) const = default;
};

struct GrowthFeedEnvelope
{
    Q_GADGET
public:
    // Events are kept in the order the answer lists them; newestOf picks the first among equal
    // stamps.
    QList<GrowthEvent> feed;

    static std::optional<GrowthFeedEnvelope> fromJson(const QJsonObject &object, QString *error = nullptr);
    bool operator==(const GrowthFeedEnvelope &) const = default;
};
