/*
 * Maps specialties to fixed text and trained-model name prefixes through one row table, guesses a
 * request's specialty from keyword lists, and picks a trained model for a specialty. bestModel()
 * walks the specialty's prefixes, collects case-insensitive prefix matches, prefers those with a
 * build stamp and returns the greatest name among them through greatestByName(). classify() tests
 * the keyword lists in a fixed order against the space-padded, lower-cased text.
 */
#include "SpecialistDispatcher.h"

#include "DazerorRuntime/TextOrder.h"
#include "Platform/TextMatch.h"

#include <QRegularExpression>

#include <array>

namespace SpecialistDispatcher {

namespace {

struct SpecialtyRow
{
    Specialty specialty;
    const char *raw;
    const char *label;
    const char *prefix; // nullptr: no trained models
};

// Rows must stay in the enum's declaration order: rowFor() indexes by the enum's integer value,
// and rawValue(), label() and namePrefixes() all read through it.
constexpr std::array<SpecialtyRow, 6> specialtyRows{{
    {Specialty::visual, "visual", "visual designer", "o-designer"},
    {Specialty::dataDesign, "dataDesign", "data-designer", "o-data-designer"},
    {Specialty::code, "code", "builder", "o-builder"},
    {Specialty::companion, "companion", "companion", nullptr},
    {Specialty::reviewer, "reviewer", "reviewer", nullptr},
    {Specialty::general, "general", "general", nullptr},
}};

const SpecialtyRow &rowFor(Specialty specialty)
{
    return specialtyRows[std::size_t(specialty)];
}

// Matched as plain substrings, so they also hit inside longer words.
const QStringList &dataDesignKeywords()
{
    static const QStringList keywords = {
        "schema",           "parquet",          "dataset",           "jsonl",        "pyarrow",
        "provenance",       "semver",           "curation",          "validation",   "jsonschema",
        "json-schema",      "avro",             "protobuf",          "partition",    "tabular ml",
        "vision detection", "knowledge graph",  "iot time-series",   "multilingual text",
        "data library",     "data lake",        "data warehouse",    "etl",          "elt",
        "great expectations",
    };
    return keywords;
}

// Space-padded, so they match only as whole words between spaces.
const QStringList &specialistCodeKeywords()
{
    static const QStringList keywords = {
        " refactor ", " function ",    " class ",  " method ",   " bug ",     " fix ",  " unit test ",
        " integration test ",          " regex ",  " api endpoint ",          " react ", " swift ",
        " swiftui ",  " typescript ",  " python ", " framework ", " library ", " package ", " npm ",
        " spm ",      " import ",
    };
    return keywords;
}

const QStringList &visualKeywords()
{
    static const QStringList keywords = {
        " screen ", " dashboard ", " landing page ", " html ",   " css ",       " component ",
        " palette ", " token ",    " button ",       " card ",   " layout ",    " hero ",
        " sidebar ", " nav ",      " form ",         " modal ",  " design system ", " figma ",
        " mockup ",  " wireframe ", " tailwind ",    " typography ",
    };
    return keywords;
}

using TextMatch::containsAny;

// A build stamp: hyphen, eight ASCII digits, hyphen, four ASCII digits.
bool hasBuildStamp(const QString &name)
{
    // The pattern is not anchored, so a stamp anywhere in the name counts, not only at its end.
    static const QRegularExpression stamp(QStringLiteral("-[0-9]{8}-[0-9]{4}"));
    return stamp.match(name).hasMatch();
}

// The first of the greatest names: what a stable descending sort puts first.
std::optional<LLM> greatestByName(const QList<LLM> &models)
{
    std::optional<LLM> best;
    Dazeror::TextOrder::Key bestKey;
    for (const LLM &model : models) {
        Dazeror::TextOrder::Key key = Dazeror::TextOrder::key(model.name);
        // Only a strictly greater key replaces the best, so among equal names the earliest in the
        // list wins; an empty list gives nothing.
        if (!best || bestKey < key) {
            best = model;
            bestKey = std::move(key);
        }
    }
    return best;
}

} // namespace

QString rawValue(Specialty specialty)
{
    return QLatin1String(rowFor(specialty).raw);
}

std::optional<Specialty> specialtyFromRaw(const QString &raw)
{
    for (const SpecialtyRow &row : specialtyRows) {
        if (raw == QLatin1String(row.raw))
            return row.specialty;
    }
    return std::nullopt;
}

const QList<Specialty> &allSpecialties()
{
    static const QList<Specialty> all = {Specialty::visual,    Specialty::dataDesign, Specialty::code,
                                         Specialty::companion, Specialty::reviewer,   Specialty::general};
    return all;
}

QString label(Specialty specialty)
{
    return QLatin1String(rowFor(specialty).label);
}

std::optional<Specialty> specialistFor(const QString &agentID)
{
    const QString id = agentID.toLower();
    // An exact comparison after lower-casing: "Designer" maps to visual, while "designer-2" or an
    // id with spaces around it gives nothing.
    if (id == QLatin1String("designer"))
        return Specialty::visual;
    if (id == QLatin1String("builder"))
        return Specialty::code;
    if (id == QLatin1String("companion"))
        return Specialty::companion;
    if (id == QLatin1String("reviewer"))
        return Specialty::reviewer;
    return std::nullopt;
}

QStringList namePrefixes(Specialty specialty)
{
    const char *prefix = rowFor(specialty).prefix;
    return prefix ? QStringList{QLatin1String(prefix)} : QStringList{};
}

std::optional<LLM> bestModel(Specialty specialty, const QList<LLM> &models)
{
    // Each specialty has at most one prefix, so this loop runs once or not at all; companion,
    // reviewer and general always give nothing.
    for (const QString &prefix : namePrefixes(specialty)) {
        const QString wanted = prefix.toLower();
        QList<LLM> matches;
        QList<LLM> stamped;
        for (const LLM &model : models) {
            // The prefix test ignores case; the stamp test runs on the name as given.
            if (!model.name.toLower().startsWith(wanted))
                continue;
            matches.append(model);
            if (hasBuildStamp(model.name))
                stamped.append(model);
        }
        // A single stamped match beats any number of unstamped ones, even those whose names would
        // order later.
        if (!stamped.isEmpty())
            return greatestByName(stamped);
        if (!matches.isEmpty())
            return greatestByName(matches);
    }
    return std::nullopt;
}

Specialty classify(const QString &text)
{
    // Padding lets the space-bounded keywords match at the very start or end of the text;
    // punctuation still blocks them, so "fix." or "react," does not count as a code keyword.
    const QString padded = QLatin1Char(' ') + text.toLower() + QLatin1Char(' ');
    // Data design is tested first, so "fix the schema" is dataDesign rather than code.
    if (containsAny(padded, dataDesignKeywords()))
        return Specialty::dataDesign;
    if (containsAny(padded, specialistCodeKeywords()))
        return Specialty::code;
    if (containsAny(padded, visualKeywords()))
        return Specialty::visual;
    return Specialty::general;
}

} // namespace SpecialistDispatcher
