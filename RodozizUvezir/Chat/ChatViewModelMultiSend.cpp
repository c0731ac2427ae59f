// Sending one turn to several models at once and merging their replies.

#include "ChatViewModel.h"

#include "Chat/HTMLCodeExtractor.h"
#include "Core/LocalOnly.h"
#include "Lanes/MultiModelRouter.h"

// One prompt to several hand-picked models at once, each under its part of
// the request, merged by one of them into a single reply with a per-lane
// breakdown. The turn's cancel token reaches every lane and the merge.

namespace {

using Assignment = MultiModelRouter::ModelAssignment;
using LaneResult = MultiModelRouter::LaneResult;

// A model whose catalog entry carries this capability tag is preferred as the merger.
const QString reasoningTag = QStringLiteral("reasoning");
// This is the size cap passed to fullSystemPrompt. A missing prompt becomes an empty system text.
constexpr qsizetype systemPromptLimit = 12000;

// The picks in the order they were picked; an id no model has is skipped.
QList<LLM> resolvedPicks(const QStringList &ids, const QList<LLM> &llms)
{
    QList<LLM> models;
    for (const QString &id : ids) {
        // Each id is looked up with a linear scan, so an id listed twice yields the model twice.
        const auto found = std::find_if(llms.cbegin(), llms.cend(), [&](const LLM &llm) { return llm.id == id; });
        if (found != llms.cend())
            models << *found;
    }
    return models;
}

bool hasReasoningTag(const LLM &model, const ModelCatalogService &catalog)
{
    // The catalog is looked up by id first, then by name, so a model missing from the id index can
    // still match by name.
    std::optional<CatalogEntry> entry = catalog.entryFor(model.id);
    if (!entry)
        entry = catalog.entryForName(model.name);
    return entry && entry->capabilityTags.contains(reasoningTag);
}

// A catalog gone meanwhile knows no entry, so the first model merges.
LLM mergingModel(const QList<LLM> &models, const ModelCatalogService *catalog)
{
    const auto found = std::find_if(models.cbegin(), models.cend(),
                                    [&](const LLM &model) { return catalog && hasReasoningTag(model, *catalog); });
    // models must be non-empty. performMultiModelSend only calls this after its empty check.
    return found != models.cend() ? *found : models.first();
}

std::optional<LLMHost> hostOverrideOf(const LLM &model, const QList<Assignment> &assignments)
{
    for (const Assignment &assignment : assignments) {
        // The first assignment with a matching id decides. The result is empty both when no
        // assignment matches and when the match has no override.
        if (assignment.model.id == model.id)
            return assignment.overrideHost;
    }
    return std::nullopt;
}

// Moves each lane whose planned host differs from its model's own.
QList<Assignment> withPlannedHosts(QList<Assignment> assignments, const QHash<QString, LLMHost> &planned)
{
    for (Assignment &assignment : assignments) {
        const auto host = planned.constFind(assignment.model.id);
        // Models the plan leaves out, or places on their own host, keep whatever override they
        // already had.
        if (host != planned.cend() && *host != assignment.model.host)
            assignment.overrideHost = *host;
    }
    return assignments;
}

// "qwen2.5:14b" after 3210 ms reads "qwen2.5 3.2s".
QString breakdownPiece(const LaneResult &result)
{
    // A display name made only of colons splits to nothing and is then used whole.
    const QStringList pieces = result.modelDisplayName.split(u':', Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? result.modelDisplayName : pieces.first();
    // Latency is shown in seconds with one decimal, so 3250 ms reads "3.2s" or "3.3s" as the
    // number formatting rounds.
    return name + u' ' + QString::number(double(result.latencyMs) / 1000.0, 'f', 1) + u's';
}

// One lane. It holds the engine weakly: with the engine gone it answers "".
QCoro::Task<Dazeror::Expected<QString>> laneCall(QPointer<ChatViewModel> chat, LLM model, QString prompt,
                                                 std::optional<LLMHost> host, CancelToken cancel)
{
    if (!chat)
        co_return QString();
    auto call = chat->dispatchSingleModel(std::move(model), std::move(prompt), host, std::move(cancel));
    const ModelCallResult result = co_await call;
    // A failed call becomes a lane error instead of an empty string, so only a vanished engine
    // produces the empty success.
    if (!result)
        co_return result.error().toLaneError();
    co_return result.value();
}

} // namespace

QCoro::Task<> ChatViewModel::performMultiModelSend(QString prompt, CancelToken cancel)
{
    QPointer<ChatViewModel> self(this);
    // A pick whose work would leave while Local only is on answers with its
    // line and takes no part.
    QList<LLM> models;
    // Picks are resolved in selection order. Each pick refused by Local only posts its own orange
    // system line marked as an error.
    for (const LLM &model : resolvedPicks(m_selectedLLMIDs, m_cluster.llms())) {
        if (const std::optional<QString> refused = LocalOnly::refusal(model))
            appendAndPersist(makeMessage(QStringLiteral("system"), ChatColors::orange(), *refused, true));
        else
            models << model;
    }
    if (models.isEmpty())
        co_return;
    QPointer<ModelCatalogService> catalog = m_modelCatalog;
    // With one usable pick, or no catalog, the turn is a plain single reply: no routing, no memory
    // fit and no merge.
    if (models.size() == 1 || !catalog) {
        auto single = multiModelSingleReply(models.first(), prompt, cancel);
        co_await single;
        co_return;
    }
    setMultiModelStatus(QStringLiteral("dazeroring ") + QString::number(models.size()) + QStringLiteral(" models…"));
    // The prompt is classified, then split across models using the catalog. The memory fit below
    // may then move lanes to other hosts.
    QList<Assignment> assignments = MultiModelRouter::assign(MultiModelRouter::classify(prompt), models, *catalog);
    const QString system = soulLoader().fullSystemPrompt(m_targetAgent, systemPromptLimit).value_or(QString());
    assignments = assignmentsAfterMemoryFit(assignments, models);
    // A stop before the fan-out clears the last error and posts nothing.
    if (cancel.isCancelled()) {
        setLastError(std::nullopt);
        co_return;
    }

    // Every lane shares the turn's cancel token and holds the engine weakly. The third argument is
    // ignored.
    const MultiModelRouter::Invoke invoke = [self, cancel](LLM model, QString subPrompt, QString,
                                                           std::optional<LLMHost> host) {
        return laneCall(self, std::move(model), std::move(subPrompt), host, cancel);
    };
    auto fanOut = MultiModelRouter::fanOut(assignments, system, invoke);
    const QList<LaneResult> results = co_await fanOut;
    // The engine is checked before any member is touched after the suspension.
    if (!self)
        co_return;
    if (cancel.isCancelled()) {
        setLastError(std::nullopt);
        co_return;
    }
    if (results.isEmpty()) {
        appendAndPersist(makeMessage(QStringLiteral("system"), ChatColors::orange(),
                                     QStringLiteral("all lanes failed — try reducing your model selection or check "
                                                    "connectivity"),
                                     true));
        setLastError(QStringLiteral("all multi-model lanes failed"));
        co_return;
    }

    // The merger is chosen from every pick, not only from lanes that answered. Its host override
    // comes from its own assignment.
    const LLM merger = mergingModel(models, catalog.data());
    setMultiModelStatus(QStringLiteral("synthesising via ") + merger.name + QStringLiteral("…"));
    // With a single result, its response is used as it stands and no merge call is made.
    QString finalText = results.first().response;
    if (results.size() > 1) {
        auto merge = dispatchSingleModel(merger, MultiModelRouter::synthesisPrompt(results, prompt),
                                         hostOverrideOf(merger, assignments), cancel);
        const ModelCallResult merged = co_await merge;
        if (!self)
            co_return;
        if (!merged) {
            // The lanes' answers go with a failed merge: no single lane speaks for all.
            const std::optional<QString> error =
                merged.isCancelled() ? std::nullopt : std::optional<QString>(merged.error().description);
            if (error)
                appendAndPersist(makeMessage(QStringLiteral("system"), ChatColors::orange(),
                                             QStringLiteral("multi-model error: ") + *error, true));
            setLastError(error);
            co_return;
        }
        finalText = merged.value();
    }
    appendMergedReply(prompt, finalText, results, merger);
}

QString ChatViewModel::multiModelBreakdown(const QList<MultiModelRouter::LaneResult> &results)
{
    QStringList pieces;
    for (const LaneResult &result : results)
        pieces << breakdownPiece(result);
    return QString::number(results.size()) + QStringLiteral(" lanes · ") + pieces.join(QStringLiteral(" · "));
}

QList<MultiModelRouter::ModelAssignment>
ChatViewModel::assignmentsAfterMemoryFit(const QList<MultiModelRouter::ModelAssignment> &assignments,
                                         const QList<LLM> &models)
{
    // Without a profiler or a memory budget, the router's assignments go through unchanged.
    if (!m_hardwareProfiler || !m_memoryBudget)
        return assignments;
    // Tensor split is used only when the store exists, has a profile and that profile enables it.
    const bool tensorSplit = m_profileStore && m_profileStore->profile() && m_profileStore->profile()->tensorSplitEnabled;
    const MemoryBudgetService::FitPlan plan =
        m_memoryBudget->plan(models, m_hardwareProfiler->budgets(), tensorSplit);
    // Only the first warning is shown, as the status text.
    if (!plan.warnings.isEmpty())
        setMultiModelStatus(plan.warnings.first());
    // An empty plan keeps the assignments. Otherwise only lanes the plan moves get a host
    // override.
    return plan.assignments.isEmpty() ? assignments : withPlannedHosts(assignments, plan.assignments);
}

void ChatViewModel::appendMergedReply(const QString &prompt, const QString &finalText,
                                      const QList<MultiModelRouter::LaneResult> &results, const LLM &merger)
{
    // The message and the capture record both use the text after enforceDesignerArtifactIfNeeded,
    // so they store the same body.
    const QString body = enforceDesignerArtifactIfNeeded(finalText, prompt);
    appendAndPersist(Message(QStringLiteral("Dazeror · ") + QString::number(results.size()) + QStringLiteral(" models"),
                             merger.accentColor(), body, false, now(), multiModelBreakdown(results)));
    if (!m_captureService)
        return;
    const CaptureSource source = captureSourceWeight();
    // The capture notes whether the body holds an HTML block, along with the capture source and
    // its weight.
    m_captureService->record(m_targetAgent, prompt, body, HTMLCodeExtractor::firstHTMLBlock(body).has_value(),
                             captureConversationID(), QStringLiteral("none"), source.source, source.weight);
}

QCoro::Task<> ChatViewModel::multiModelSingleReply(LLM model, QString prompt, CancelToken cancel)
{
    QPointer<ChatViewModel> self(this);
    // No host override is passed, so the model is called on its own host.
    auto call = dispatchSingleModel(model, prompt, std::nullopt, std::move(cancel));
    const ModelCallResult reply = co_await call;
    if (!self)
        co_return;
    if (!reply) {
        // A stop shows here too: this reply stands for the whole turn.
        appendAndPersist(makeMessage(QStringLiteral("system"), ChatColors::orange(), failureLine(reply.error()), true));
        setLastError(reply.error().description);
        co_return;
    }
    appendAndPersist(makeMessage(model.name, model.accentColor(), reply.value()));
}
