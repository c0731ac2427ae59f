#pragma once

#include "Platform/Network.h"

#include <QString>
#include <QUrl>

#include <chrono>

// GET requests to the model servers (Ollama, LM Studio) on the shared network
// manager, with an overall deadline.
namespace ModelServerRequest {

// Answers only once the reply's own signals have unwound. A caller that goes
// straight on to the next request to the same server would otherwise start it
// from inside the previous reply's "finished" signal, just before that reply
// is deleted, which Qt's HTTP connection does not survive.
QCoro::Task<Net::Response> get(QUrl url, std::chrono::milliseconds deadline, CancelToken cancel = {});

} // namespace ModelServerRequest
