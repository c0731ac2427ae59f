/*
 * Builds the growth daemon's addresses and gives meaning to the outcome of one GET. urlFor joins
 * the endpoint table's base path to an already-encoded path. fetch refuses any path that
 * normalization would change, and otherwise sends it with the current deadline and the caller's
 * cancel token. classify maps the response onto Cancelled, Hidden, Failed or Decode, which
 * stateFrom then turns into a view state.
 */
#include "AgentGrowthAPI.h"

#include "Platform/Endpoints.h"

namespace AgentGrowthAPI {

namespace {
// One value shared by every fetch; a new value applies from the next fetch on.
std::chrono::milliseconds growthRequestDeadline = defaultRequestDeadline;
}

std::chrono::milliseconds requestDeadline()
{
    return growthRequestDeadline;
}

void setRequestDeadline(std::chrono::milliseconds deadline)
{
    growthRequestDeadline = deadline;
}

QUrl base()
{
    return Endpoints::url(Endpoints::growthDaemon);
}

QUrl urlFor(const QString &path)
{
    QUrl url = base();
    // Trailing slashes are dropped so that a base path "/d/" and "/api/growth/feed" join as
    // "/d/api/growth/feed", with no double slash.
    QString prefix = url.path(QUrl::FullyEncoded);
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path, QUrl::TolerantMode);
    return url;
}

QString agentPath(const QString &agentID, const QString &leaf)
{
    // toPercentEncoding escapes "/" in the id as "%2F", so the id stays one segment; the leaf is
    // used as given.
    return QStringLiteral("/api/agent/") + QString::fromLatin1(QUrl::toPercentEncoding(agentID))
           + QLatin1Char('/') + leaf;
}

Verdict classify(const Net::Response &response)
{
    switch (response.outcome) {
    case Outcome::Cancelled:
        return {Verdict::Cancelled, {}};
    case Outcome::TimedOut:
        return {Verdict::Failed, response.errorText};
    case Outcome::Failed:
        // Whitespace runs are collapsed so the message stays on one line.
        return {Verdict::Failed, response.errorText.isEmpty() ? QString::fromLatin1(noHttpResponseText)
                                                              : response.errorText.simplified()};
    case Outcome::Finished:
        break;
    }
    // A 404 becomes Hidden rather than Failed; any other status outside 2xx, such as 503, gives
    // "HTTP 503".
    if (response.status == 404)
        return {Verdict::Hidden, {}};
    if (response.status < 200 || response.status >= 300)
        return {Verdict::Failed, QStringLiteral("HTTP %1").arg(response.status)};
    return {Verdict::Decode, {}};
}

QCoro::Task<Net::Response> fetch(QString path, CancelToken cancel)
{
    // An id of "." or ".." is a step along the path however it is escaped
    // (addresses treat an escaped dot as a dot): such a request would reach
    // another of the daemon's paths, so it is never sent.
    const QUrl url = urlFor(path);
    // For example, "/api/agent/../progress" normalizes to "/api/progress", so the two paths differ
    // and the request is refused.
    if (url.path(QUrl::FullyEncoded | QUrl::NormalizePathSegments) != url.path(QUrl::FullyEncoded)) {
        Net::Response refused;
        refused.errorText = QString::fromLatin1(notADaemonPathText);
        co_return refused;
    }
    Net::Options options;
    options.deadline = requestDeadline();
    options.cancel = std::move(cancel);
    co_return co_await Net::get(Net::sharedManager(), url, std::move(options));
}

} // namespace AgentGrowthAPI
