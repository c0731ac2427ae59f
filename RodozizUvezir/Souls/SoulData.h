#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The soul dashboard document "<agent id>.soul.json": an agent's workflows as
// lanes of steps. The studio only reads these documents. Required keys must
// be present with their JSON type or the whole document fails; lenient keys
// fall back to their defaults on a missing key, a null or another type.

struct SoulStep
{
    QString id; // required
    QString role = QStringLiteral("system");
    QString label;
    QString title;
    QString desc;
    QString screen;
    QString dialogue;
    QString logic;
    QString priority = QStringLiteral("mandatory");
    bool done = false;
    // Absent for no gap; an empty "gap" text counts as none.
    std::optional<QString> gap;
    QString gapNote;

    static std::optional<SoulStep> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SoulStep &, const SoulStep &) = default;
};

struct SoulLane
{
    QString id;
    QString name;
    // JSON "zoruviz_locked"; only an explicit false unlocks the lane for the user.
    bool zoruvizLocked = true;
    QList<SoulStep> steps;

    static std::optional<SoulLane> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SoulLane &, const SoulLane &) = default;
};

struct SoulWorkflow
{
    QString id;
    QString name;
    QString subtitle;
    QList<SoulLane> lanes;

    static std::optional<SoulWorkflow> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SoulWorkflow &, const SoulWorkflow &) = default;
};

// A link between items of two workflows; decoded and kept, drawn nowhere.
struct SoulLinkage
{
    QString from;
    QString to;
    QString fromWf;
    QString toWf;

    static std::optional<SoulLinkage> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const SoulLinkage &, const SoulLinkage &) = default;
};

struct SoulData
{
    QList<SoulWorkflow> workflows;
    QList<SoulLinkage> linkages;

    static std::optional<SoulData> fromJson(const QJsonObject &object, QString *error = nullptr);
    // The file's bytes; anything but one JSON object fails.
    static std::optional<SoulData> decode(const QByteArray &bytes, QString *error = nullptr);
    friend bool operator==(const SoulData &, const SoulData &) = default;
};

// Where the dashboard documents are read: the resource bundle's "Souls"
// folder, one candidate per agent. The workflow dashboard and the per-agent
// sheet both read through here, so they never read different files.
namespace SoulDocument {

// "Souls/<agentID>.soul.json" in the bundle; none for an unsafe id or
// without a bundle.
QStringList candidatePaths(const QString &agentID);
// "Could not load Souls/<agentID>.soul.json from any candidate path"
QString loadFailureMessage(const QString &agentID);
// The first candidate that reads and decodes; otherwise the failure message.
std::optional<SoulData> load(const QString &agentID, QString *error = nullptr);
// The first candidate's bytes that read, for readers of keys outside the records.
std::optional<QByteArray> readFirst(const QString &agentID);

} // namespace SoulDocument

// The dashboard's colours (opaque sRGB) and role labels.
namespace SoulPalette {

const QColor &bg();
const QColor &surface();
const QColor &surface2();
const QColor &border();
const QColor &text();
const QColor &textMuted();
const QColor &textDim();
const QColor &accent();
const QColor &role1();
const QColor &role2();
const QColor &role3();
const QColor &role4();
const QColor &role5();
const QColor &roleSystem();
const QColor &roleUser();
const QColor &roleMulti();

// By exact role text; any other role draws in the system colour.
QColor role(const QString &role);
// "PLANNER" for "role1" and so on; any other role upper-cased.
QString roleLabel(const QString &role);

} // namespace SoulPalette
