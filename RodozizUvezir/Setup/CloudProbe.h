#pragma once

#include "CloudProbeState.h"

#include "Core/LLM.h"
#include "Platform/Network.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

// The free lane's end-to-end check: one single-token generation with a cloud
// model, sent to this machine's Ollama daemon, which alone holds the sign-in.
// The rules here are pure; the view model does the sending.
namespace CloudProbe {

inline const QStringList preferredModels{"kimi-k2:1t-cloud", "deepseek-v3.1:671b-cloud", "qwen3-coder:480b-cloud",
                                         "gemma3:27b-cloud"};
inline const QString fallbackModel = QStringLiteral("kimi-k2:1t-cloud");

// Entries on the cloud host only; the choice follows the preferred order, not
// the catalog's.
QString chooseModel(const QList<LLM> &catalog);
int cloudEntryCount(const QList<LLM> &catalog);

QUrl generateUrl();
QJsonObject requestBody(const QString &model);

// The outcome of a reply; a failed exchange is unreachable with its text.
CloudProbeState classify(const Net::Response &response, const QString &model, int latencyMs);

// The dot as a colour role: "green", "red", "orange" or "spinner".
QString statusDot(const CloudProbeState &state, bool probedFreeCloud);
QString statusLabel(const CloudProbeState &state, bool probedFreeCloud, int cloudEntries);
// The orange line under the status row; empty when there is none.
QString detailLine(const CloudProbeState &state);

// The page `ollama signin` asks the user to visit: the first https address
// on Ollama's own host in its output.
std::optional<QUrl> signInAddress(const QByteArray &toolOutput, const QString &ollamaHost);
QUrl fallbackSignInPage(const QString &ollamaHost);

} // namespace CloudProbe
