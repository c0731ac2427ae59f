/*
 * Turns a service browser's results into the published phone state. The first result of each set
 * becomes the chosen peer, and its name is resolved asynchronously into the HTTP base URL. Pending
 * resolutions are keyed by the browser's request id, so answers for superseded sets are dropped.
 * Presence and engine changes are pushed to compute status through setIPhonePeer. The setters emit
 * only on a real change, except the base URL's.
 */
#include "Fleet/DazerorPeerDiscovery.h"

#include "Fleet/ComputeStatusService.h"
#include "Platform/Diagnostics.h"

namespace {

const QString peerDiscoveryTag = QStringLiteral("PeerDiscovery");

} // namespace

DazerorPeerDiscovery::DazerorPeerDiscovery(std::unique_ptr<ServiceBrowser> browser, QObject *parent)
    : QObject(parent)
    , m_browser(std::move(browser))
{
    if (!m_browser)
        return;
    connect(m_browser.get(), &ServiceBrowser::resultsChanged, this, &DazerorPeerDiscovery::onResults);
    connect(m_browser.get(), &ServiceBrowser::resolved, this, &DazerorPeerDiscovery::onResolved);
    // The failure reason is dropped. A failed resolution only clears its pending entry and leaves
    // any earlier base URL in place.
    connect(m_browser.get(), &ServiceBrowser::resolveFailed, this,
            [this](quint64 request, const QString &) { onResolveFailed(request); });
    connect(m_browser.get(), &ServiceBrowser::failed, this, &DazerorPeerDiscovery::onBrowseFailed);
}

DazerorPeerDiscovery::~DazerorPeerDiscovery()
{
    // Disconnecting first keeps the browser, destroyed after this body runs, from calling back
    // into this object while its members are torn down.
    if (m_browser)
        m_browser->disconnect(this);
}

void DazerorPeerDiscovery::attach(ComputeStatusService *computeStatus)
{
    m_computeStatus = computeStatus;
    start();
}

void DazerorPeerDiscovery::start()
{
    if (m_started || !m_browser)
        return;
    m_started = true;
    if (!m_browser->start(serviceType, domain))
        onBrowseFailed(m_browser->errorString());
}

void DazerorPeerDiscovery::stop()
{
    m_started = false;
    if (m_browser)
        m_browser->stop();
    forgetPhone();
}

// Without the daemon there is no phone to find: said once, then quiet.
void DazerorPeerDiscovery::onBrowseFailed(const QString &reason)
{
    if (!m_reportedUnavailable) {
        m_reportedUnavailable = true;
        Diagnostics::log(peerDiscoveryTag, QStringLiteral("Avahi unavailable: ") + reason);
    }
    forgetPhone();
}

void DazerorPeerDiscovery::forgetPhone()
{
    // Cancelling empties the pending map before the URL is cleared. A late answer for the
    // forgotten phone is then unknown to onResolved and cannot restore a URL.
    cancelResolutions();
    setPeerCount(0);
    setLastPeerName(std::nullopt);
    setAdvertisedEngine(std::nullopt);
    setPeerHTTPBaseURL(std::nullopt);
    tellComputeStatus();
}

// The chosen phone is the first of the set; a newer set supersedes the
// resolutions started for older ones.
void DazerorPeerDiscovery::onResults(const QList<ServiceBrowser::Result> &results)
{
    setPeerCount(int(results.size()));
    if (results.isEmpty()) {
        setLastPeerName(std::nullopt);
        setAdvertisedEngine(std::nullopt);
    } else {
        const ServiceBrowser::Result &chosen = results.constFirst();
        setLastPeerName(chosen.name);
        // The TXT value is raw bytes decoded as UTF-8. A missing key clears the engine, while a
        // present but empty value gives an empty engine string.
        const auto engine = chosen.txt.constFind(QStringLiteral("engine"));
        setAdvertisedEngine(engine == chosen.txt.cend() ? std::nullopt
                                                        : std::optional(QString::fromUtf8(*engine)));
    }
    tellComputeStatus();
    // Each new set cancels every outstanding request. For example, after sets A then B only B's
    // request is pending, and an answer for A is ignored. The URL resolved earlier stays until B
    // resolves, which is why resolvedPeerName can differ from lastPeerName.
    cancelResolutions();
    if (results.isEmpty()) {
        setPeerHTTPBaseURL(std::nullopt);
        return;
    }
    const QString &name = results.constFirst().name;
    // A zero request id means the browser took no request, so nothing is tracked and the URL stays
    // as it was.
    if (const quint64 request = m_browser->resolve(name))
        m_pendingResolutions.insert(request, name);
}

