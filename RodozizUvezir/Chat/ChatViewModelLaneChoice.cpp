// Which lane and model a turn goes to: the user's pick, automatic routing and the local fallbacks.

#include "ChatViewModel.h"

#include "Core/LocalOnly.h"
#include "Lanes/SpecialistDispatcher.h"
#include "Platform/Diagnostics.h"
#include "Platform/Graphemes.h"

// Lane choice for a turn the routing daemon did not answer: the user's pick
// when its key is present, else a fixed order of pickers over the models that
// need no missing key. Synchronous and without network; the only outside
// reads are the keyring items of keyed hosts, one per model per choice.

namespace {

// Prompts of at least this many graphemes count as tasks before any word is checked. The count is
// taken on the lowercased text.
constexpr qsizetype taskPromptLength = 121;

// These are matched as substrings of the lowercased prompt, not as whole words, so "code" also
// fires on "decode" and "doc" on "document".
const QStringList &taskWords()
{
    static const QStringList words{
        QStringLiteral("design"), QStringLiteral("build"),  QStringLiteral("code"),       QStringLiteral("html"),
        QStringLiteral("svg"),    QStringLiteral("deck"),   QStringLiteral("slide"),      QStringLiteral("doc"),
        QStringLiteral("research"), QStringLiteral("plan"), QStringLiteral("ship"),       QStringLiteral("deploy"),
        QStringLiteral("swift"),  QStringLiteral("react"),  QStringLiteral("figure out"), QStringLiteral("implement")};
    return words;
}

// These exact names are tried in this order before any lane-based pick. A name that is quarantined
// is skipped and the next one is tried.
const QStringList &preferredCloudNames()
{
    static const QStringList names{QStringLiteral("kimi-k2:1t-cloud"), QStringLiteral("deepseek-v3.1:671b-cloud"),
                                   QStringLiteral("qwen3-coder:480b-cloud"), QStringLiteral("gemma3:27b-cloud")};
    return names;
}

// The order is the priority. For each entry, preferredLocal scans every candidate before moving
// on. With "qwen3.6:8b" and "gemma4:12b" on one host, this list yields the gemma4 model while
// bestLocalPreference yields the qwen3.6 one.
const QStringList &fastLocalPreference()
{
    static const QStringList names{QStringLiteral("gemma4"), QStringLiteral("qwen2.5"), QStringLiteral("gemma3"),
                                   QStringLiteral("llama3"), QStringLiteral("gemma2"),  QStringLiteral("qwen3.6"),
                                   QStringLiteral("qwen3")};
    return names;
}

const QStringList &bestLocalPreference()
{
    static const QStringList names{QStringLiteral("qwen3.6"), QStringLiteral("qwen3"),  QStringLiteral("gemma4"),
                                   QStringLiteral("qwen2.5"), QStringLiteral("gemma3"), QStringLiteral("llama3"),
                                   QStringLiteral("gemma2")};
    return names;
}

// This order is used both for the trained-brain search and by fastestCheapestLane for the best
// local model, so the first host with a match wins.
const QList<LLMHost> &brainHosts()
{
    static const QList<LLMHost> hosts{LLMHost::ollamaDera2, LLMHost::ollamaLocal, LLMHost::mac};
    return hosts;
}

// The agent's own trained model on the host: "o-sage…" for "o", "o-<agent>…"
// for the others, or "dazeror<agent>…".
std::optional<LLM> trainedBrainOnHost(const QString &agentID, LLMHost host, const QList<LLM> &llms)
{
    // Example: agent "Nova" gives own "o-nova" and studio "dazerornova", so "o-nova:latest" on the
    // host matches. Agent "O" gives "o-sage". The first match in list order is returned.
    const QString agent = agentID.toLower();
    const QString own = agent == QLatin1String("o") ? QStringLiteral("o-sage") : QStringLiteral("o-") + agent;
    const QString studio = QStringLiteral("dazeror") + agent;
    for (const LLM &model : llms) {
        if (model.host != host)
            continue;
        const QString name = model.name.toLower();
        if (name.startsWith(own) || name.startsWith(studio))
            return model;
    }
    return std::nullopt;
}

std::optional<LLM> trainedBrainOnAnyHost(const QString &agentID, const QList<LLM> &llms)
{
    for (const LLMHost host : brainHosts()) {
        if (auto brain = trainedBrainOnHost(agentID, host, llms))
            return brain;
    }
    return std::nullopt;
}

// Cloud aliases, tiny models and embedders never answer a turn as local models.
bool isLocalCandidate(const LLM &model, LLMHost host)
{
    if (model.host != host)
        return false;
    const QString name = model.name.toLower();
    // Example: "x:27b-cloud", "x:cloud", "x:0.5b" and "nomic-embed" are all rejected. Only the
    // lowercased name is inspected, never the lane.
    return !name.endsWith(QLatin1String("-cloud")) && !name.contains(QLatin1String(":cloud"))
           && !name.contains(QLatin1String("0.5b")) && !name.startsWith(QLatin1String("nomic-"));
}

std::optional<LLM> preferredLocal(LLMHost host, const QList<LLM> &llms, const QStringList &preference)
{
    QList<LLM> candidates;
    for (const LLM &model : llms) {
        if (isLocalCandidate(model, host))
            candidates << model;
    }
    // Preference outranks list order. A later candidate matching an earlier wanted entry beats an
    // earlier candidate matching a later entry.
    for (const QString &wanted : preference) {
        for (const LLM &model : candidates) {
            if (model.name.toLower().contains(wanted))
                return model;
        }
    }
    // When nothing in the preference list matches, the first candidate in list order answers. The
    // result is empty only when the host has no candidate at all.
    return candidates.isEmpty() ? std::nullopt : std::optional<LLM>(candidates.first());
}

// With skipQuarantined false, a quarantined model can still be returned. autoRouteLane relies on
// this as the last resort.
std::optional<LLM> firstOfLane(const QList<LLM> &llms, LLMLane lane, bool skipQuarantined)
{
    for (const LLM &model : llms) {
        if (model.lane == lane && !(skipQuarantined && ChatViewModel::quarantinedModels().contains(model.name)))
            return model;
    }
    return std::nullopt;
}

std::optional<LLM> firstNamedWith(const QList<LLM> &llms, const QString &part)
{
    for (const LLM &model : llms) {
        const QString name = model.name.toLower();
        // The lowercased name must contain both the part and "cloud", so a local model sharing the
        // part is never returned here.
        if (name.contains(part) && name.contains(QLatin1String("cloud")))
            return model;
    }
    return std::nullopt;
}

bool sameModel(const std::optional<LLM> &a, const std::optional<LLM> &b)
{
    // Two empty optionals do not count as the same, so an empty choice never matches an empty
    // manual or quality pick.
    return a && b && a->id == b->id;
}

} // namespace

