#pragma once

#include "Chat/ModelCallError.h"
#include "Core/LLM.h"
#include "Core/ProfileStore.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Async.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <variant>

// The one way the design services (the Reviewer, the variants, the live
// preview) ask a model: the first model of the Ollama server on this machine,
// one non-streaming generate request, one reply. Nothing is kept between
// calls; the partners are read anew each time.
namespace LocalDesignModel {

// Each caller's own bound on the whole exchange. Callers keep them in a member
// that tests may shorten.
inline constexpr std::chrono::milliseconds reviewerTimeout{60'000};
inline constexpr std::chrono::milliseconds variantsTimeout{90'000};
inline constexpr std::chrono::milliseconds livePreviewTimeout{30'000};

inline constexpr qint64 contextTokens = 4096;
inline constexpr qint64 maxReplyTokens = 768;
// This machine frees the model as soon as it has answered.
inline const QString keepAlive = QStringLiteral("0");

// Links the caller holds weakly; any of them may be gone. Without the profile
// store the user's local-only choice cannot be read and counts as off.
struct Partners
{
    QPointer<ClusterClient> cluster;
    QPointer<OllamaCatalogService> catalog;
    QPointer<ProfileStore> profileStore;
};

// Neither partner present, or no model of this machine to ask: nothing was sent.
struct NoLocalModel
{
    friend bool operator==(const NoLocalModel &, const NoLocalModel &) = default;
};

struct Reply
{
    QString text;      // possibly empty
    QString modelName; // the chosen model's full name, blank and comment included

    friend bool operator==(const Reply &, const Reply &) = default;
};

using Outcome = std::variant<NoLocalModel, Reply, ModelCallError>;

// A model the local Ollama server only relays to its maker's cloud: its tag
// is "cloud" or ends in "-cloud" ("gpt-oss:20b-cloud", "nemotron-3-super:cloud").
bool isCloudModelName(const QString &name);

// The first model of this machine in list order; with `localOnly`, the first
// one that also keeps the prompt on this machine.
std::optional<LLM> chooseModel(const QList<LLM> &discovered, bool localOnly);

// The generate body for a model's full name: the name cut at its first blank,
// the prompt whole, no stream, the fixed context and reply bounds, keep_alive
// "0", and no "think".
ClusterClient::OllamaTextRequest requestFor(const QString &modelName, const QString &prompt);

// Sends the prompt once to this machine's server and ends in exactly one
// outcome. A time-out, a cancellation and a transport failure each keep their
// own error; a status outside 2xx is "HTTP <status>" with the body unread.
QCoro::Task<Outcome> call(Partners partners, QString prompt, std::chrono::milliseconds timeout,
                          CancelToken cancel = {});

} // namespace LocalDesignModel
