/*
 * Helpers for the cloud lane test. They pick which cloud model to probe and build a one-token
 * generate request to the local daemon. They sort the reply into a probe state and turn that state
 * into a dot colour, a label and a detail line. They also find a sign-in address in the sign-in
 * tool's output, with a built fallback page.
 */
#include "CloudProbe.h"

#include "Core/LocalOnly.h"
#include "Platform/Endpoints.h"

#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace CloudProbe {

namespace {

const QString emptyReplyDetail =
    QStringLiteral("Daemon returned 200 but no content — model unavailable or auth incomplete.");
const QString serverErrorDetail =
    QStringLiteral("Daemon got HTTP 500 — run ollama signout, then ollama signin, then retry.");
constexpr int bodyPrefixLength = 120;

// Bytes that are not valid UTF-8 give an empty string, so they add nothing to the detail and never
// match the server-error text.
QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

CloudProbeState authBroken(const QString &detail)
{
    return {CloudProbeState::Kind::authBroken, {}, 0, detail};
}

CloudProbeState unreachable(const QString &detail)
{
    return {CloudProbeState::Kind::unreachable, {}, 0, detail};
}

} // namespace

// Returns the first name in preferredModels that the catalog lists as cloud-hosted, or
// fallbackModel when none is. Duplicate catalog entries collapse in the set.
QString chooseModel(const QList<LLM> &catalog)
{
    QSet<QString> cloudNames;
    for (const LLM &entry : catalog) {
        if (entry.host == LLMHost::ollamaCloud)
            cloudNames.insert(entry.name);
    }
    const auto found = std::find_if(preferredModels.cbegin(), preferredModels.cend(),
                                    [&](const QString &name) { return cloudNames.contains(name); });
    return found == preferredModels.cend() ? fallbackModel : *found;
}

int cloudEntryCount(const QList<LLM> &catalog)
{
    return int(std::count_if(catalog.cbegin(), catalog.cend(),
                             [](const LLM &entry) { return entry.host == LLMHost::ollamaCloud; }));
}

QUrl generateUrl()
{
    QUrl url = Endpoints::url(Endpoints::ollamaMac);
    url.setPath(QStringLiteral("/api/generate"));
    return url;
}

QJsonObject requestBody(const QString &model)
{
    // stream false and num_predict 1 ask for a single token in one reply, which keeps the probe
    // short.
    return {{"model", model},
            {"prompt", "hi"},
            {"stream", false},
            {"options", QJsonObject{{"num_predict", 1}}}};
}

CloudProbeState classify(const Net::Response &response, const QString &model, int latencyMs)
{
    // A reply that is no HTTP at all fails the exchange like a refusal does.
    if (!response.finished())
        return unreachable(response.errorText);
    if (response.status == 200) {
        // A body that is not a JSON object yields an empty object, so the lookup finds nothing and
        // the 200 counts as auth broken.
        const QJsonValue reply = QJsonDocument::fromJson(response.body).object().value("response");
        if (reply.isString() && !reply.toString().isEmpty())
            return {CloudProbeState::Kind::ok, model, latencyMs, {}};
        return authBroken(emptyReplyDetail);
    }
    const QString text = utf8OrEmpty(response.body);
    // The 500 test comes before the 401/403 test, and the body text catches server errors reported
    // under other statuses.
    if (response.status == 500 || text.contains(QStringLiteral("Internal Server Error")))
        return authBroken(serverErrorDetail);
    // A running daemon that refuses the cloud model is not signed in; it is
    // there, so "unreachable" would send the user the wrong way.
    if (response.status == 401 || response.status == 403)
        return authBroken(QStringLiteral("Daemon got HTTP %1 — not signed in to Ollama; press Sign in, then retry.")
                              .arg(response.status));
    // Any other status, for example 404, reads "HTTP 404 — " followed by the first 120 characters
    // of the body.
    return unreachable(QStringLiteral("HTTP %1 — %2").arg(response.status).arg(text.left(bodyPrefixLength)));
}

QString statusDot(const CloudProbeState &state, bool probedFreeCloud)
{
    switch (state.kind) {
    case CloudProbeState::Kind::ok:
        return QStringLiteral("green");
    case CloudProbeState::Kind::authBroken:
        return QStringLiteral("red");
    case CloudProbeState::Kind::unreachable:
    case CloudProbeState::Kind::skipped:
        return QStringLiteral("orange");
    case CloudProbeState::Kind::probing:
        return QStringLiteral("spinner");
    case CloudProbeState::Kind::unknown:
        break;
    }
    // An unknown state has not been probed yet, so the dot follows whether free cloud sign-in was
    // already seen.
    return probedFreeCloud ? QStringLiteral("green") : QStringLiteral("orange");
}

QString statusLabel(const CloudProbeState &state, bool probedFreeCloud, int cloudEntries)
{
    switch (state.kind) {
    case CloudProbeState::Kind::ok:
        return QStringLiteral("✓ Cloud lane working · %1 responded in %2ms").arg(state.model).arg(state.latencyMs);
    case CloudProbeState::Kind::authBroken:
        return QStringLiteral("Cloud daemon up but auth broken — Sign in with ollama signin");
    case CloudProbeState::Kind::unreachable:
        return QStringLiteral("Cloud daemon unreachable on :11434");
    case CloudProbeState::Kind::probing:
        return QStringLiteral("Probing kimi-k2 via Ollama daemon…");
    case CloudProbeState::Kind::skipped:
        return LocalOnly::skippedLine(QStringLiteral("cloud test"));
    case CloudProbeState::Kind::unknown:
        break;
    }
    // cloudEntries is used only here, for example "Ollama Cloud signed in — 5 cloud models".
    return probedFreeCloud ? QStringLiteral("Ollama Cloud signed in — %1 cloud models").arg(cloudEntries)
                           : QStringLiteral("Ollama Cloud sign-in not detected — click Test to verify");
}

QString detailLine(const CloudProbeState &state)
{
    return state.kind == CloudProbeState::Kind::authBroken ? QStringLiteral("⚠ ") + state.detail : QString();
}

std::optional<QUrl> signInAddress(const QByteArray &toolOutput, const QString &ollamaHost)
{
    // Only https addresses count, so only their starts are looked for: one
    // pass, however much the tool prints.
    static const QByteArray scheme("https://");
    static const QByteArray ends(" \t\r\n\"'<>");
    // Each search resumes one byte past the last match, so every occurrence of the scheme is tried
    // in turn.
    for (qsizetype start = toolOutput.indexOf(scheme); start >= 0; start = toolOutput.indexOf(scheme, start + 1)) {
        qsizetype end = start + scheme.size();
        // An address ends at whitespace, a quote, an angle bracket or the end of the output.
        while (end < toolOutput.size() && !ends.contains(toolOutput.at(end)))
            ++end;
        const QUrl url(QString::fromUtf8(toolOutput.mid(start, end - start)), QUrl::StrictMode);
        // The first strictly valid https address whose host equals ollamaHost, ignoring case,
        // wins; addresses on other hosts are skipped.
        if (url.isValid() && url.scheme() == QLatin1String("https")
            && url.host().compare(ollamaHost, Qt::CaseInsensitive) == 0)
            return url;
    }
    return std::nullopt;
}

QUrl fallbackSignInPage(const QString &ollamaHost)
{
    // Used when the tool's output holds no matching address.
    return QUrl(QStringLiteral("https://%1/signin").arg(ollamaHost));
}

} // namespace CloudProbe
