/*
 * Splits a prompt into parts (code, design, reasoning, general) by keyword, and gives each part
 * present one model from the pool. A model whose catalog capability tags match the part is
 * preferred; otherwise the first remaining model is used. Models left over get the general part.
 * fanOut runs every assignment as a child of one task group and keeps only the calls that
 * succeeded. merge then returns the lone answer, or asks a merger model to combine several. Every
 * model call goes through invokeSafely, so a throwing Invoke becomes an error value instead of an
 * exception.
 */
#include "MultiModelRouter.h"

#include "DazerorRuntime/TaskGroup.h"
#include "Models/ModelCatalogService.h"
#include "Platform/TextMatch.h"

#include <QElapsedTimer>

#include <exception>

namespace {

using Part = MultiModelRouter::Part;

struct PartRow
{
    const char *raw;
    const char *tag;
};

// Indexed by Part.
constexpr PartRow partRows[] = {
    {"code", "code"},
    {"design", "vision"},
    {"reasoning", "reasoning"},
    {"general", "general"},
};

// Plain substrings of the lower-cased prompt: "ui" also hits "build".
const QStringList &codeKeywords()
{
    static const QStringList keywords = {
        "code",   "implement",  "function",   "class", "refactor", "fix",      "bug",   "compile",
        "swift",  "python",     "javascript", "typescript", "react", "tailwind", "html", "css",
        "api",    "sdk",        "regex",      "json",  "yaml",     "sql",      "shell", "bash",
    };
    return keywords;
}

const QStringList &designKeywords()
{
    static const QStringList keywords = {
        "design", "ui",     "ux",        "layout",  "color",     "typography", "spacing",
        "aesthetic", "visual", "look",   "feel",    "wireframe", "mockup",     "prototype",
        "interface", "button", "card",   "form",    "palette",   "branding",   "logo",
    };
    return keywords;
}

const QStringList &reasoningKeywords()
{
    static const QStringList keywords = {
        "analyze", "analyse", "compare",  "explain", "why",          "how",   "tradeoff", "trade-off",
        "evaluate", "assess", "reason",   "think through", "argue",  "should i", "what if", "pros and cons",
    };
    return keywords;
}

using TextMatch::containsAny;

bool qualifies(const LLM &model, Part part, const MultiModelRouter::CatalogLookup &catalog)
{
    // The name lookup runs only when the ID lookup gives nothing at all. An ID entry with an empty
    // tag list stops the search, and the model does not qualify.
    std::optional<QStringList> tags = catalog.byID ? catalog.byID(model.id) : std::nullopt;
    if (!tags && catalog.byName)
        tags = catalog.byName(model.name);
    return tags && tags->contains(MultiModelRouter::capabilityTag(part));
}

void removeModel(QList<LLM> &pool, const QString &modelID)
{
    // Every model sharing the ID leaves the pool, so one ID is never assigned twice.
    pool.removeIf([&](const LLM &model) { return model.id == modelID; });
}

Dazeror::LaneError thrownError(const char *what)
{
    // Such errors carry code 0 and the exception's message.
    return {QStringLiteral("MultiModelRouter"), 0, QString::fromUtf8(what)};
}

// Runs one call and turns a throw into an error value, so nothing unwinds
// through the task group or the caller.
QCoro::Task<Dazeror::Expected<QString>> invokeSafely(const MultiModelRouter::Invoke &invoke, LLM model,
                                                    QString prompt, QString system,
                                                    std::optional<LLMHost> overrideHost)
{
    try {
        // Creating the call sits inside the try as well, so a throw from invoke itself is caught,
        // not only a throw while awaiting it.
        auto call = invoke(std::move(model), std::move(prompt), std::move(system), overrideHost);
        co_return co_await call;
    } catch (const std::exception &error) {
        co_return thrownError(error.what());
    } catch (...) {
        co_return thrownError("model call failed");
    }
}

QCoro::Task<std::optional<MultiModelRouter::LaneResult>> runAssignment(MultiModelRouter::ModelAssignment assignment,
                                                                       QString system,
                                                                       MultiModelRouter::Invoke invoke)
{
    QElapsedTimer clock;
    clock.start();
    auto call = invokeSafely(invoke, assignment.model, assignment.subPrompt, system, assignment.overrideHost);
    const Dazeror::Expected<QString> answer = co_await call;
    if (!answer)
        co_return std::nullopt;
    MultiModelRouter::LaneResult result;
    result.modelID = assignment.model.id;
    result.modelDisplayName = assignment.model.name;
    result.part = MultiModelRouter::rawValue(assignment.part);
    result.response = answer.value();
    // Whole milliseconds, truncated, measured across the full call including any wait to be
    // scheduled.
    result.latencyMs = clock.nsecsElapsed() / 1000000;
    result.tokenCount = MultiModelRouter::tokenCount(answer.value());
    co_return result;
}

} // namespace

QString MultiModelRouter::rawValue(Part part)
{
    return QLatin1String(partRows[int(part)].raw);
}

std::optional<MultiModelRouter::Part> MultiModelRouter::partFromRaw(const QString &raw)
{
    for (const Part part : allParts()) {
        if (raw == rawValue(part))
            return part;
    }
    return std::nullopt;
}

QString MultiModelRouter::capabilityTag(Part part)
{
    return QLatin1String(partRows[int(part)].tag);
}

const QList<MultiModelRouter::Part> &MultiModelRouter::allParts()
{
    static const QList<Part> parts = {Part::code, Part::design, Part::reasoning, Part::general};
    return parts;
}

