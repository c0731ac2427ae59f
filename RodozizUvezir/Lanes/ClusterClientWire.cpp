// The cluster client's wire records: the Ollama, LM Studio and agent-call bodies it writes and reads.

#include "Lanes/ClusterClient.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray compact(const QJsonObject &object)
{
    // Compact output writes the body without indentation or line breaks.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Copies the reader's error out only when the caller gave a slot for it. The result is the
// reader's state either way, so callers may pass a null error pointer.
bool finish(const Json::Reader &reader, QString *error)
{
    if (!reader.ok() && error)
        *error = reader.error();
    return reader.ok();
}

// Decoding has two stages: the body must first parse as a JSON object, and then the record's own
// fromJson reads it. A failure at either stage returns nothing, with the error text set by that
// stage.
template<typename Record>
std::optional<Record> decodeObject(const QByteArray &body, QString *error)
{
    const auto object = Json::parseObject(body, error);
    if (!object)
        return std::nullopt;
    return Record::fromJson(*object, error);
}

// Both generate replies have the same two optional texts.
template<typename Record>
std::optional<Record> generateReplyFromJson(const QJsonObject &object, QString *error, const QString &context)
{
    Json::Reader reader(object, context);
    Record record;
    record.response = reader.optString(QStringLiteral("response"));
    record.model = reader.optString(QStringLiteral("model"));
    // Absent keys only leave fields empty. The record is rejected only when the reader itself
    // reports a failure.
    if (!finish(reader, error))
        return std::nullopt;
    return record;
}

} // namespace

// Each unset limit is left out of the object. With neither limit set the result is {}, which
// OllamaTextRequest still sends as "options" whenever options holds a value.
QJsonObject ClusterClient::OllamaOptions::toJson() const
{
    QJsonObject object;
    if (num_ctx)
        object.insert(QStringLiteral("num_ctx"), *num_ctx);
    if (num_predict)
        object.insert(QStringLiteral("num_predict"), *num_predict);
    return object;
}

// Model, prompt and stream are always written. Options, think and keep_alive appear only when they
// hold a value, so an unset think omits the key rather than sending false.
QJsonObject ClusterClient::OllamaTextRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("model"), model},
                       {QStringLiteral("prompt"), prompt},
                       {QStringLiteral("stream"), stream}};
    if (options)
        object.insert(QStringLiteral("options"), options->toJson());
    if (think)
        object.insert(QStringLiteral("think"), *think);
    if (keep_alive)
        object.insert(QStringLiteral("keep_alive"), *keep_alive);
    return object;
}

QByteArray ClusterClient::OllamaTextRequest::encode() const
{
    return compact(toJson());
}

std::optional<ClusterClient::OllamaTextResponse> ClusterClient::OllamaTextResponse::fromJson(const QJsonObject &object,
                                                                                           QString *error)
{
    return generateReplyFromJson<OllamaTextResponse>(object, error, QStringLiteral("Ollama reply"));
}

std::optional<ClusterClient::OllamaTextResponse> ClusterClient::OllamaTextResponse::decode(const QByteArray &body,
                                                                                         QString *error)
{
    return decodeObject<OllamaTextResponse>(body, error);
}

QJsonObject ClusterClient::OllamaImageRequest::toJson() const
{
    // The images key is always written, even for an empty list, and the strings keep their order.
    return {{QStringLiteral("model"), model},
            {QStringLiteral("prompt"), prompt},
            {QStringLiteral("images"), QJsonArray::fromStringList(images)},
            {QStringLiteral("stream"), stream}};
}

QByteArray ClusterClient::OllamaImageRequest::encode() const
{
    return compact(toJson());
}

std::optional<ClusterClient::OllamaImageResponse>
ClusterClient::OllamaImageResponse::fromJson(const QJsonObject &object, QString *error)
{
    return generateReplyFromJson<OllamaImageResponse>(object, error, QStringLiteral("Ollama image reply"));
}

std::optional<ClusterClient::OllamaImageResponse> ClusterClient::OllamaImageResponse::decode(const QByteArray &body,
                                                                                           QString *error)
{
    return decodeObject<OllamaImageResponse>(body, error);
}

