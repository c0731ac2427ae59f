/*
 * Builds the lane coordinator's three adapters: bundled, free and local. Each captures a copy of
 * Services and runs a coroutine that tries its sources in a fixed order, returning the first
 * non-empty answer. Pick pairs a catalog model with its base URL. generate() turns a Pick into an
 * Ollama generate call with generateDeadline and the caller's cancel token. In the bundled and
 * local tiers, failures fall through to the next source and finally to an empty reply. Only the
 * free tier passes a call's error on, as a lane error. registerAll() hands all three to the
 * coordinator, with a longer deadline for bundled when the on-device service runs on a local model
 * server.
 */
#include "LaneAdapters.h"

#include "Chat/OllamaGenerate.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"

#include "DazerorRuntime/TaskGroup.h"
#include "DazerorRuntime/WithTimeout.h"

#include <functional>

namespace LaneAdapters {

using Dazeror::CancelToken;
using Reply = Dazeror::Expected<QString>;

namespace {

// Returns the first match in list order.
template<typename Fits>
std::optional<LLM> firstWhere(const QList<LLM> &models, Fits fits)
{
    for (const LLM &model : models) {
        if (fits(model))
            return model;
    }
    return std::nullopt;
}

// The answer of an attempt that may fall through to the next one: a
// non-empty reply, or nothing.
std::optional<QString> answerOf(const ModelCallResult &result)
{
    // An error and an empty answer both give nothing, so the caller moves on to the next source.
    if (result && !result.value().isEmpty())
        return result.value();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> tryGenerate(QPointer<ClusterClient> cluster, std::optional<Pick> pick,
                                                QString prompt, CancelToken cancel)
{
    // No cluster, no pick or an already cancelled token: no request is sent.
    if (!cluster || !pick || cancel.isCancelled())
        co_return std::nullopt;
    auto call = generate(cluster->session(), *pick, prompt, cancel);
    const ModelCallResult result = co_await call;
    co_return answerOf(result);
}

// Waits for `call` unless `cancel` fires first. The LM Studio call has no
// token of its own; when cancelled, it is left to end on its own deadline
// while the adapter returns at once.
QCoro::Task<Reply> unlessCancelled(std::function<QCoro::Task<Reply>()> call, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return Reply(Dazeror::cancelledError());
    // A race between the call and a sleeper that only ends when stopped. The call takes no token,
    // so cancelling the group ends only the sleeper, with a cancelled error.
    Dazeror::TaskGroup<Reply> race;
    race.start([call = std::move(call)](CancelToken) { return call(); });
    race.start([](CancelToken stop) -> QCoro::Task<Reply> {
        // The hour is only an upper bound; in practice the sleeper ends through `stop`.
        auto wait = Dazeror::cancellableSleep(std::chrono::hours(1), stop);
        co_await wait;
        co_return Reply(Dazeror::cancelledError());
    });
    QObject listener; // ends the cancel hook before `race` goes
    // Cancellation of the caller cancels the whole race, so next() returns the sleeper's cancelled
    // error at once.
    cancel.onCancel(&listener, [&race] { race.cancelAll(); });
    auto first = co_await race.next();
    // Once one task has finished, the rest are stopped; after a normal answer that is the sleeper.
    race.cancelAll();
    // No finished task at all is reported as cancelled.
    co_return first ? std::move(first->value) : Reply(Dazeror::cancelledError());
}

std::optional<QString> chosenBrainID(const QPointer<ProfileStore> &profiles)
{
    // No store or no loaded profile means no chosen brain.
    if (!profiles || !profiles->profile())
        return std::nullopt;
    return profiles->profile()->chosenBrainModelID;
}

QList<LLM> ollamaModels(const QPointer<OllamaCatalogService> &catalog)
{
    return catalog ? catalog->discoveredLLMs() : QList<LLM>();
}

QCoro::Task<Reply> runBundled(Services services, QString prompt, std::optional<QString> system, CancelToken cancel)
{
    // Order: the on-device service, a trained adapter from the Ollama catalog, the profile's
    // chosen brain, then the bundled model.
    if (services.appleAI && services.appleAI->isAvailable()) {
        auto onDevice = services.appleAI->respond(prompt, system);
        const QString reply = co_await onDevice;
        // An empty on-device reply falls through.
        if (!reply.isEmpty())
            co_return Reply(reply);
    }
    if (services.ollamaCatalog) {
        auto trained = tryGenerate(services.cluster, ollamaPick(firstTrainedAdapter(ollamaModels(services.ollamaCatalog))),
                                   prompt, cancel);
        if (const auto answer = co_await trained)
            co_return Reply(*answer);
    }
    const std::optional<QString> chosenID = chosenBrainID(services.profileStore);
    if (chosenID && services.ollamaCatalog) {
        auto brain = tryGenerate(services.cluster,
                                 ollamaPick(chosenBrain(ollamaModels(services.ollamaCatalog), *chosenID)), prompt,
                                 cancel);
        if (const auto answer = co_await brain)
            co_return Reply(*answer);
    }
    // Once the tier has timed out nobody reads the answer any more.
    if (!services.bundledLLM || cancel.isCancelled())
        co_return Reply(QString());
    auto fallback = services.bundledLLM->respond(prompt, system);
    // The bundled model's reply is returned as it is, empty or not.
    co_return Reply(co_await fallback);
}

QCoro::Task<Reply> runFree(Services services, QString prompt, CancelToken cancel)
{
    // A missing cluster or catalog gives an empty reply, not an error.
    if (!services.cluster || !services.ollamaCatalog)
        co_return Reply(QString());
    const std::optional<Pick> pick = ollamaPick(firstFreeLane(services.ollamaCatalog->discoveredLLMs()));
    if (!pick)
        co_return Reply(QString());
    auto call = generate(services.cluster->session(), *pick, prompt, cancel);
    const ModelCallResult result = co_await call;
    // Only this tier reports a failed call as an error; the other tiers fall through instead.
    if (!result)
        co_return Reply(result.error().toLaneError());
    co_return Reply(result.value());
}

QCoro::Task<Reply> runLocal(Services services, QString prompt, std::optional<QString> system, CancelToken cancel)
{
    if (!services.cluster)
        co_return Reply(QString());
    if (services.ollamaCatalog) {
        auto mine = tryGenerate(services.cluster,
                                ollamaPick(firstOnThisMachine(services.ollamaCatalog->discoveredLLMs())), prompt,
                                cancel);
        if (const auto answer = co_await mine)
            co_return Reply(*answer);
    }
    // The LM Studio step is skipped once cancelled.
    if (!services.cluster || !services.lmStudioCatalog || cancel.isCancelled())
        co_return Reply(QString());
    const std::optional<Pick> studioPick =
        lmStudioPick(services.lmStudioCatalog->serverAvailable(), services.lmStudioCatalog->discoveredModels());
    if (!studioPick)
        co_return Reply(QString());
    QPointer<ClusterClient> cluster = services.cluster;
    // The call passes its own lmStudioTimeoutSeconds deadline, because it cannot be cancelled.
    std::function<QCoro::Task<Reply>()> call = [cluster, pick = *studioPick, prompt, system] {
        return cluster->directLMStudioCall(pick.baseURL, pick.model.name, prompt, system, lmStudioTimeoutSeconds);
    };
    auto studio = unlessCancelled(std::move(call), cancel);
    const Reply reply = co_await studio;
    // Any LM Studio failure, cancellation included, becomes an empty reply.
    co_return reply ? reply : Reply(QString());
}

} // namespace

std::optional<Pick> ollamaPick(const std::optional<LLM> &model)
{
    if (!model)
        return std::nullopt;
    const std::optional<QUrl> baseURL = OllamaCatalogService::baseURL(*model);
    // A model whose base URL the catalog cannot work out yields no pick.
    if (!baseURL)
        return std::nullopt;
    return Pick{*model, *baseURL};
}

std::optional<LLM> firstTrainedAdapter(const QList<LLM> &models)
{
    return firstWhere(models, [](const LLM &model) { return model.trainedAdapter; });
}

std::optional<LLM> chosenBrain(const QList<LLM> &models, const QString &chosenID)
{
    // A blank id is in nearly every name that carries a size tag.
    if (chosenID.trimmed().isEmpty())
        return std::nullopt;
    // The first model whose name contains the id, or whose id ends with it. A chosen "llama3"
    // matches a model named "llama3:8b".
    return firstWhere(models, [&chosenID](const LLM &model) {
        return model.name.contains(chosenID) || model.id.endsWith(chosenID);
    });
}

std::optional<LLM> firstFreeLane(const QList<LLM> &models)
{
    return firstWhere(models, [](const LLM &model) { return model.lane == LLMLane::free; });
}

std::optional<LLM> firstOnThisMachine(const QList<LLM> &models)
{
    return firstWhere(models, [](const LLM &model) { return model.host == LLMHost::mac; });
}

std::optional<Pick> lmStudioPick(bool serverAvailable, const QList<LLM> &models)
{
    // Only the first model is considered. It must come from the LM Studio provider, and it is
    // paired with the catalog's default base URL.
    if (!serverAvailable || models.isEmpty())
        return std::nullopt;
    const LLM &first = models.first();
    if (first.providerKey != LMStudioCatalogService::providerKey)
        return std::nullopt;
    return Pick{first, LMStudioCatalogService::defaultBaseURL()};
}

ClusterClient::OllamaTextRequest generateRequest(const Pick &pick, const QString &prompt)
{
    // The three unset optional fields are passed as nullopt. The model name goes through
    // OllamaGenerate::modelName, and the LAN keep-alive is used.
    return ClusterClient::ollamaGenerationRequest(pick.baseURL, OllamaGenerate::modelName(pick.model.name), prompt,
                                                  std::nullopt, std::nullopt, std::nullopt,
                                                  ClusterClient::lanKeepAlive);
}

QCoro::Task<ModelCallResult> generate(QNetworkAccessManager &session, Pick pick, QString prompt, CancelToken cancel)
{
    const ClusterClient::OllamaTextRequest body = generateRequest(pick, prompt);
    auto call = OllamaGenerate::send(session, pick.baseURL, body, generateDeadline, cancel);
    co_return co_await call;
}

Dazeror::Adapter bundledAdapter(Services services)
{
    // Services is copied into the lambda; its QPointers go null if a service is destroyed, and the
    // runners check them.
    return [services](QString prompt, std::optional<QString> system, CancelToken cancel) {
        return runBundled(services, std::move(prompt), std::move(system), std::move(cancel));
    };
}

Dazeror::Adapter freeAdapter(Services services)
{
    // The free tier ignores the system prompt.
    return [services](QString prompt, std::optional<QString>, CancelToken cancel) {
        return runFree(services, std::move(prompt), std::move(cancel));
    };
}

Dazeror::Adapter localAdapter(Services services)
{
    return [services](QString prompt, std::optional<QString> system, CancelToken cancel) {
        return runLocal(services, std::move(prompt), std::move(system), std::move(cancel));
    };
}

std::optional<double> bundledTimeoutSeconds(const Services &services)
{
    // The tier's own time-out is meant for a model built into the system; a
    // small local model revising a whole design without a GPU needs longer.
    if (services.appleAI && services.appleAI->runsOnLocalModelServer())
        return std::chrono::duration<double>(generateDeadline).count();
    return std::nullopt;
}

void registerAll(Dazeror::LaneCoordinator &coordinator, const Services &services)
{
    // Only the bundled tier gets a time-out of its own.
    coordinator.registerAdapter(Dazeror::Tier::bundled, bundledAdapter(services), bundledTimeoutSeconds(services));
    coordinator.registerAdapter(Dazeror::Tier::free, freeAdapter(services));
    coordinator.registerAdapter(Dazeror::Tier::local, localAdapter(services));
}

} // namespace LaneAdapters