// ---- The static pickers ------------------------------------------------------

bool ChatViewModel::isTaskPrompt(const QString &prompt)
{
    const QString text = prompt.toLower();
    if (Graphemes::count(text) >= taskPromptLength)
        return true;
    for (const QString &word : taskWords()) {
        if (text.contains(word))
            return true;
    }
    return false;
}

std::optional<LLM> ChatViewModel::firstAvailableFrontierOrFreeLane(const QList<LLM> &llms)
{
    // Names are compared exactly and case-sensitively here, unlike the lowercased substring
    // matching used by the local pickers.
    for (const QString &name : preferredCloudNames()) {
        if (quarantinedModels().contains(name))
            continue;
        for (const LLM &model : llms) {
            if (model.name == name)
                return model;
        }
    }
    // Quarantined models are skipped in the lane fallback too. The result is empty when neither
    // frontier nor free has a model left.
    if (auto frontier = firstOfLane(llms, LLMLane::frontier, true))
        return frontier;
    return firstOfLane(llms, LLMLane::free, true);
}

std::optional<LLM> ChatViewModel::fastestCheapestLane(const QList<LLM> &llms, const QString &targetAgent)
{
    // The agent's own trained model on any brain host comes first. After that, the best local
    // model is tried host by host in brainHosts order.
    if (auto brain = trainedBrainOnAnyHost(targetAgent, llms))
        return brain;
    for (const LLMHost host : brainHosts()) {
        if (auto local = bestLocalOnHost(host, llms))
            return local;
    }
    return std::nullopt;
}

std::optional<LLM> ChatViewModel::autoRouteLane(const QList<LLM> &llms)
{
    // Lanes are tried in this order and quarantine is not consulted, so a quarantined model may
    // still be chosen when nothing else exists.
    for (const LLMLane lane : {LLMLane::frontier, LLMLane::free, LLMLane::dazerorFree, LLMLane::local}) {
        if (auto model = firstOfLane(llms, lane, false))
            return model;
    }
    return std::nullopt;
}

std::optional<LLM> ChatViewModel::fastLocalOnHost(LLMHost host, const QList<LLM> &llms)
{
    return preferredLocal(host, llms, fastLocalPreference());
}

std::optional<LLM> ChatViewModel::bestLocalOnHost(LLMHost host, const QList<LLM> &llms)
{
    return preferredLocal(host, llms, bestLocalPreference());
}

// ---- One choice --------------------------------------------------------------

QCoro::Task<ChatViewModel::LaneChoice> ChatViewModel::chooseLaneForTurn(QString prompt)
{
    // The weak pointer notices the engine being destroyed while keys are fetched. In that case an
    // empty LaneChoice with no model is returned.
    QPointer<ChatViewModel> self(this);
    auto keys = m_cluster.learnKeys();
    // Keys are awaited before chooseLane runs; chooseLane itself never suspends.
    co_await keys;
    if (!self)
        co_return LaneChoice{};
    co_return chooseLane(prompt);
}

