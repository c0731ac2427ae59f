#include "LocalDesignModel.h"

#include "Chat/OllamaGenerate.h"
#include "Core/LocalOnly.h"
#include "Core/ProfileStore.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

namespace LocalDesignModel {

namespace {

bool localOnlyChosen(const QPointer<ProfileStore> &store)
{
    return store && store->profile() && store->profile()->localOnly;
}

} // namespace

bool isCloudModelName(const QString &name)
{
    return LocalOnly::isCloudRelayName(name);
}

std::optional<LLM> chooseModel(const QList<LLM> &discovered, bool localOnly)
{
    for (const LLM &model : discovered) {
        if (model.host != LLMHost::mac)
            continue;
        if (localOnly && isCloudModelName(model.name))
            continue;
        return model;
    }
    return std::nullopt;
}

ClusterClient::OllamaTextRequest requestFor(const QString &modelName, const QString &prompt)
{
    ClusterClient::OllamaTextRequest request;
    request.model = OllamaGenerate::modelName(modelName);
    request.prompt = prompt;
    request.stream = false;
    request.options = ClusterClient::OllamaOptions{contextTokens, maxReplyTokens};
    request.keep_alive = keepAlive;
    return request;
}

QCoro::Task<Outcome> call(Partners partners, QString prompt, std::chrono::milliseconds timeout,
                          CancelToken cancel)
{
    if (!partners.cluster || !partners.catalog)
        co_return NoLocalModel{};
    const std::optional<LLM> model =
        chooseModel(partners.catalog->discoveredLLMs(), localOnlyChosen(partners.profileStore));
    if (!model)
        co_return NoLocalModel{};
    // The session is the application's shared manager, which outlives every
    // service; the cluster itself is not touched again after this point.
    const ModelCallResult result =
        co_await OllamaGenerate::send(partners.cluster->session(), Endpoints::url(Endpoints::ollamaMac),
                                      requestFor(model->name, prompt), timeout, cancel);
    if (!result)
        co_return result.error();
    co_return Reply{result.value(), model->name};
}

} // namespace LocalDesignModel