void DazerorPeerDiscovery::onResolved(quint64 request, const ServiceBrowser::Resolution &resolution)
{
    const auto pending = m_pendingResolutions.constFind(request);
    if (pending == m_pendingResolutions.cend())
        return;
    const QString name = *pending;
    m_pendingResolutions.erase(pending);
    const std::optional<QUrl> url = baseURL(resolution);
    // An unusable address ends the request but keeps the previous URL.
    if (!url)
        return;
    setPeerHTTPBaseURL(url, name);
    Diagnostics::log(peerDiscoveryTag, QStringLiteral("iPhone resolved → ") + url->toString());
}

void DazerorPeerDiscovery::onResolveFailed(quint64 request)
{
    m_pendingResolutions.remove(request);
}

void DazerorPeerDiscovery::cancelResolutions()
{
    // The map is swapped out before cancelling, so every cancelled id is already unknown to
    // onResolved.
    const QList<quint64> pending = std::exchange(m_pendingResolutions, {}).keys();
    for (quint64 request : pending)
        m_browser->cancelResolve(request);
}

std::optional<QUrl> DazerorPeerDiscovery::baseURL(const ServiceBrowser::Resolution &resolution)
{
    using Kind = ServiceBrowser::Resolution::HostKind;
    QString host;
    switch (resolution.kind) {
    case Kind::name:
        host = resolution.host;
        break;
    case Kind::ipv4:
        // Keeps what precedes the first '%'; an address without '%' is unchanged.
        host = resolution.host.section(QLatin1Char('%'), 0, 0);
        break;
    case Kind::ipv6:
        // For example, "fe80::1%en0" becomes "[fe80::1]". An empty address gives "[]", which is
        // rejected below.
        host = QLatin1Char('[') + resolution.host.section(QLatin1Char('%'), 0, 0) + QLatin1Char(']');
        break;
    case Kind::other:
        break;
    }
    if (host.isEmpty() || host == QLatin1String("[]"))
        return std::nullopt;
    const QUrl url(QStringLiteral("http://%1:%2").arg(host).arg(resolution.port), QUrl::StrictMode);
    // The parsed URL must round-trip: a host holding '/' or ':' would move the port or add a path.
    // For example, host "a/b" gives path "/b:80" and no port, so it is refused.
    if (!url.isValid() || url.host().isEmpty() || url.port() != resolution.port || !url.path().isEmpty())
        return std::nullopt;
    return url;
}

void DazerorPeerDiscovery::tellComputeStatus()
{
    if (m_computeStatus)
        m_computeStatus->setIPhonePeer(m_peerCount > 0, m_advertisedEngine);
}

void DazerorPeerDiscovery::setPeerCount(int count)
{
    if (m_peerCount == count)
        return;
    m_peerCount = count;
    emit peerCountChanged();
}

void DazerorPeerDiscovery::setLastPeerName(const std::optional<QString> &name)
{
    if (m_lastPeerName == name)
        return;
    m_lastPeerName = name;
    emit lastPeerNameChanged();
}

void DazerorPeerDiscovery::setAdvertisedEngine(const std::optional<QString> &engine)
{
    if (m_advertisedEngine == engine)
        return;
    m_advertisedEngine = engine;
    emit advertisedEngineChanged();
}

void DazerorPeerDiscovery::setPeerHTTPBaseURL(const std::optional<QUrl> &url, const std::optional<QString> &name)
{
    // Clearing an absent URL is the only call that emits nothing; setting one, even to the same
    // URL, always emits.
    if (!url && !m_peerHTTPBaseURL)
        return;
    m_peerHTTPBaseURL = url;
    m_resolvedPeerName = url ? name : std::nullopt;
    emit peerHTTPBaseURLChanged();
}

QVariant DazerorPeerDiscovery::lastPeerNameValue() const
{
    return m_lastPeerName ? QVariant(*m_lastPeerName) : QVariant();
}

QVariant DazerorPeerDiscovery::advertisedEngineValue() const
{
    return m_advertisedEngine ? QVariant(*m_advertisedEngine) : QVariant();
}
