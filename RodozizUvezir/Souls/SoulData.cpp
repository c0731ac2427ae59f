/*
 * Decodes the read-only soul dashboard documents, finds them in the resource bundle, and maps role
 * names to the dashboard palette. The decoders are strict at every level: `SoulData::fromJson`
 * decodes workflows, each workflow its lanes, and each lane its steps through `decodeAll`, so a
 * single bad record fails the whole document. The error text is built up on the way back out, one
 * prefix per level. `SoulDocument` works out the one bundle path for an agent, then reads it whole
 * (`readFirst`) or reads and decodes it (`load`). `SoulPalette` keeps each colour in a
 * function-local static and looks roles up in one shared table.
 */
#include "SoulData.h"

#include "Core/AgentId.h"
#include "Platform/ResourceBundle.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Only the first problem is recorded. A later, deeper failure cannot overwrite the message that
// explains why decoding stopped. A null `error` means the caller wants no message.
void fail(QString *error, const QString &problem)
{
    if (error && error->isEmpty())
        *error = problem;
}

// The key must be present and hold a JSON string. A missing key, a null, a number or an array all
// fail with the same message, for example `"id" must be a text`.
std::optional<QString> requiredText(const QJsonObject &object, const QString &key, QString *error)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        fail(error, QStringLiteral("\"%1\" must be a text").arg(key));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QJsonArray> requiredArray(const QJsonObject &object, const QString &key, QString *error)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        fail(error, QStringLiteral("\"%1\" must be an array").arg(key));
        return std::nullopt;
    }
    return value.toArray();
}

// The fallback covers a missing key, a null and any non-string value alike, so lenient fields
// never fail a record.
QString lenientText(const QJsonObject &object, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

bool lenientFlag(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// Every element must be an object that decodes; one failure fails the list.
template<typename Record>
std::optional<QList<Record>> decodeAll(const QJsonArray &array, const QString &what, QString *error)
{
    QList<Record> records;
    records.reserve(array.size());
    // Records keep the array's order, so index `i` in the error message is the element's position
    // in the JSON array.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        std::optional<Record> record;
        if (element.isObject())
            record = Record::fromJson(element.toObject(), error);
        else
            fail(error, QStringLiteral("must be an object"));
        if (!record) {
            // Each level adds its own prefix on the way back out. A step 0 with no id inside lane
            // 2 of workflow 1 reads "workflow 1: lane 2: step 0: "id" must be a text".
            if (error)
                *error = QStringLiteral("%1 %2: %3").arg(what).arg(i).arg(*error);
            return std::nullopt;
        }
        records.append(*record);
    }
    return records;
}

} // namespace

// Only `id` can fail a step. Every other key is lenient.
std::optional<SoulStep> SoulStep::fromJson(const QJsonObject &object, QString *error)
{
    const auto id = requiredText(object, QStringLiteral("id"), error);
    if (!id)
        return std::nullopt;
    SoulStep step;
    step.id = *id;
    // The member's default is passed as the fallback, so a missing or non-text role stays
    // "system". Priority works the same way and stays "mandatory".
    step.role = lenientText(object, QStringLiteral("role"), step.role);
    step.label = lenientText(object, QStringLiteral("label"));
    step.title = lenientText(object, QStringLiteral("title"));
    step.desc = lenientText(object, QStringLiteral("desc"));
    step.screen = lenientText(object, QStringLiteral("screen"));
    step.dialogue = lenientText(object, QStringLiteral("dialogue"));
    step.logic = lenientText(object, QStringLiteral("logic"));
    step.priority = lenientText(object, QStringLiteral("priority"), step.priority);
    step.done = lenientFlag(object, QStringLiteral("done"), false);
    // An empty or missing "gap" leaves `gap` empty (nullopt), so callers test `gap` for presence
    // and never compare it with "".
    if (const QString gap = lenientText(object, QStringLiteral("gap")); !gap.isEmpty())
        step.gap = gap;
    step.gapNote = lenientText(object, QStringLiteral("gapNote"));
    return step;
}

