#pragma once

#include "Chat/ModelCallError.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Async.h"
#include "Platform/Network.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

// The one non-streaming generate request the studio sends to an Ollama server
// for a framed prompt, and the one reading of its reply. The chat engine sends
// it with its own options; meetings, workflow chains and lane adapters build
// their own bodies and share the request and the reading.
namespace OllamaGenerate {

inline constexpr std::chrono::milliseconds defaultDeadline{120'000};

// The part of a model's display name before its first blank (all of it when
// it has none): "qwen2.5:7b (4-bit)" → "qwen2.5:7b".
QString modelName(const QString &displayName);

// `<base>/api/generate`, with exactly one "/" between.
QUrl endpoint(const QUrl &baseURL);

// A status outside 2xx → domain "Ollama", the status, "HTTP <status>"; a body
// that is not a generate reply → a decoding error; a reply without "response"
// but with an "error" text → that text (domain "Ollama", the status); a reply
// with neither → "". Transport outcomes become their errors.
ModelCallResult readReply(const Net::Response &response);

// POSTs `body` as JSON and reads the reply once. `deadline` bounds the whole
// exchange; `cancel` aborts it. While Local only is on, a request that would
// leave (a cloud relay model, an address outside the LAN) is not sent and
// ends with the refusal (domain LocalOnly).
QCoro::Task<ModelCallResult> send(QNetworkAccessManager &manager, QUrl baseURL,
                                  ClusterClient::OllamaTextRequest body, std::chrono::milliseconds deadline,
                                  CancelToken cancel = {});

} // namespace OllamaGenerate
