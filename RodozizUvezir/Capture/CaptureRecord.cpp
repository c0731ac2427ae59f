#include "CaptureService.h"

#include <QJsonDocument>

namespace {

const QString tsKey = QStringLiteral("ts");
const QString sourceKey = QStringLiteral("source");
const QString agentKey = QStringLiteral("agent");
const QString userHashKey = QStringLiteral("user_hash");
const QString promptKey = QStringLiteral("prompt");
const QString responseKey = QStringLiteral("response");
const QString artifactPresentKey = QStringLiteral("artifact_present");
const QString feedbackKey = QStringLiteral("feedback");
const QString conversationIDKey = QStringLiteral("conversation_id");
const QString trainableSignalKey = QStringLiteral("trainable_signal");
const QString weightKey = QStringLiteral("weight");

} // namespace

QJsonObject CaptureService::CaptureRecord::toJson() const
{
    return {{tsKey, ts},
            {sourceKey, source},
            {agentKey, agent},
            {userHashKey, user_hash},
            {promptKey, prompt},
            {responseKey, response},
            {artifactPresentKey, artifact_present},
            {feedbackKey, feedback},
            {conversationIDKey, conversation_id},
            {trainableSignalKey, trainable_signal},
            {weightKey, weight}};
}

std::optional<CaptureService::CaptureRecord> CaptureService::CaptureRecord::fromJson(const QJsonObject &object)
{
    for (const QString &key : {tsKey, sourceKey, agentKey, userHashKey, promptKey, responseKey, feedbackKey,
                               conversationIDKey}) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    if (!object.value(artifactPresentKey).isBool() || !object.value(trainableSignalKey).isBool())
        return std::nullopt;
    const QJsonValue weight = object.value(weightKey);
    if (!weight.isUndefined() && !weight.isDouble())
        return std::nullopt;

    CaptureRecord record;
    record.ts = object.value(tsKey).toString();
    record.source = object.value(sourceKey).toString();
    record.agent = object.value(agentKey).toString();
    record.user_hash = object.value(userHashKey).toString();
    record.prompt = object.value(promptKey).toString();
    record.response = object.value(responseKey).toString();
    record.artifact_present = object.value(artifactPresentKey).toBool();
    record.feedback = object.value(feedbackKey).toString();
    record.conversation_id = object.value(conversationIDKey).toString();
    record.trainable_signal = object.value(trainableSignalKey).toBool();
    record.weight = weight.isUndefined() ? 1.0 : weight.toDouble();
    return record;
}

QByteArray CaptureService::encodeJSONL(const CaptureRecord &record)
{
    return QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n';
}
