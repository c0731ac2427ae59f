// One turn to one model: the framed prompt with its context, history and briefing, and its dispatch.

#include "ChatViewModel.h"

#include "ChatPromptTexts.h"
#include "OllamaGenerate.h"

#include "Core/ComponentCatalog.h"
#include "Core/LocalOnly.h"
#include "Platform/Diagnostics.h"
#include "Platform/Graphemes.h"

#include <QElapsedTimer>

// Single-model dispatch: the road a model's reply takes (LM Studio, one named
// Ollama host, or the fallback chain from the model's home) and the one
// framed prompt the Ollama roads send. Each piece of the prompt reads the
// engine's partners when it is built; a missing partner gives an empty piece.

namespace {

// Both go to fullSystemPrompt as its budget: the framed Ollama prompt uses the smaller one, while
// the LM Studio road sends the soul as its own system prompt with no framed pieces beside it.
constexpr qsizetype soulBudget = 5000;
constexpr qsizetype lmStudioSoulBudget = 12000;
constexpr double lmStudioTimeoutSeconds = 60;
// Measured in graphemes over whole history lines; each turn is first cut to historyTurnLimit.
constexpr int historyBudget = 1500;
constexpr qsizetype historyTurnLimit = 300;
// At most this many hits are asked for and kept, each body cut to knowledgeSnippetLimit.
constexpr int knowledgeHits = 5;
constexpr qsizetype knowledgeSnippetLimit = 220;
constexpr qsizetype ragQueryEcho = 60;
constexpr int briefingLimit = 12;

// Counts runs of non-space characters, so "a  b\n" gives 2 and an empty or all-space reply gives
// 0.
int wordCount(const QString &text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar character : text) {
        const bool space = character.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

// Port 11434 of the host's Ollama server; nothing for hosts without one.
std::optional<QUrl> ollamaServer(LLMHost host)
{
    LLM probe;
    probe.host = host;
    return OllamaCatalogService::baseURL(probe);
}

// An absent piece stays empty, so a missing context adds no blank lines to the prompt.
QString withBreak(const QString &piece)
{
    return piece.isEmpty() ? QString() : piece + QStringLiteral("\n\n");
}

} // namespace

// ---- Prompt pieces -----------------------------------------------------------

bool ChatViewModel::isVoiceStyle() const
{
    // An idle voice loop that is set to continuous mode still counts as voice style.
    return m_voiceMode && (VoiceModeService::isActive(m_voiceMode->state()) || m_voiceMode->continuousMode());
}

QString ChatViewModel::ragContextIfApplicable(const QString &prompt) const
{
    // The companion never gets design knowledge, whatever the index holds.
    if (m_targetAgent == QLatin1String("companion"))
        return {};
    if (!m_knowledgeService || !m_knowledgeService->indexReady())
        return {};
    const QList<BundledKnowledgeService::Hit> hits = m_knowledgeService->search(prompt, knowledgeHits);
    if (hits.isEmpty())
        return {};
    Diagnostics::log(QStringLiteral("RAG"), QStringLiteral("retrieved ") + QString::number(hits.size())
                                                + QStringLiteral(" hits for query: ")
                                                + Graphemes::left(prompt, ragQueryEcho));
    QStringList lines;
    // The mid() cap holds even if search returns more hits than were asked for.
    for (const BundledKnowledgeService::Hit &hit : hits.mid(0, knowledgeHits)) {
        lines << QStringLiteral("- ") + hit.document.title + QStringLiteral(": ")
                     + Graphemes::truncated(hit.document.body, knowledgeSnippetLimit);
    }
    return QStringLiteral("Relevant design knowledge:\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ChatViewModel::conversationHistoryTail(int charBudget) const
{
    QList<const Message *> turns;
    for (const Message &message : messages()) {
        if (message.author() == QLatin1String("system") || message.author() == QLatin1String("Design Plane")
            || message.isError())
            continue;
        turns << &message;
    }
    // With fewer than two turns there is nothing before the running user message to show.
    if (turns.size() < 2)
        return {};
    // The last one is the running turn's own user message.
    turns.removeLast();
    // Earlier replies of any agent speak as the agent addressed now.
    const QString agentLabel = agentDisplayName(m_targetAgent);
    QStringList lines;
    qsizetype total = 0;
    // Walks newest to oldest and prepends, so the kept lines read in order. The +1 counts a
    // separator per line. Lines of 310 graphemes give 311 each: four total 1244, the fifth reaches
    // 1555 > 1500, so only the latest four are kept, and the walk stops there even if an older
    // line is shorter.
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn) {
        const QString text = (*turn)->prose().trimmed();
        if (text.isEmpty())
            continue;
        const QString label = (*turn)->author() == QLatin1String("You") ? QStringLiteral("User") : agentLabel;
        const QString line = label + QStringLiteral(": ") + Graphemes::truncated(text, historyTurnLimit);
        total += Graphemes::count(line) + 1;
        if (total > charBudget)
            break;
        lines.prepend(line);
    }
    return lines.join(QStringLiteral("\n\n"));
}

QString ChatViewModel::designerComponentBriefing(const QString &prompt) const
{
    if (m_targetAgent != QLatin1String("designer"))
        return {};
    const QList<ComponentCatalog::Item> items = ComponentCatalog::briefingFor(prompt, briefingLimit);
    if (items.isEmpty())
        return {};
    QStringList lines;
    for (const ComponentCatalog::Item &item : items.mid(0, briefingLimit))
        lines << item.promptDescription();
    // The leading blank line lets the briefing follow the soul text or the no-soul rule directly.
    return QStringLiteral("\n\n# Relevant Components (compose from these where applicable)\n")
           + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Two layouts share the same pieces. With a soul, the soul leads and the contexts and history come
// before the mode and style lines. Without one, a generic intro naming the agent leads, there is
// no mode line, and the contexts and history sit just before the prompt. The history tail assumes
// the running user message is already the last message in the conversation.
QString ChatViewModel::framedPromptForLLM(const QString &prompt, const QString &ragContext) const
{
    const ChatPromptTexts &texts = ChatPromptTexts::bundled();
    const std::optional<QString> soul = soulLoader().fullSystemPrompt(m_targetAgent, soulBudget);
    const QString briefing = designerComponentBriefing(prompt);
    const QString tools = QStringLiteral("\n\n") + ToolDispatcher::toolsSection(m_targetAgent, LocalOnly::isOn());
    const QString glasses = withBreak(m_glassesContext ? m_glassesContext->contextPrefix() : QString());
    const QString camera = withBreak(m_cameraContext ? m_cameraContext->contextPrefix() : QString());
    const QString knowledge = withBreak(ragContext);
    const QString tail = conversationHistoryTail(historyBudget);
    const QString history = tail.isEmpty() ? QString() : QStringLiteral("## Recent conversation\n") + tail + QStringLiteral("\n\n");
    const bool voiceStyle = isVoiceStyle();
    // Voice style overrides the plan or design mode line.
    const QString modeLine = voiceStyle                   ? texts.conversationModeLine
                             : m_mode == ChatMode::plan ? texts.planModeLine
                                                          : texts.designModeLine;
    const QString designDemand = shouldForceDesignerArtifact(prompt) ? texts.designDemandText : QString();
    // A deliverable document is asked for only outside voice style, when the prompt has no coding
    // words and no design demand is added.
    const bool wantsDocument = !voiceStyle && !texts.codingWords.match(prompt).hasMatch() && designDemand.isEmpty();
    const QString deliverable = wantsDocument ? texts.deliverableText : QString();
    const QString style = voiceStyle ? texts.voiceText : texts.terseLine;
    const QString newline = QStringLiteral("\n");

    if (soul) {
        return *soul + briefing + tools + QStringLiteral("\n\n") + glasses + camera + knowledge + history + modeLine
               + newline + texts.languageText + newline + deliverable + newline + texts.artifactsText + newline
               + style + newline + designDemand + QStringLiteral("\n\nUser: ") + prompt;
    }
    QString intro = texts.noSoulIntro;
    intro.replace(QStringLiteral("{agent}"), agentDisplayName(m_targetAgent));
    return intro + tools + QStringLiteral(" ") + style + texts.noSoulUIRule + briefing + newline + texts.languageText
           + newline + deliverable + newline + texts.artifactsText + newline + designDemand + QStringLiteral("\n\n")
           + glasses + camera + knowledge + history + QStringLiteral("User: ") + prompt;
}

// ---- Telemetry ---------------------------------------------------------------

bool ChatViewModel::requiresTensorSplit(const LLM &llm, LLMHost host) const
{
    // True only when the profile enables tensor split, a profiler is present, the model states a
    // positive memory need, and the host's budget is reachable with less available than required:
    // needing 40 GB on a reachable host with 24 GB free gives true, while an unreachable host
    // gives false.
    if (!m_profileStore || !m_profileStore->profile() || !m_profileStore->profile()->tensorSplitEnabled)
        return false;
    if (!m_hardwareProfiler || !llm.requiredMemoryGB || *llm.requiredMemoryGB <= 0)
        return false;
    const HardwareProfiler::Budgets budgets = m_hardwareProfiler->budgets();
    const auto budget = budgets.constFind(host);
    return budget != budgets.cend() && budget->reachable && budget->availableGB < *llm.requiredMemoryGB;
}

QCoro::Task<ModelCallResult> ChatViewModel::dispatchSingleModel(LLM llm, QString prompt,
                                                                std::optional<LLMHost> overrideHost,
                                                                CancelToken cancel)
{
    // Held as a QPointer, so a telemetry service destroyed during the await is not touched
    // afterwards. After the await only this pointer is used.
    QPointer<FlowTelemetryService> telemetry = m_flowTelemetry;
    std::optional<QUuid> flowID;
    if (telemetry) {
        ActiveFlow flow;
        flow.modelID = llm.id;
        flow.modelDisplayName = llm.name;
        // The flow records the host actually used: the override when given, else the model's home.
        flow.host = overrideHost.value_or(llm.host).rawValue();
        flow.laneAccent = llm.accentColor();
        flow.startedAt = now();
        flow.phase = ActiveFlow::Phase::dispatched;
        flow.requiresTensorSplit = requiresTensorSplit(llm, overrideHost.value_or(llm.host));
        flowID = flow.id;
        telemetry->addFlow(flow);
    }
    QElapsedTimer clock;
    clock.start();
    auto road = dispatchSingleModelCore(std::move(llm), std::move(prompt), overrideHost, std::move(cancel));
    const ModelCallResult result = co_await road;
    if (!flowID || !telemetry)
        co_return result;
    // A failed call marks the flow failed and reports no progress.
    if (!result) {
        telemetry->fail(*flowID);
        co_return result;
    }
    const int words = wordCount(result.value());
    // Elapsed milliseconds become seconds: 2500 ms gives 2.5.
    telemetry->updateProgress(*flowID, words, double(clock.elapsed()) / 1000.0);
    if (telemetry)
        telemetry->complete(*flowID, words);
    co_return result;
}

// ---- Roads -------------------------------------------------------------------

QCoro::Task<ModelCallResult> ChatViewModel::dispatchSingleModelCore(LLM llm, QString prompt,
                                                                    std::optional<LLMHost> overrideHost,
                                                                    CancelToken cancel)
{
    QPointer<ChatViewModel> self(this);
    // The local-only refusal comes before any road, so no request is made for a refused model.
    if (const std::optional<QString> refused = LocalOnly::refusal(llm))
        co_return ModelCallError::fromLaneError(LocalOnly::error(*refused));
    // The LM Studio road sends only the knowledge block and the prompt as user text. It carries no
    // history, tools, briefing or mode lines.
    if (llm.providerKey == QLatin1String("lmstudio") && m_lmStudioCatalog) {
        const QString rag = ragContextIfApplicable(prompt);
        const std::optional<QString> system = soulLoader().fullSystemPrompt(m_targetAgent, lmStudioSoulBudget);
        const QString userText = rag.isEmpty() ? prompt : rag + QStringLiteral("\n\n") + prompt;
        auto call = m_cluster.directLMStudioCall(LMStudioCatalogService::defaultBaseURL(), llm.name, userText,
                                                 system, lmStudioTimeoutSeconds, cancel);
        const Dazeror::Expected<QString> reply = co_await call;
        // A stop has closed the request; its answer, if one slipped in, is dropped.
        if (!self || cancel.isCancelled())
            co_return ModelCallError::cancellation();
        co_return ModelCallResult::fromExpected(reply);
    }

    const QString model = OllamaGenerate::modelName(llm.name);
    // An override host without an Ollama server gives no URL, so the call falls through to the
    // fallback chain from the model's home.
    if (const std::optional<QUrl> named = overrideHost ? ollamaServer(*overrideHost) : std::nullopt) {
        const QString framed = framedPromptForLLM(prompt, ragContextIfApplicable(prompt));
        auto request = ollamaGenerate(*named, model, framed, cancel);
        co_return co_await request;
    }

    // Without the Ollama catalog there is no home route, and the call fails as an unavailable
    // cluster route.
    const std::optional<QUrl> home = m_ollamaCatalog ? OllamaCatalogService::baseURL(llm) : std::nullopt;
    if (!home)
        co_return ModelCallError::fromLaneError(ClusterClient::EncapsulatedError::clusterRouteUnavailable().toError());
    const QString framed = framedPromptForLLM(prompt, ragContextIfApplicable(prompt));
    // The chain gets both the framed prompt and the raw prompt, along with the model's home host.
    auto chain = dispatchOllamaWithFallback(*home, model, framed, llm.host, prompt, cancel);
    co_return co_await chain;
}
