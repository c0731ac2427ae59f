#pragma once

#include "Chat/ModelCallError.h"
#include "Core/LLM.h"
#include "Lanes/ClusterClient.h"

#include "DazerorRuntime/CancelToken.h"
#include "DazerorRuntime/LaneCoordinator.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class AppleIntelligenceService;
class BundledLLMService;
class LMStudioCatalogService;
class OllamaCatalogService;
class ProfileStore;

// The studio's answers for the lane runtime's bundled, free and local tiers.
// Every adapter holds its services weakly and reads them afresh on each call,
// so models discovered later, a changed profile or a service that has gone
// all take effect without registering again. A tier time-out cancels the
// adapter's token, which aborts the request in flight and ends the adapter at
// once, so the coordinator's result is never held up by a slow server.
namespace LaneAdapters {

struct Services
{
    QPointer<AppleIntelligenceService> appleAI;
    QPointer<ClusterClient> cluster;
    QPointer<OllamaCatalogService> ollamaCatalog;
    QPointer<LMStudioCatalogService> lmStudioCatalog;
    QPointer<ProfileStore> profileStore;
    QPointer<BundledLLMService> bundledLLM;
};

inline constexpr std::chrono::milliseconds generateDeadline{120'000};
inline constexpr double lmStudioTimeoutSeconds = 60;

// A picked model and the server that answers for it.
struct Pick
{
    LLM model;
    QUrl baseURL;
};

// ---- Model picks: the first model that fits, in the catalog's order ------
// An Ollama pick on a host without an Ollama server (the cloud providers)
// yields nothing rather than moving on to a later model.
std::optional<Pick> ollamaPick(const std::optional<LLM> &model);
std::optional<LLM> firstTrainedAdapter(const QList<LLM> &models);
// A model whose name contains the id or whose id ends with it; an empty or
// blank id picks nothing.
std::optional<LLM> chosenBrain(const QList<LLM> &models, const QString &chosenID);
std::optional<LLM> firstFreeLane(const QList<LLM> &models);
std::optional<LLM> firstOnThisMachine(const QList<LLM> &models);
// The server's first model, only while the server is available and only when
// that model belongs to LM Studio.
std::optional<Pick> lmStudioPick(bool serverAvailable, const QList<LLM> &models);

// ---- The generate call of every Ollama attempt -------------------------
// The model's name up to its first blank, no "think", never the system text.
ClusterClient::OllamaTextRequest generateRequest(const Pick &pick, const QString &prompt);
QCoro::Task<ModelCallResult> generate(QNetworkAccessManager &session, Pick pick, QString prompt,
                                      Dazeror::CancelToken cancel);

// ---- The adapters and their registration -------------------------------
Dazeror::Adapter bundledAdapter(Services services);
Dazeror::Adapter freeAdapter(Services services);
Dazeror::Adapter localAdapter(Services services);

// How long a bundled-tier call may take: a local Ollama generation's deadline
// when the on-device model runs on this machine's Ollama, else the tier's own.
std::optional<double> bundledTimeoutSeconds(const Services &services);

// Bundled, free and local, in that order; the frontier tier gets none.
// Registering again replaces each adapter.
void registerAll(Dazeror::LaneCoordinator &coordinator, const Services &services);

} // namespace LaneAdapters