std::optional<SoulLane> SoulLane::fromJson(const QJsonObject &object, QString *error)
{
    const auto id = requiredText(object, QStringLiteral("id"), error);
    // Each check runs only if the one before it passed. The error therefore names the first
    // missing key, and no later key is read once one has failed.
    const auto name = id ? requiredText(object, QStringLiteral("name"), error) : std::nullopt;
    if (!name)
        return std::nullopt;
    const auto steps = requiredArray(object, QStringLiteral("steps"), error);
    if (!steps)
        return std::nullopt;
    auto decodedSteps = decodeAll<SoulStep>(*steps, QStringLiteral("step"), error);
    if (!decodedSteps)
        return std::nullopt;
    // "zoruviz_locked" defaults to true, so a lane missing the key, or holding a non-boolean value
    // there, stays locked.
    return SoulLane{*id, *name, lenientFlag(object, QStringLiteral("zoruviz_locked"), true), *decodedSteps};
}

std::optional<SoulWorkflow> SoulWorkflow::fromJson(const QJsonObject &object, QString *error)
{
    const auto id = requiredText(object, QStringLiteral("id"), error);
    const auto name = id ? requiredText(object, QStringLiteral("name"), error) : std::nullopt;
    const auto subtitle = name ? requiredText(object, QStringLiteral("subtitle"), error) : std::nullopt;
    // Id, name, subtitle and the lanes array are checked in that order, and decoding stops at the
    // first key that fails.
    const auto lanes = subtitle ? requiredArray(object, QStringLiteral("lanes"), error) : std::nullopt;
    if (!lanes)
        return std::nullopt;
    auto decodedLanes = decodeAll<SoulLane>(*lanes, QStringLiteral("lane"), error);
    if (!decodedLanes)
        return std::nullopt;
    return SoulWorkflow{*id, *name, *subtitle, *decodedLanes};
}

std::optional<SoulLinkage> SoulLinkage::fromJson(const QJsonObject &object, QString *error)
{
    SoulLinkage linkage;
    // The four keys are checked in this order, and each value is written through a pointer into
    // `linkage`. The first key that is missing or not text fails the linkage.
    for (const auto &[key, field] : {std::pair{QStringLiteral("from"), &linkage.from},
                                     std::pair{QStringLiteral("to"), &linkage.to},
                                     std::pair{QStringLiteral("fromWf"), &linkage.fromWf},
                                     std::pair{QStringLiteral("toWf"), &linkage.toWf}}) {
        const auto value = requiredText(object, key, error);
        if (!value)
            return std::nullopt;
        *field = *value;
    }
    return linkage;
}

std::optional<SoulData> SoulData::fromJson(const QJsonObject &object, QString *error)
{
    const auto workflows = requiredArray(object, QStringLiteral("workflows"), error);
    if (!workflows)
        return std::nullopt;
    SoulData data;
    auto decodedWorkflows = decodeAll<SoulWorkflow>(*workflows, QStringLiteral("workflow"), error);
    if (!decodedWorkflows)
        return std::nullopt;
    data.workflows = *decodedWorkflows;
    const QJsonValue linkages = object.value(QStringLiteral("linkages"));
    // "linkages" is optional. A missing key or a JSON null gives an empty list. Any other
    // non-array value fails the whole document, even though the workflows decoded.
    if (linkages.isUndefined() || linkages.isNull())
        return data;
    if (!linkages.isArray()) {
        fail(error, QStringLiteral("\"linkages\" must be an array"));
        return std::nullopt;
    }
    auto decodedLinkages = decodeAll<SoulLinkage>(linkages.toArray(), QStringLiteral("linkage"), error);
    if (!decodedLinkages)
        return std::nullopt;
    data.linkages = *decodedLinkages;
    return data;
}

// A top-level JSON array or scalar parses cleanly but fails the object check, so only a JSON
// object reaches `fromJson`.
std::optional<SoulData> SoulData::decode(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        fail(error, QStringLiteral("the document is not a JSON object"));
        return std::nullopt;
    }
    return fromJson(document.object(), error);
}

