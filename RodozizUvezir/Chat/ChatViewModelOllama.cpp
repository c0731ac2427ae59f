// Calls to Ollama: requests, failures and their summaries, quarantined models and the fallback host.

#include "ChatViewModel.h"

#include "Platform/HostNames.h"
#include "Platform/TextCase.h"

#include "OllamaGenerate.h"
#include "Core/DecimalText.h"
#include "Core/LocalOnly.h"

#include "Platform/Diagnostics.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

// The Ollama road of one model call: the generate request with this engine's
// options, and the fallback chain that answers from another place when a host
// fails or this machine lacks memory. Every step reads the engine's partners
// at the moment it decides, and nothing touches the engine once it is gone.

namespace {

// These are the tags hostTag returns. prettyHost maps them to display names, and they are stored
// as the last dispatch host.
const QString macTag = QStringLiteral("mac");
const QString windowsTag = QStringLiteral("windows");
const QString dera2Tag = QStringLiteral("dera2");
const QString peer3Tag = QStringLiteral("peer3");
const QString iphoneTag = QStringLiteral("iphone");
const QString phoneEngine = QStringLiteral("FoundationModels-3B");
const QString statusSeparator = QStringLiteral(" · ");
const QString ellipsis = QStringLiteral("…");
// Headroom required above the estimated cost. Example: with a cost of 5.0 GB, 6.5 GB free falls
// short of 7.0 and triggers eviction, while 7.0 GB free passes.
constexpr double memoryMarginGB = 2.0;
// A prompt is heavy when it has strictly more graphemes than this.
constexpr qsizetype heavyPromptLength = 800;

// One set shared by every engine in the process. It lasts until clearQuarantine empties it.
QSet<QString> &quarantineSet()
{
    static QSet<QString> names;
    return names;
}

// Held by quarantine and clearQuarantine around their changes to the set.
QMutex &quarantineLock()
{
    static QMutex lock;
    return lock;
}

// A token that fires when the caller's does or when `owner` is destroyed, so
// a request in flight is aborted with the engine.
CancelToken linkedToken(QObject *owner, const CancelToken &caller)
{
    // A fresh token is made per call, so cancelling it never cancels the caller's token.
    CancelToken linked;
    QPointer<Dazeror::CancelSignal> target(linked.signal());
    // The weak target lets either trigger find the signal already gone without touching it.
    caller.onCancel(linked.signal(), [target] {
        if (target)
            target->cancel();
    });
    // The connection's context is the linked signal, so the connection ends when that signal is
    // destroyed.
    QObject::connect(owner, &QObject::destroyed, linked.signal(), [target] {
        if (target)
            target->cancel();
    });
    return linked;
}

bool isHeavyPrompt(const QString &prompt)
{
    // Heavy prompts are sent to the Windows host first by acrossHosts when it serves the model.
    return Graphemes::count(prompt) > heavyPromptLength || prompt.contains(QStringLiteral("```"))
           || prompt.toLower().contains(QStringLiteral("research"));
}

} // namespace

// ---- Host names, summaries, quarantine ---------------------------------------

QString ChatViewModel::hostTag(const QUrl &url)
{
    const QString host = url.host();
    // Any loopback address counts as this machine and gets the mac tag.
    if (HostNames::isLoopback(host))
        return macTag;
    const QList<QPair<QString, QString>> lanMachines{{Endpoints::ollamaWindows, windowsTag},
                                                     {Endpoints::ollamaDera2, dera2Tag},
                                                     {Endpoints::ollamaPeer3, peer3Tag}};
    // The first endpoint whose host name appears inside the URL's host wins. This is a substring
    // test, not an exact match.
    for (const auto &[endpoint, tag] : lanMachines) {
        const QString lanHost = Endpoints::url(endpoint).host();
        // An unset name would be contained in every host.
        if (!lanHost.isEmpty() && host.contains(lanHost))
            return tag;
    }
    // An unknown host comes back raw, and prettyHost then capitalises it.
    return host;
}

QString ChatViewModel::prettyHost(const QString &tag)
{
    static const QHash<QString, QString> names{{macTag, QStringLiteral("Local")},
                                               {windowsTag, QStringLiteral("Zode1")},
                                               {dera2Tag, QStringLiteral("Dera2")},
                                               {peer3Tag, QStringLiteral("Peer3")}};
    return names.value(tag, TextCase::capitalisedWords(tag));
}