MultiModelRouter::PartMap MultiModelRouter::classify(const QString &prompt)
{
    // Keywords are matched against the lower-cased text, but each part stores the prompt as given.
    // Example: "Fix the button layout" hits "fix" and "button", so both code and design map to the
    // whole prompt. General appears only when no keyword list hits.
    const QString lowered = prompt.toLower();
    PartMap parts;
    if (containsAny(lowered, codeKeywords()))
        parts.insert(Part::code, prompt);
    if (containsAny(lowered, designKeywords()))
        parts.insert(Part::design, prompt);
    if (containsAny(lowered, reasoningKeywords()))
        parts.insert(Part::reasoning, prompt);
    if (parts.isEmpty())
        parts.insert(Part::general, prompt);
    return parts;
}

QList<MultiModelRouter::ModelAssignment> MultiModelRouter::assign(const PartMap &parts, const QList<LLM> &models,
                                                                  const ModelCatalogService &catalog)
{
    const auto tagsOf = [](const std::optional<CatalogEntry> &entry) -> std::optional<QStringList> {
        if (!entry)
            return std::nullopt;
        return entry->capabilityTags;
    };
    CatalogLookup lookup;
    // The lookups hold the catalog by reference. That is sound only because assign uses them
    // before returning.
    lookup.byID = [&](const QString &modelID) { return tagsOf(catalog.entryFor(modelID)); };
    lookup.byName = [&](const QString &name) { return tagsOf(catalog.entryForName(name)); };
    return assign(parts, models, lookup);
}

QList<MultiModelRouter::ModelAssignment> MultiModelRouter::assign(const PartMap &parts, const QList<LLM> &models,
                                                                  const CatalogLookup &catalog)
{
    QList<ModelAssignment> assignments;
    QList<LLM> pool = models;
    // Parts pick in allParts order, so code gets first choice of the pool. Once the pool is empty,
    // later parts get no assignment.
    for (const Part part : allParts()) {
        if (!parts.contains(part) || pool.isEmpty())
            continue;
        const auto match = std::find_if(pool.cbegin(), pool.cend(),
                                        [&](const LLM &model) { return qualifies(model, part, catalog); });
        // With no tagged match the part still gets a model, the first one left in the pool.
        const LLM chosen = match != pool.cend() ? *match : pool.first();
        assignments.append({chosen, parts.value(part), part, std::nullopt});
        removeModel(pool, chosen.id);
    }
    // This is the map's first value, which for a map from classify is always the whole prompt.
    // Example: parts {code, design} with models A, B, C and only A tagged "code": code gets A,
    // design gets B, and C gets general.
    const QString leftoverPrompt = parts.isEmpty() ? QString() : parts.first();
    for (const LLM &model : std::as_const(pool))
        assignments.append({model, leftoverPrompt, Part::general, std::nullopt});
    return assignments;
}

QCoro::Task<QList<MultiModelRouter::LaneResult>> MultiModelRouter::fanOut(QList<ModelAssignment> assignments,
                                                                          QString system, Invoke invoke)
{
    Dazeror::TaskGroup<std::optional<LaneResult>> group;
    for (const ModelAssignment &assignment : std::as_const(assignments)) {
        // The cancel token is ignored. Each child holds its own copies of the assignment, system
        // text and invoke, so none depends on this frame's locals.
        group.start([assignment, system, invoke](Dazeror::CancelToken) {
            return runAssignment(assignment, system, invoke);
        });
    }
    QList<LaneResult> results;
    // Children never throw: runAssignment turns every failure into no result.
    while (auto finished = co_await group.next()) {
        // A failed call gives no result, so the list can be shorter than the assignments, or
        // empty.
        if (finished->value)
            results.append(std::move(*finished->value));
    }
    co_return results;
}

QCoro::Task<Dazeror::Expected<QString>> MultiModelRouter::merge(QList<LaneResult> results, QString originalPrompt,
                                                               LLM merger, std::optional<LLMHost> mergerHost,
                                                               Invoke invoke)
{
    // No results is a success holding an empty string, not an error.
    if (results.isEmpty())
        co_return QString();
    // A single answer is passed through and the merger is never called.
    if (results.size() == 1)
        co_return results.first().response;
    const QString prompt = synthesisPrompt(results, originalPrompt);
    auto call = invokeSafely(invoke, std::move(merger), prompt, mergerSystemPrompt, mergerHost);
    // A merger failure comes back as the error value and is not retried.
    co_return co_await call;
}

QString MultiModelRouter::synthesisPrompt(const QList<LaneResult> &results, const QString &originalPrompt)
{
    QString prompt = QStringLiteral("You are synthesizing responses from ") + QString::number(results.size())
        + QStringLiteral(" specialist models that each addressed part of the user's request.\n\n");
    prompt += QStringLiteral("Original user request: ") + originalPrompt + QStringLiteral("\n\n");
    for (const LaneResult &result : results) {
        // Each lane becomes a "## name (specialized in part)" heading followed by its response and
        // a blank line.
        prompt += QStringLiteral("## ") + result.modelDisplayName + QStringLiteral(" (specialized in ") + result.part
            + QStringLiteral(")\n") + result.response + QStringLiteral("\n\n");
    }
    prompt += QStringLiteral("Produce a single unified response combining the strongest passages. Don't repeat "
                             "content. Don't mention the specialist models by name. Match the user's tone.");
    return prompt;
}

qint64 MultiModelRouter::tokenCount(const QString &text)
{
    // The count is of whitespace-separated runs: "  a bc\n" gives 2, and empty or all-space text
    // gives 0.
    qint64 count = 0;
    bool inWord = false;
    for (const QChar character : text) {
        const bool space = character.isSpace();
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}