QJsonObject ClusterClient::LMStudioMessage::toJson() const
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Messages are written in list order. Temperature is always included, unlike the optional Ollama
// fields.
QJsonObject ClusterClient::LMStudioChatRequest::toJson() const
{
    QJsonArray list;
    for (const LMStudioMessage &message : messages)
        list.append(message.toJson());
    return {{QStringLiteral("model"), model},
            {QStringLiteral("messages"), list},
            {QStringLiteral("stream"), stream},
            {QStringLiteral("temperature"), temperature}};
}

QByteArray ClusterClient::LMStudioChatRequest::encode() const
{
    return compact(toJson());
}

// Returns nothing when choices is absent or empty, or when the first choice has no message.
// Otherwise it returns that message's content, which may itself be empty. Later choices are never
// read.
std::optional<QString> ClusterClient::LMStudioChatResponse::firstContent() const
{
    if (!choices || choices->isEmpty() || !choices->first().message)
        return std::nullopt;
    return choices->first().message->content;
}

std::optional<ClusterClient::LMStudioChatResponse>
ClusterClient::LMStudioChatResponse::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("LM Studio reply"));
    LMStudioChatResponse record;
    // An absent "choices" key leaves record.choices unset, while an empty array gives an empty
    // list. firstContent treats the two cases the same way.
    if (const auto list = reader.optArray(QStringLiteral("choices"))) {
        record.choices.emplace();
        // The loop also stops as soon as the outer reader has failed. The finish call after the
        // loop then reports that failure.
        for (qsizetype index = 0; index < list->size() && reader.ok(); ++index) {
            const QJsonValue value = list->at(index);
            // A single non-object entry rejects the whole reply and names its position: for
            // choices [{}, 7] the error is "choice 1 is not an object".
            if (!value.isObject()) {
                if (error)
                    *error = QStringLiteral("LM Studio reply: choice %1 is not an object").arg(index);
                return std::nullopt;
            }
            Json::Reader choiceReader(value.toObject(), QStringLiteral("LM Studio choice"));
            Choice choice;
            if (const auto message = choiceReader.optObject(QStringLiteral("message"))) {
                Json::Reader messageReader(*message, QStringLiteral("LM Studio message"));
                choice.message = Choice::Msg{messageReader.optString(QStringLiteral("role")),
                                             messageReader.optString(QStringLiteral("content"))};
                // The message reader's error is checked before the choice reader's, so a problem
                // inside the message is reported first.
                if (!finish(messageReader, error))
                    return std::nullopt;
            }
            if (!finish(choiceReader, error))
                return std::nullopt;
            record.choices->append(choice);
        }
    }
    if (!finish(reader, error))
        return std::nullopt;
    return record;
}

std::optional<ClusterClient::LMStudioChatResponse> ClusterClient::LMStudioChatResponse::decode(const QByteArray &body,
                                                                                             QString *error)
{
    return decodeObject<LMStudioChatResponse>(body, error);
}

QJsonObject ClusterClient::AgentCallRequest::toJson() const
{
    return {{QStringLiteral("from_agent"), from_agent},
            {QStringLiteral("to_agent"), to_agent},
            {QStringLiteral("prompt"), prompt}};
}

std::optional<ClusterClient::AgentCallResponse> ClusterClient::AgentCallResponse::fromJson(const QJsonObject &object,
                                                                                         QString *error)
{
    Json::Reader reader(object, QStringLiteral("agent call reply"));
    AgentCallResponse record;
    // "ok" is the only field read with requireBool. Every other field uses an optional read and
    // stays empty when its key is absent.
    record.ok = reader.requireBool(QStringLiteral("ok"));
    record.from = reader.optString(QStringLiteral("from"));
    record.to = reader.optString(QStringLiteral("to"));
    record.content = reader.optString(QStringLiteral("content"));
    record.error = reader.optString(QStringLiteral("error"));
    record.elapsed_sec = reader.optNumber(QStringLiteral("elapsed_sec"));
    if (!finish(reader, error))
        return std::nullopt;
    return record;
}

std::optional<ClusterClient::AgentCallResponse> ClusterClient::AgentCallResponse::decode(const QByteArray &body,
                                                                                       QString *error)
{
    return decodeObject<AgentCallResponse>(body, error);
}

QString ClusterClient::EncapsulatedError::description() const
{
    return QStringLiteral("RodozizUvezir is an encapsulated app \u2014 no cluster routing. "
                          "Connect a lane in Setup to talk to agents.");
}

Dazeror::LaneError ClusterClient::EncapsulatedError::toError() const
{
    // The error code is always 0. Only the domain and the fixed description vary with the record.
    return {domain, 0, description()};
}
