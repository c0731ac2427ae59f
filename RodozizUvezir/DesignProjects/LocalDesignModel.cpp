/*
 * Asks this machine's chat model one question and returns exactly one of three results: no local
 * model, a reply, or a call error. It checks both weak partners before anything else, so nothing
 * is sent when either is gone.
 */
#include "LocalDesignModel.h"

#include "Chat/OllamaGenerate.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

namespace LocalDesignModel {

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
    // Either weak pointer may have been cleared, so the result carries an empty line, since there
    // is no catalog to name the way on.
    if (!partners.cluster || !partners.catalog)
        co_return NoLocalModel{};
    const LocalChatModel::Choice model = partners.catalog->thisMachineChatModel();
    if (!model.found())
        co_return NoLocalModel{LocalChatModel::missingLine(model.missing)};
    // The session is the application's shared manager, which outlives every
    // service; the cluster itself is not touched again after this point.
    const ModelCallResult result =
        co_await OllamaGenerate::send(partners.cluster->session(), Endpoints::url(Endpoints::ollamaMac),
                                      requestFor(model.model, prompt), timeout, cancel);
    if (!result)
        co_return result.error();
    // The reply carries the full chosen name, while the request sent only the part that
    // OllamaGenerate::modelName kept.
    co_return Reply{result.value(), model.model};
}

} // namespace LocalDesignModel
