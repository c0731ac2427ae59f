/*
 * Holds a fixed table of voice rows, one per agent id, and answers lookups with a fallback to the
 * companion row. row() turns UTF-8 literals into the nested structs, buildTable() fills a hash
 * from a list, and voices() builds that hash once in a function-local static and hands out a
 * reference to it. voice() lower-cases the id before the lookup, and the three small accessors
 * each read one field of voice()'s result, so they share its fallback.
 */
#include "AgentVoiceMapping.h"

namespace AgentVoiceMapping {

namespace {

// voice() dereferences the lookup of this key without checking it, so a row with exactly this
// agent id must stay in buildTable.
const QString companion = QStringLiteral("companion");

// Arguments go in the order the fields are built: agent id, the four cloud-voice fields, the three
// system-voice fields, then the personality line.
AgentVoice row(const char *agent, const char *elevenID, const char *elevenName, const char *elevenLang,
               const char *elevenCharacter, const char *apple, const char *appleLang, const char *appleCharacter,
               const char *personality)
{
    return {QString::fromUtf8(agent),
            {QString::fromUtf8(elevenID), QString::fromUtf8(elevenName), QString::fromUtf8(elevenLang),
             QString::fromUtf8(elevenCharacter)},
            {QString::fromUtf8(apple), QString::fromUtf8(appleLang), QString::fromUtf8(appleCharacter)},
            QString::fromUtf8(personality)};
}

// The butler voice is shared by two agents, id apart.
AgentVoice butler(const char *agent)
{
    return row(agent, "JBFqnCBsd6RMkjVDRZzb", "George", "en-GB", "refined British male, a butler of the first rank",
               "Daniel", "en-GB", "British male — Premium variant preferred if installed",
               "wise and measured, of the first rank — assured without ever turning cold");
}

QHash<QString, AgentVoice> buildTable()
{
    // Every key here is already lower case; an upper-case id could never be found, since voice()
    // lower-cases what it searches for. Several agents share a cloud voice id, which is harmless
    // because the table is keyed by agent id.
    const QList<AgentVoice> rows = {
        row("companion", "XB0fDUnXU5powFXDhCwa", "Charlotte", "en-GB", "warm female, conversational", "Karen",
            "en-AU", "warm Australian female", "warm, friendly, comfortable — welcomes the user"),
        row("designer", "pFZP5JQG7iQjIQuC4Bku", "Lily", "en-GB", "soft considered female", "Moira", "en-IE",
            "soft Irish female, thoughtful", "considered, creative — slows down on design decisions"),
        row("reviewer", "nPczCjzI2devNBz1zQrb", "Brian", "en-GB", "calm precise British male", "Daniel", "en-GB",
            "British male, authoritative", "exacting, precise — names what's wrong without softening"),
        row("builder", "pNInz6obpgDQGcFmaJgB", "Adam", "en-US", "deep grounded American male", "Albert", "en-US",
            "neutral American male", "grounded, direct — execution-focused, no fluff"),
        butler("de-vev"),
        row("videdi", "nPczCjzI2devNBz1zQrb", "Brian", "en-GB", "professional analyst", "Daniel", "en-GB",
            "authoritative British male", "sharp analyst — names numbers cleanly, no hedging"),
        row("lex", "XB0fDUnXU5powFXDhCwa", "Charlotte", "en-GB", "warm professional female", "Kathy", "en-US",
            "warm American female", "warm enterprise — sales-poised, comfortable in suits"),
        row("apprentice", "pNInz6obpgDQGcFmaJgB", "Adam", "en-US", "earnest American male", "Albert", "en-US",
            "neutral American male", "eager learner — earnest, honest about limits"),
        row("zoruviz-2", "nPczCjzI2devNBz1zQrb", "Brian", "en-GB", "precise British male", "Daniel", "en-GB",
            "British male", "exacting, surgical — every word earns its place"),
        butler("o"),
        row("data-designer", "nPczCjzI2devNBz1zQrb", "Brian", "en-GB", "precise analytical male", "Albert", "en-US",
            "neutral American male, clear", "precise, analytical — names schema decisions cleanly"),
        row("researcher", "pFZP5JQG7iQjIQuC4Bku", "Lily", "en-GB", "soft considered female", "Moira", "en-IE",
            "thoughtful Irish female", "measured investigator — thorough, cites sources, never rushes"),
        row("concierge", "XB0fDUnXU5powFXDhCwa", "Charlotte", "en-GB", "warm welcoming female", "Kathy", "en-US",
            "warm American female", "warm welcoming host — comfortable, helpful, never officious"),
        row("zoruviz-claude", "JBFqnCBsd6RMkjVDRZzb", "George", "en-GB", "authoritative British male", "Daniel",
            "en-GB", "British male, authoritative", "authoritative, measured — terse, tradeoff-aware, no padding"),
    };
    QHash<QString, AgentVoice> table;
    // QHash::insert replaces an existing key, so a duplicated agent id would keep only its later
    // row.
    for (const AgentVoice &voice : rows)
        table.insert(voice.agentID, voice);
    return table;
}

} // namespace

const QHash<QString, AgentVoice> &voices()
{
    // C++ initialises a local static once, even with concurrent first callers, so the references
    // voice() returns stay valid for the program's life.
    static const QHash<QString, AgentVoice> table = buildTable();
    return table;
}

const AgentVoice &voice(const std::optional<QString> &agentID)
{
    // Example: "Builder" becomes "builder" and is found; std::nullopt searches "companion"
    // directly.
    const QString key = agentID ? agentID->toLower() : companion;
    const auto found = voices().constFind(key);
    return found != voices().constEnd() ? *found : *voices().constFind(companion);
}

QString elevenLabsVoiceID(const std::optional<QString> &agentID)
{
    // An unknown id such as "Guest" yields the companion's cloud voice id.
    return voice(agentID).elevenLabs.id;
}

QString appleVoiceName(const std::optional<QString> &agentID)
{
    return voice(agentID).appleVoice.name;
}

QString personality(const std::optional<QString> &agentID)
{
    return voice(agentID).personality;
}

} // namespace AgentVoiceMapping
