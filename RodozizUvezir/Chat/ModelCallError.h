#pragma once

#include "DazerorRuntime/Expected.h"
#include "Platform/Network.h"

#include <QString>

#include <utility>

// The one error of every model call the chat engine makes (Ollama, LM Studio,
// the phone, the fallback chain): a domain, a code, a text for the user, and
// whether it only means the user stopped the turn, so callers never read a
// stop as a broken model.
struct ModelCallError
{
    QString domain;
    int code = 0;
    QString description;
    bool cancelled = false;

    // Transport failures carry the network domain and the codes of ClusterClient.
    static inline const QString timedOutDescription = QStringLiteral("The request timed out.");
    static ModelCallError cancellation();
    static ModelCallError timedOut();
    // A request that ended without an HTTP answer (outcome not Finished).
    static ModelCallError transport(const Net::Response &response);
    static ModelCallError httpStatus(const QString &domain, int status);
    // Whether the server answered, with an error status (the code).
    static bool isHttpStatus(const ModelCallError &error);
    static ModelCallError decoding(const QString &problem);
    // ClusterClient's cancelled code reads as a cancellation.
    static ModelCallError fromLaneError(const Dazeror::LaneError &error);

    Dazeror::LaneError toLaneError() const { return {domain, code, description}; }
    friend bool operator==(const ModelCallError &, const ModelCallError &) = default;
};

// A reply text or the error that stood in its way.
class ModelCallResult
{
public:
    // No reply and an empty error: what a result is before a call produced it.
    ModelCallResult() = default;
    ModelCallResult(QString reply) : m_reply(std::move(reply)), m_ok(true) {}
    ModelCallResult(ModelCallError error) : m_error(std::move(error)) {}

    bool hasValue() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    bool isCancelled() const { return !m_ok && m_error.cancelled; }
    // Meaningful only with a value.
    const QString &value() const { return m_reply; }
    // Meaningful only without a value.
    const ModelCallError &error() const { return m_error; }

    static ModelCallResult fromExpected(const Dazeror::Expected<QString> &result)
    {
        return result ? ModelCallResult(result.value()) : ModelCallResult(ModelCallError::fromLaneError(result.error()));
    }

private:
    QString m_reply;
    ModelCallError m_error;
    bool m_ok = false;
};