QString ChatViewModel::failureLine(const ModelCallError &error)
{
    // Local only refusals are shown word for word.
    if (error.domain == LocalOnly::domain)
        return error.description;
    // A server that answered with an error status: what broke and what to do.
    if (ModelCallError::isHttpStatus(error))
        return QStringLiteral("The model server failed (HTTP %1) — try again, or check the local model in Setup.")
            .arg(error.code);
    return QStringLiteral("transport error: ") + error.description;
}

QString ChatViewModel::errorSummary(const ModelCallError &error)
{
    const QString text = error.description.toLower();
    const auto mentions = [&text](std::initializer_list<const char *> words) {
        for (const char *word : words) {
            if (text.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    // Checks run in order and the first match wins. Example: "request timed out after 500 ms"
    // reads "timeout", because timeouts are tested before "500".
    if (mentions({"oom", "memory"}))
        return QStringLiteral("OOM");
    if (mentions({"timed out", "timeout"}))
        return QStringLiteral("timeout");
    if (mentions({"connection refused", "dial"}))
        return QStringLiteral("offline");
    if (mentions({"500"}))
        return QStringLiteral("HTTP 500");
    if (mentions({"404"}))
        return QStringLiteral("model missing");
    // Anything unmatched shows its first 40 graphemes in their original case.
    return Graphemes::left(error.description, 40);
}

const QSet<QString> &ChatViewModel::quarantinedModels()
{
    return quarantineSet();
}

void ChatViewModel::quarantine(const QString &model)
{
    const QMutexLocker lock(&quarantineLock());
    // Quarantining the same name twice logs only once.
    if (quarantineSet().contains(model))
        return;
    quarantineSet().insert(model);
    Diagnostics::log(QStringLiteral("Quarantine"), QStringLiteral("model '%1' marked broken for this session").arg(model));
}

void ChatViewModel::clearQuarantine()
{
    const QMutexLocker lock(&quarantineLock());
    quarantineSet() = QSet<QString>();
}

std::optional<LLM> ChatViewModel::knownGoodMacFallback(const QList<LLM> &llms)
{
    // Names are compared exactly, only models on the mac host count, and quarantined names are
    // skipped.
    static const QStringList knownGood{QStringLiteral("qwen2.5:7b"), QStringLiteral("gemma3:4b"),
                                       QStringLiteral("llama3.2:3b")};
    for (const QString &name : knownGood) {
        if (quarantinedModels().contains(name))
            continue;
        for (const LLM &model : llms) {
            if (model.name == name && model.host == LLMHost::mac)
                return model;
        }
    }
    return std::nullopt;
}

void ChatViewModel::scheduleDoneStatusClear(std::chrono::milliseconds delay)
{
    // The engine is the timer's context: one destroyed meanwhile gets no call.
    QTimer::singleShot(delay, this, [this] {
        // The status is cleared only if it still starts with "Done" when the timer fires, so a
        // newer in-progress status survives.
        if (m_multiModelStatus && m_multiModelStatus->startsWith(QLatin1String("Done")))
            setMultiModelStatus(std::nullopt);
    });
}

// ---- The generate request ----------------------------------------------------

ClusterClient::OllamaTextRequest ChatViewModel::ollamaRequest(const QUrl &baseURL, const QString &model,
                                                              const QString &framedPrompt) const
{
    // Outside voice mode, both context size and predict length are left unset.
    const std::optional<LatencyOptions> voice = voiceLatencyOpts();
    return ClusterClient::ollamaGenerationRequest(
        baseURL, model, framedPrompt, voice ? std::optional<qint64>(voice->ctx) : std::nullopt,
        voice ? std::optional<qint64>(voice->predict) : std::nullopt, voiceThink(), ClusterClient::lanKeepAlive);
}

QCoro::Task<ModelCallResult> ChatViewModel::ollamaGenerate(QUrl baseURL, QString model, QString framedPrompt,
                                                           CancelToken cancel)
{
    const ClusterClient::OllamaTextRequest body = ollamaRequest(baseURL, model, framedPrompt);
    // The linked token fires when this engine is destroyed, so the request is aborted with it.
    const CancelToken token = linkedToken(this, cancel);
    // A pressure event meanwhile must not unload the model answering this turn.
    const MemoryPressureGuard::Hold hold = m_memGuard && HostNames::isLoopback(baseURL)
                                               ? m_memGuard->holdWhileGenerating(body.model)
                                               : MemoryPressureGuard::Hold();
    // The request deadline comes from this engine's dispatch timings.
    auto request = OllamaGenerate::send(m_cluster.session(), baseURL, body, m_dispatchTimings.requestDeadline, token);
    co_return co_await request;
}

// ---- The fallback chain ------------------------------------------------------

// One run of the chain over one engine. Holds the engine weakly: after every
// suspension a vanished engine ends the run as cancelled, untouched.
class OllamaFallbackChain
{
public:
    OllamaFallbackChain(ChatViewModel &engine, QString model, QString framedPrompt, QString prompt,
                        CancelToken cancel)
        : m_engine(&engine), m_model(std::move(model)), m_framedPrompt(std::move(framedPrompt)),
          m_prompt(std::move(prompt)), m_cancel(std::move(cancel))
    {
    }

    QCoro::Task<ModelCallResult> run(QUrl primaryURL, LLMHost llmHost)
    {
        // Dera2 and Peer3 hosts are asked once: no memory preflight and no fallback host.
        if (llmHost == LLMHost::ollamaDera2 || llmHost == LLMHost::ollamaPeer3) {
            auto direct = askDirectly(primaryURL);
            co_return co_await direct;
        }
        // The preflight runs only for this machine with a guard present. A filled outcome ends the
        // run without touching any host.
        if (HostNames::isLoopback(primaryURL.host()) && m_engine->memGuard()) {
            std::optional<ModelCallResult> preflight;
            auto check = memoryPreflight(preflight);
            co_await check;
            if (preflight)
                co_return *preflight;
        }
        auto hosts = acrossHosts(primaryURL);
        co_return co_await hosts;
    }

private:
    struct Attempt
    {
        ModelCallResult result;
        // Measured around the request, so a failed or stopped attempt also carries its time.
        qint64 elapsedMs = 0;
    };

    bool gone() const { return !m_engine; }

    QCoro::Task<Attempt> attempt(QUrl baseURL, QString model)
    {
        QElapsedTimer clock;
        clock.start();
        auto request = m_engine->ollamaGenerate(baseURL, model, m_framedPrompt, m_cancel);
        ModelCallResult result = co_await request;
        // A vanished engine turns any result into a cancellation, so every caller takes its stop
        // branch and skips the engine.
        if (gone())
            result = ModelCallError::cancellation();
        co_return Attempt{std::move(result), clock.elapsed()};
    }

    void starting(const QString &tag, const QString &model)
    {
        // The status reads, for example, "Dera2 · <model>…".
        m_engine->setMultiModelStatus(ChatViewModel::prettyHost(tag) + statusSeparator + model + ellipsis);
    }

    // Publishes an answer with its "Done…" text and the clean-up that follows.
    // "Done · <who> <ms>ms<why>".
    void answered(qint64 milliseconds, const QString &who, const QString &why, std::chrono::milliseconds clearAfter)
    {
        // Example: 1234 ms from "Local" with no reason reads "Done · Local 1234ms".
        m_engine->setLastTurnDurationMs(milliseconds);
        m_engine->setMultiModelStatus(QStringLiteral("Done · ") + who + QLatin1Char(' ')
                                      + QString::number(milliseconds) + QStringLiteral("ms") + why);
        m_engine->scheduleDoneStatusClear(clearAfter);
    }

    // The user's stop ends the chain: no further attempt, no quarantine.
    ModelCallResult stopped()
    {
        // The status is cleared only while the engine still exists.
        if (!gone())
            m_engine->setMultiModelStatus(std::nullopt);
        return ModelCallError::cancellation();
    }

    QCoro::Task<ModelCallResult> askDirectly(QUrl url)
    {
        const QString tag = ChatViewModel::hostTag(url);
        m_engine->setLastDispatchHost(tag);
        m_engine->setLastDispatchEngine(m_model);
        starting(tag, m_model);
        auto request = attempt(url, m_model);
        const Attempt done = co_await request;
        if (done.result.isCancelled())
            co_return stopped();
        // A failure falls through to the caller without quarantine.
        if (done.result) {
            answered(done.elapsedMs, ChatViewModel::prettyHost(tag), QString(),
                     m_engine->dispatchTimings().quickStatusClear);
        }
        // A failed direct host keeps its starting text until the turn ends.
        co_return done.result;
    }

    // Leaves `outcome` empty when the model may load here; otherwise fills it
    // with the phone's answer or the memory error.
    QCoro::Task<> memoryPreflight(std::optional<ModelCallResult> &outcome)
    {
        QPointer<MemoryPressureGuard> guard = m_engine->memGuard();
        const double cost = guard->estimateCostGB(m_model);
        const double freeGB = guard->freeGB();
        if (freeGB >= cost + memoryMarginGB)
            co_return;
        m_engine->setMultiModelStatus(
            QStringLiteral("Local RAM tight (%1 GB free) — evicting…").arg(DecimalText::oneDecimal(freeGB)));
        // Eviction awaits and reports whether the model now fits. A stop or a vanished engine
        // during it ends the chain.
        auto eviction = guard->makeRoomFor(m_model, m_cancel);
        const bool fits = co_await eviction;
        if (gone() || m_cancel.isCancelled()) {
            outcome = stopped();
            co_return;
        }
        if (fits)
            co_return;
        QPointer<iPhoneComputeService> phone = m_engine->iphoneCompute();
        // The phone is judged on the raw prompt's length but is sent the framed prompt.
        if (phone && phone->canHandleQuickInfer(Graphemes::count(m_prompt))) {
            m_engine->setMultiModelStatus(QStringLiteral("Local OOM → iPhone (short reply)…"));
            auto ask = phone->quickInfer(m_framedPrompt, QString());
            const auto reply = co_await ask;
            if (gone() || m_cancel.isCancelled()) {
                outcome = stopped();
                co_return;
            }
            if (reply) {
                m_engine->setLastDispatchHost(iphoneTag);
                m_engine->setLastDispatchEngine(phoneEngine);
                answered(reply.value().elapsedMs, QStringLiteral("iPhone"), QStringLiteral(" (Local OOM)"),
                         m_engine->dispatchTimings().fallbackStatusClear);
                outcome = ModelCallResult(reply.value().text);
                co_return;
            }
        }
        // The model is quarantined whenever eviction did not make room and the phone gave no
        // answer, including when there is no phone.
        ChatViewModel::quarantine(m_model);
        m_engine->setMultiModelStatus(std::nullopt);
        // The guard is rechecked here because it may have gone during the awaits above.
        const std::optional<QString> reason = guard ? guard->blockReason(m_model) : std::nullopt;
        // The domain and the code 507 identify this memory failure. The text is the guard's block
        // reason when it gives one.
        outcome = ModelCallResult(ModelCallError{QStringLiteral("ChatViewModel.MemGuard"), 507,
                                                 reason.value_or(QStringLiteral("Local out of memory")), false});
    }

    // Host facts, read from the catalog now.
    bool catalogHas(LLMHost host) const
    {
        const OllamaCatalogService *catalog = m_engine->ollamaCatalog();
        if (!catalog)
            return false;
        // A match needs the exact model name on the given host in the discovered list.
        for (const LLM &model : catalog->discoveredLLMs()) {
            if (model.host == host && model.name == m_model)
                return true;
        }
        return false;
    }
    bool reachable(const QString &tag) const
    {
        const OllamaCatalogService *catalog = m_engine->ollamaCatalog();
        // A tag missing from the reachability map counts as unreachable.
        return catalog && catalog->hostReachability().value(tag, false);
    }

    QCoro::Task<ModelCallResult> acrossHosts(QUrl primaryURL)
    {
        const QUrl windowsURL = Endpoints::url(Endpoints::ollamaWindows);
        const QUrl macURL = Endpoints::url(Endpoints::ollamaMac);
        // The local-host catalog entries are checked against the Windows tag's reachability. The
        // mac entries are checked against the mac tag's.
        const bool windowsServes = catalogHas(LLMHost::ollamaLocal) && reachable(windowsTag);
        const bool macServes = catalogHas(LLMHost::mac) && reachable(macTag);

        QUrl firstURL = primaryURL;
        // A heavy prompt goes to Windows first when Windows serves the model and the primary is
        // not already Windows.
        if (isHeavyPrompt(m_prompt) && windowsServes && ChatViewModel::hostTag(primaryURL) != windowsTag)
            firstURL = windowsURL;
        const QString firstTag = ChatViewModel::hostTag(firstURL);
        std::optional<QUrl> otherURL;
        // The second host is Windows when the first is mac, and mac otherwise. It is set only if
        // that host serves the model.
        if (firstTag == macTag ? windowsServes : macServes)
            otherURL = firstTag == macTag ? windowsURL : macURL;

        m_engine->setLastDispatchHost(firstTag);
        m_engine->setLastDispatchEngine(m_model);
        starting(firstTag, m_model);
        auto firstRequest = attempt(firstURL, m_model);
        const Attempt first = co_await firstRequest;
        if (first.result.isCancelled())
            co_return stopped();
        const QString firstName = ChatViewModel::prettyHost(firstTag);
        if (first.result) {
            answered(first.elapsedMs, firstName, QString(),
                     m_engine->dispatchTimings().quickStatusClear);
            co_return first.result;
        }
        // With no second host, the status clears and the first failure is returned without
        // quarantine.
        if (!otherURL) {
            m_engine->setMultiModelStatus(std::nullopt);
            co_return first.result;
        }

        const QString otherTag = ChatViewModel::hostTag(*otherURL);
        const QString otherName = ChatViewModel::prettyHost(otherTag);
        const QString firstSummary = ChatViewModel::errorSummary(first.result.error());
        // Example status: "Local failed (timeout) → Zode1 · <model>…".
        m_engine->setMultiModelStatus(firstName + QStringLiteral(" failed (") + firstSummary + QStringLiteral(") → ")
                                      + otherName + statusSeparator + m_model + ellipsis);
        m_engine->setLastDispatchHost(otherTag);
        auto otherRequest = attempt(*otherURL, m_model);
        const Attempt other = co_await otherRequest;
        if (other.result.isCancelled())
            co_return stopped();
        if (other.result) {
            answered(other.elapsedMs, otherName, QStringLiteral(" (") + firstName + QStringLiteral(" failed)"),
                     m_engine->dispatchTimings().fallbackStatusClear);
            co_return other.result;
        }

        // Once both hosts have failed, the model is quarantined before the rescue, so the lane
        // pickers and knownGoodMacFallback skip it from now on.
        ChatViewModel::quarantine(m_model);
        const QString otherSummary = ChatViewModel::errorSummary(other.result.error());
        auto knownGood = tryKnownGoodModel();
        const std::optional<ModelCallResult> rescued = co_await knownGood;
        if (rescued)
            co_return *rescued;
        m_engine->setMultiModelStatus(std::nullopt);
        // The error names both hosts and both summaries, for example "Local: timeout. Zode1:
        // offline."
        co_return ModelCallError{QStringLiteral("ChatViewModel"), 3,
                                 QStringLiteral("Both %1 and %2 failed for %3. %1: %4. %2: %5.")
                                     .arg(firstName, otherName, m_model, firstSummary, otherSummary),
                                 false};
    }

    // The reply of a small model this machine is known to serve, a stop, or
    // nothing when there is none or it failed too.
    QCoro::Task<std::optional<ModelCallResult>> tryKnownGoodModel()
    {
        const OllamaCatalogService *catalog = m_engine->ollamaCatalog();
        const std::optional<LLM> knownGood =
            ChatViewModel::knownGoodMacFallback(catalog ? catalog->discoveredLLMs() : QList<LLM>());
        // The rescue is skipped when the only known-good model is the one that just failed.
        if (!knownGood || knownGood->name == m_model)
            co_return std::nullopt;
        m_engine->setMultiModelStatus(QStringLiteral("Both hosts failed → trying ") + knownGood->name + ellipsis);
        m_engine->setLastDispatchEngine(knownGood->name);
        m_engine->setLastDispatchHost(macTag);
        // The rescue is always sent to the mac endpoint, with the same framed prompt.
        auto request = attempt(Endpoints::url(Endpoints::ollamaMac), knownGood->name);
        const Attempt rescue = co_await request;
        if (rescue.result.isCancelled())
            co_return stopped();
        // A failed rescue yields nothing, so acrossHosts reports the error from both hosts.
        if (!rescue.result)
            co_return std::nullopt;
        answered(rescue.elapsedMs, knownGood->name, QStringLiteral(" (") + m_model + QStringLiteral(" quarantined)"),
                 m_engine->dispatchTimings().fallbackStatusClear);
        co_return rescue.result;
    }

    // A weak pointer, checked through gone() after each suspension.
    QPointer<ChatViewModel> m_engine;
    QString m_model;
    QString m_framedPrompt;
    QString m_prompt;
    CancelToken m_cancel;
};

QCoro::Task<ModelCallResult> ChatViewModel::dispatchOllamaWithFallback(QUrl primaryURL, QString model,
                                                                       QString framedPrompt, LLMHost llmHost,
                                                                       QString prompt, CancelToken cancel)
{
    // The chain gets its own linked token, so it also stops when this engine is destroyed. It
    // lives on this coroutine's frame for the whole run.
    OllamaFallbackChain chain(*this, std::move(model), std::move(framedPrompt), std::move(prompt),
                              linkedToken(this, cancel));
    auto run = chain.run(std::move(primaryURL), llmHost);
    co_return co_await run;
}