namespace SoulDocument {

QStringList candidatePaths(const QString &agentID)
{
    // The id names the file: an unsafe one forms no candidate at all.
    if (!AgentId::isSafe(agentID))
        return {};
    const QString path = ResourceBundle::path(QStringLiteral("Souls/") + agentID + QStringLiteral(".soul.json"));
    // An empty path from the bundle gives an empty list, so both readers find nothing to open and
    // report failure.
    return path.isEmpty() ? QStringList() : QStringList{path};
}

QString loadFailureMessage(const QString &agentID)
{
    return QStringLiteral("Could not load Souls/") + agentID + QStringLiteral(".soul.json from any candidate path");
}

std::optional<QByteArray> readFirst(const QString &agentID)
{
    // Returns the first file that opens, whether or not its bytes decode. Callers get raw bytes
    // for keys that the record types do not cover.
    for (const QString &path : candidatePaths(agentID)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return std::nullopt;
}

std::optional<SoulData> load(const QString &agentID, QString *error)
{
    for (const QString &path : candidatePaths(agentID)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A candidate that opens but does not decode is skipped, and its decode message is
        // discarded. The caller only ever sees the generic load failure message.
        if (auto data = SoulData::decode(file.readAll()))
            return data;
    }
    if (error)
        *error = loadFailureMessage(agentID);
    return std::nullopt;
}

} // namespace SoulDocument

namespace SoulPalette {

namespace {

// Takes components in the 0 to 1 range and narrows them to float for `QColor::fromRgbF`. The
// result is opaque.
QColor fraction(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

} // namespace

// clang-format off
const QColor &bg()         { static const QColor c = fraction(0.961, 0.965, 0.973); return c; }
// Each accessor builds its colour once, on first call, and returns a reference to that static, so
// the reference stays valid for the life of the process.
const QColor &surface()    { static const QColor c = fraction(1, 1, 1); return c; }
const QColor &surface2()   { static const QColor c = fraction(0.945, 0.953, 0.969); return c; }
const QColor &border()     { static const QColor c = fraction(0.847, 0.867, 0.898); return c; }
const QColor &text()       { static const QColor c = fraction(0.094, 0.122, 0.184); return c; }
const QColor &textMuted()  { static const QColor c = fraction(0.353, 0.408, 0.494); return c; }
const QColor &textDim()    { static const QColor c = fraction(0.557, 0.604, 0.671); return c; }
const QColor &accent()     { static const QColor c = fraction(0.886, 0.541, 0); return c; }
const QColor &role1()      { static const QColor c = fraction(0.082, 0.396, 0.753); return c; }
const QColor &role2()      { static const QColor c = fraction(0.18, 0.49, 0.196); return c; }
const QColor &role3()      { static const QColor c = fraction(0.976, 0.659, 0.145); return c; }
const QColor &role4()      { static const QColor c = fraction(0.482, 0.122, 0.635); return c; }
const QColor &role5()      { static const QColor c = fraction(0.776, 0.157, 0.157); return c; }
const QColor &roleSystem() { static const QColor c = fraction(0.271, 0.353, 0.392); return c; }
const QColor &roleUser()   { static const QColor c = fraction(0, 0.514, 0.561); return c; }
const QColor &roleMulti()  { static const QColor c = fraction(0.471, 0.565, 0.612); return c; }
// clang-format on

namespace {

// Holds the palette accessor rather than a colour. The colour is built by the accessor's own
// function-local static when a role is first looked up.
struct Role
{
    const QColor &(*colour)();
    const char *label;
};

// Keys are matched exactly, letter case included, so "Role1" falls through to the defaults below.
const QHash<QString, Role> &roles()
{
    static const QHash<QString, Role> table = {
        {QStringLiteral("role1"), {role1, "PLANNER"}},     {QStringLiteral("role2"), {role2, "BUILDER"}},
        {QStringLiteral("role3"), {role3, "RESEARCHER"}},  {QStringLiteral("role4"), {role4, "REVIEWER"}},
        {QStringLiteral("role5"), {role5, "COMPOSER"}},    {QStringLiteral("system"), {roleSystem, "SYSTEM"}},
        {QStringLiteral("user"), {roleUser, "USER"}},      {QStringLiteral("multi"), {roleMulti, "MULTI"}},
    };
    return table;
}

} // namespace

QColor role(const QString &roleText)
{
    const auto found = roles().constFind(roleText);
    // An unknown or empty role text draws in the system colour.
    return found == roles().constEnd() ? roleSystem() : found->colour();
}

QString roleLabel(const QString &roleText)
{
    const auto found = roles().constFind(roleText);
    // An unknown role is shown as its own text in capitals, so "critic" reads "CRITIC" and an
    // empty role gives an empty label.
    return found == roles().constEnd() ? roleText.toUpper() : QString::fromLatin1(found->label);
}

} // namespace SoulPalette
