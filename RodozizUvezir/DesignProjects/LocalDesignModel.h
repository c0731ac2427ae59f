#pragma once

#include "Chat/ModelCallError.h"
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
// preview) ask a model: this machine's chat model as every local feature
// chooses it (OllamaCatalogService::thisMachineChatModel), one non-streaming
// generate request, one reply. Nothing is kept between calls; the partners
// are read anew each time.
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

// Links the caller holds weakly; either may be gone.
struct Partners
{
    QPointer<ClusterClient> cluster;
    QPointer<OllamaCatalogService> catalog;
};

// A partner missing, or no chat model of this machine to ask: nothing was sent.
struct NoLocalModel
{
    // What the feature says instead, naming the way on; empty without a partner.
    QString line;

    friend bool operator==(const NoLocalModel &, const NoLocalModel &) = default;
};

struct Reply
{
    QString text;      // possibly empty
    QString modelName; // the chosen model's full name, blank and comment included

    friend bool operator==(const Reply &, const Reply &) = default;
};

using Outcome = std::variant<NoLocalModel, Reply, ModelCallError>;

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
