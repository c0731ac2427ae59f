/*
 * Adapts one chat model of the local Ollama server to SystemLanguageModel. localServerListed picks
 * the model and sets availability from a listing. respond then posts one non-streaming chat
 * request for that model, and readChatReply turns the HTTP answer into a Reply. With no chosen
 * model, respond fails at once and sends nothing.
 */
#include "OllamaOnDeviceModel.h"

#include "Endpoints.h"
#include "LocalChatModel.h"
#include "Network.h"
#include "UrlPath.h"

#include "DazerorRuntime/WithTimeout.h"

#include <QJsonArray>

namespace {

const QString unreadableReply = QStringLiteral("unreadable reply from this machine's Ollama");

QJsonObject message(const QString &role, const QString &content)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// One fresh conversation: the instructions as its system message, then the prompt.
QJsonObject chatRequest(const QString &model, const QString &prompt, const std::optional<QString> &instructions)
{
    QJsonArray messages;
    if (instructions)
        messages.append(message(QStringLiteral("system"), *instructions));
    messages.append(message(QStringLiteral("user"), prompt));
    return {{QStringLiteral("model"), model},
            {QStringLiteral("messages"), messages},
            {QStringLiteral("stream"), false},
            {QStringLiteral("options"), QJsonObject{{QStringLiteral("num_ctx"), OllamaOnDeviceModel::contextTokens}}}};
}

// Checked in this order. A timeout is described with the deadline in seconds, so 120000 ms gives
// 120.0. Any other failed or non-2xx exchange gives its errorText. Otherwise message.content of
// the body is the answer, and a body without it gives its error string if it has one, else
// unreadableReply.
SystemLanguageModel::Reply readChatReply(const Net::Response &response, std::chrono::milliseconds deadline)
{
    using Reply = SystemLanguageModel::Reply;
    if (response.outcome == Outcome::TimedOut)
        return Reply::failure(Dazeror::timeoutError(double(deadline.count()) / 1000.0).description);
    if (!response.ok())
        return Reply::failure(response.errorText);
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        return Reply::failure(unreadableReply);
    const QJsonValue content = body->value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    if (content.isString())
        return Reply::success(content.toString());
    const QJsonValue error = body->value(QStringLiteral("error"));
    return Reply::failure(error.isString() ? error.toString() : unreadableReply);
}

} // namespace

OllamaOnDeviceModel::OllamaOnDeviceModel(std::chrono::milliseconds deadline)
    : m_deadline(deadline)
{
}

void OllamaOnDeviceModel::localServerListed(const std::optional<QList<ServedModel>> &models)
{
    // No listing means the server could not be listed, which is reported apart from a server that
    // lists no usable model.
    if (!models) {
        m_chosen.reset();
        m_availability = Availability::unavailable(UnavailableReason::NoLocalModelServer);
        return;
    }
    const LocalChatModel::Choice choice = LocalChatModel::chooseForThisMachine(*models);
    m_chosen = choice.found() ? std::optional(choice.model) : std::nullopt;
    // Availability follows the choice alone. A configured name that is not installed gives a
    // different reason from having no chat model at all.
    if (m_chosen)
        m_availability = Availability::available();
    else
        m_availability = Availability::unavailable(choice.missing == LocalChatModel::Missing::namedNotInstalled
                                                       ? UnavailableReason::NamedModelNotInstalled
                                                       : UnavailableReason::NoChatModelInstalled);
}

QString OllamaOnDeviceModel::modelInUse() const
{
    return m_chosen ? *m_chosen + QStringLiteral(" via this machine's Ollama") : QString();
}

QUrl OllamaOnDeviceModel::serverAddress() const
{
    return Endpoints::url(Endpoints::ollamaMac);
}

QCoro::Task<SystemLanguageModel::Reply> OllamaOnDeviceModel::respond(QString prompt,
                                                                     std::optional<QString> instructions)
{
    if (!m_chosen)
        co_return Reply::failure(QStringLiteral("no chat model of this machine's Ollama is chosen"));
    // Nothing of this object is read after the wait: the caller may drop it meanwhile.
    const std::chrono::milliseconds deadline = m_deadline;
    const QUrl url = UrlPath::appending(serverAddress(), QStringLiteral("api/chat"));
    // The task is kept in a local before co_await. Only the deadline is set, so no extra headers
    // are sent and the default body limit applies.
    auto exchange =
        Net::postJson(Net::sharedManager(), url, chatRequest(*m_chosen, prompt, instructions), {.deadline = deadline});
    const Net::Response response = co_await exchange;
    co_return readChatReply(response, deadline);
}