ChatViewModel::LaneChoice ChatViewModel::chooseLane(const QString &prompt) const
{
    const QList<LLM> &llms = m_cluster.llms();

    // Availability is asked once per model: the manual pick reads its answer too.
    // With Local only on, no automatic pick leaves this machine or the LAN; a
    // hand-picked model that would is still chosen, and its call answers with
    // the Local only line rather than a plea for its key.
    const bool localOnly = LocalOnly::isOn();
    // Only models that are both usable and allowed under Local only go in here. Every automatic
    // picker below reads this list alone.
    QList<LLM> available;
    std::optional<LLM> manual;
    bool manualAvailable = false;
    const std::optional<QString> pickedID = selectedLLMID();
    for (const LLM &model : llms) {
        // When Local only is off, keptHome is true for every model.
        const bool keptHome = !localOnly || LocalOnly::keepsHome(model);
        const bool usable = m_cluster.isAvailable(model);
        if (usable && keptHome)
            available << model;
        // The !manual test keeps the first model carrying the picked id if several share it.
        if (pickedID && !manual && model.id == *pickedID) {
            manual = model;
            // A pick is blocked only when it is home-kept but unusable. Example: with Local only
            // off and a picked model whose key is missing, usable is false and keptHome is true,
            // so it is blocked. With Local only on and a picked cloud model, keptHome is false, so
            // it counts as available.
            manualAvailable = usable || !keptHome;
        }
    }
    // A picked id that matches no model leaves manual empty. manualBlocked is then false and
    // automatic choice runs without any blockedManual.
    const bool manualBlocked = manual && !manualAvailable;

    std::optional<LLM> specialist;
    if (const auto specialty = SpecialistDispatcher::specialistFor(m_targetAgent)) {
        // The specialist is chosen only from the available models, and the log line lists every
        // one of them.
        specialist = SpecialistDispatcher::bestModel(*specialty, available);
        QStringList names;
        for (const LLM &model : available)
            names << model.name;
        Diagnostics::log(QStringLiteral("AR3"), QStringLiteral("specialty=") + SpecialistDispatcher::rawValue(*specialty)
                                                    + QStringLiteral(" target=") + m_targetAgent
                                                    + QStringLiteral(" picked=")
                                                    + (specialist ? specialist->name : QStringLiteral("<nil>"))
                                                    + QStringLiteral(" · availableLLMs=[")
                                                    + names.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    const bool taskLike = isTaskPrompt(prompt);
    const std::optional<LLM> frontierOrFree = firstAvailableFrontierOrFreeLane(available);
    // quality takes the frontier-or-free pick only when the choice is not pinned to manual, the
    // prompt is task-like and such a pick exists. Otherwise it falls back to the specialist, which
    // may itself be empty.
    const std::optional<LLM> quality = !m_pinManualOnly && taskLike && frontierOrFree ? frontierOrFree : specialist;

    std::optional<LLM> voiceFast;
    // Voice mode is skipped when pinned to manual. Its order is: trained brain, fast local on
    // Dera2, fast local on the local host, then two cloud name matches.
    if (!m_pinManualOnly && isVoiceModeActive()) {
        voiceFast = trainedBrainOnAnyHost(m_targetAgent, available);
        if (!voiceFast)
            voiceFast = fastLocalOnHost(LLMHost::ollamaDera2, available);
        if (!voiceFast)
            voiceFast = fastLocalOnHost(LLMHost::ollamaLocal, available);
        if (!voiceFast)
            voiceFast = firstNamedWith(available, QStringLiteral("kimi-k2"));
        if (!voiceFast)
            voiceFast = firstNamedWith(available, QStringLiteral("deepseek"));
    }

    LaneChoice choice;
    choice.localOnly = localOnly;
    // blockedManual is recorded even though an automatic model is then chosen in its place, so the
    // caller can report the blocked pick.
    if (manualBlocked)
        choice.blockedManual = manual;
    // A usable manual pick wins outright. Otherwise the order is voiceFast, fastestCheapestLane,
    // quality, then autoRouteLane. Because fastestCheapestLane returns any local candidate on a
    // brain host, quality is reached only when those hosts have none.
    if (manual && !manualBlocked) {
        choice.model = manual;
    } else {
        choice.model = voiceFast;
        if (!choice.model)
            choice.model = fastestCheapestLane(available, m_targetAgent);
        if (!choice.model)
            choice.model = quality;
        if (!choice.model)
            choice.model = autoRouteLane(available);
    }
    // When no model was found anywhere, reason stays unset, while localOnly and blockedManual are
    // still filled.
    if (!choice.model)
        return choice;
    // The reasons are checked in this order and compared by id. When quality fell back to the
    // specialist, it differs from frontierOrFree, so the reason reads "specialist" rather than
    // "quality".
    if (sameModel(choice.model, manual))
        choice.reason = QStringLiteral("manual");
    else if (sameModel(choice.model, quality) && sameModel(choice.model, frontierOrFree))
        choice.reason = QStringLiteral("quality");
    else if (sameModel(choice.model, specialist))
        choice.reason = QStringLiteral("specialist");
    else
        choice.reason = QStringLiteral("auto");
    return choice;
}
