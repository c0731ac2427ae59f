/*
 * Each fromJson reads every listed key through one Json::Reader, then hands the reader to
 * Json::settle. settle either refuses the object, returning nothing and filling `error` when
 * given, or lets the filled record be returned. Payloads read their nested lists with
 * Json::readRecords, which takes the same `problem` string that settle later receives. In that way
 * a bad nested entry can refuse the enclosing payload.
 */
#include "GrowthRecords.h"

#include "Platform/Json.h"

std::optional<AgentProgress> AgentProgress::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    AgentProgress progress;
    // Only "agent" and "xp_into_level" may be missing here. level, xp, xp_to_next and unlocks must
    // be present with the right type, or settle refuses the whole record.
    progress.agent = reader.optString(QStringLiteral("agent"));
    progress.level = reader.requireInteger(QStringLiteral("level"));
    progress.xp = reader.requireInteger(QStringLiteral("xp"));
    progress.xpIntoLevel = reader.optInteger(QStringLiteral("xp_into_level"));
    progress.xpToNext = reader.requireInteger(QStringLiteral("xp_to_next"));
    progress.unlocks = reader.requireStrings(QStringLiteral("unlocks"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return progress;
}

std::optional<ToolkitItem> ToolkitItem::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    ToolkitItem item;
    item.id = reader.optString(QStringLiteral("id"));
    item.name = reader.requireString(QStringLiteral("name"));
    item.kind = reader.optString(QStringLiteral("kind"));
    item.what = reader.optString(QStringLiteral("what"));
    item.maturity = reader.optString(QStringLiteral("maturity"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return item;
}

std::optional<AgentSkill> AgentSkill::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    AgentSkill skill;
    skill.id = reader.optString(QStringLiteral("id"));
    skill.name = reader.requireString(QStringLiteral("name"));
    skill.uses = reader.optStrings(QStringLiteral("uses"));
    skill.how = reader.optString(QStringLiteral("how"));
    skill.confidence = reader.optNumber(QStringLiteral("confidence"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return skill;
}

std::optional<AgentToolkitPayload> AgentToolkitPayload::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    AgentToolkitPayload toolkit;
    QString problem;
    // Both lists are read before settle runs, so either one can refuse the payload. Each entry
    // goes through ToolkitItem::fromJson or AgentSkill::fromJson.
    toolkit.items = Json::readRecords<ToolkitItem>(reader, QStringLiteral("items"), problem);
    toolkit.skills = Json::readRecords<AgentSkill>(reader, QStringLiteral("skills"), problem);
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return toolkit;
}

std::optional<CompetitionRow> CompetitionRow::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    CompetitionRow row;
    row.competitor = reader.requireString(QStringLiteral("competitor"));
    row.whereTheyLead = reader.optString(QStringLiteral("where_they_lead"));
    row.ourGap = reader.optString(QStringLiteral("our_gap"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return row;
}

std::optional<DailyLearningRow> DailyLearningRow::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    DailyLearningRow row;
    row.date = reader.requireString(QStringLiteral("date"));
    row.learned = reader.requireString(QStringLiteral("learned"));
    row.towardTarget = reader.optString(QStringLiteral("toward_target"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return row;
}

std::optional<AgentLearningPayload> AgentLearningPayload::fromJson(const QJsonObject &object,
                                                                   QString *error)
{
    Json::Reader reader(object);
    AgentLearningPayload learning;
    // The targets are a required string list. The two record lists below are parsed entry by entry
    // through CompetitionRow::fromJson and DailyLearningRow::fromJson.
    learning.aspirationalTargets = reader.requireStrings(QStringLiteral("aspirational_targets"));
    QString problem;
    learning.competitionAnalysis =
        Json::readRecords<CompetitionRow>(reader, QStringLiteral("competition_analysis"), problem);
    learning.dailyStatus = Json::readRecords<DailyLearningRow>(reader, QStringLiteral("daily_status"), problem);
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return learning;
}

QString GrowthEvent::id() const
{
    // Example: agent "a", kind "skill", ts "t1", what "parsing" gives "a-skill-t1-parsing". xp is
    // left out, so the same event sent again with a different xp keeps its id, and the toast does
    // not announce it twice.
    return QStringList{agent, kind, ts, what}.join(QLatin1Char('-'));
}

std::optional<GrowthEvent> GrowthEvent::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    GrowthEvent event;
    // All four text keys are required; a feed entry lacking any of them cannot be parsed. xp alone
    // may be missing, and it then stays nullopt.
    event.agent = reader.requireString(QStringLiteral("agent"));
    event.kind = reader.requireString(QStringLiteral("kind"));
    event.what = reader.requireString(QStringLiteral("what"));
    event.ts = reader.requireString(QStringLiteral("ts"));
    event.xp = reader.optInteger(QStringLiteral("xp"));
    QString problem;
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return event;
}

std::optional<GrowthFeedEnvelope> GrowthFeedEnvelope::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object);
    GrowthFeedEnvelope envelope;
    QString problem;
    // Entries keep the order of the answer's "feed" array, which newestOf relies on to break ties
    // between equal time stamps.
    envelope.feed = Json::readRecords<GrowthEvent>(reader, QStringLiteral("feed"), problem);
    if (!Json::settle(reader, problem, error))
        return std::nullopt;
    return envelope;
}
