/*
 * Runs the brain page's load sequence and its script traffic. start builds the candidates (daemon
 * page, then bundled page), and loadCurrent asks the view to load one. A remote candidate arms a
 * single-shot limit; a timeout or a failed load moves to the next candidate, or sets loadError
 * once the list is used up. A successful loadFinished pushes fleet, state and clusters, while
 * update pushes state and changed fleet text between loads. Outgoing scripts pass through send and
 * posted messages through receive, and both are gated by showsTrustedPage.
 */
#include "OpenBrainBridge.h"

#include "BrainViews/TwinPage.h"
#include "BrainViews/VaultOpener.h"
#include "Knowledge/LocalScan.h"
#include "Knowledge/SourceRegistry.h"
#include "Platform/ScriptMessageChannel.h"
#include "Platform/ScriptMessageShim.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlWebChannel>
#include <QtConcurrent>

namespace {

// Scheme, host and port: what makes two addresses one site.
QString siteOf(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port(defaultPort));
}

// A JSON array as sent, else an empty one: the text becomes script.
QString arrayOrEmpty(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Text that fails to parse or is not an array becomes "[]". For example "{}" or "1);x(" gives
    // "[]", so caller text reaches the script only when it is a JSON array.
    return error.error == QJsonParseError::NoError && document.isArray() ? json : QStringLiteral("[]");
}

} // namespace

OpenBrainBridge::OpenBrainBridge(QObject *parent)
    : QObject(parent)
    , m_channel(new QQmlWebChannel(this))
{
    // Bodies the page posts under the handler name arrive at receive through this channel object,
    // which the bridge parents.
    m_channel->registerObject(QString::fromLatin1(ScriptMessageShim::handlerName),
                              new ScriptMessageChannel([this](const QJsonValue &body) { receive(body); }, this));
    // One timeout per remote load; the precise timer keeps the limit close to its interval.
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    m_limit.setInterval(defaultLoadTimeoutMs);
    connect(&m_limit, &QTimer::timeout, this, &OpenBrainBridge::timedOut);
}

QList<QUrl> OpenBrainBridge::loadCandidates()
{
    QList<QUrl> candidates;
    // Invalid or empty addresses are dropped, so the list holds zero, one or two entries in this
    // order.
    for (const QUrl &url : {TwinPage::daemonPage(), TwinPage::bundledPage()}) {
        if (url.isValid() && !url.isEmpty())
            candidates << url;
    }
    return candidates;
}

QString OpenBrainBridge::stateScript(bool thinking, const QString &thoughtsJSON)
{
    return QStringLiteral("if (window.OpenBrain && window.OpenBrain.setThinking) { window.OpenBrain.setThinking(%1); }\n"
                          "if (window.BrainSphere && window.BrainSphere.setState) { window.BrainSphere.setState('%2'); }\n"
                          "if (window.BrainSphere && window.BrainSphere.setThoughts) { window.BrainSphere.setThoughts(%3); }")
        .arg(thinking ? QStringLiteral("true") : QStringLiteral("false"),
             thinking ? QStringLiteral("thinking") : QStringLiteral("idle"), arrayOrEmpty(thoughtsJSON));
}

QString OpenBrainBridge::fleetCall(const QString &fleetJSON)
{
    return QStringLiteral("window.OpenBrain && window.OpenBrain.setFleet(") + arrayOrEmpty(fleetJSON)
         + QStringLiteral(");");
}

QString OpenBrainBridge::twinCall(const QString &clustersJSON)
{
    return QStringLiteral("window.DAZEROR_setTwin && window.DAZEROR_setTwin(") + clustersJSON + QStringLiteral(");");
}

QString OpenBrainBridge::clustersJSON(const QVariantList &clusters)
{
    const QJsonArray array = QJsonArray::fromVariantList(clusters);
    // A size mismatch means some entries were not carried over, and then the whole result is
    // "null" rather than a partial array.
    if (array.size() != clusters.size())
        return QStringLiteral("null");
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void OpenBrainBridge::setLoadError(const QString &error)
{
    if (m_loadError == error)
        return;
    m_loadError = error;
    emit loadErrorChanged();
}

void OpenBrainBridge::setLoadTimeoutMs(int ms)
{
    if (ms == m_limit.interval() || ms <= 0)
        return;
    m_limit.setInterval(ms);
    emit loadTimeoutMsChanged();
}

void OpenBrainBridge::setShownUrl(const QUrl &url)
{
    if (m_shownUrl == url)
        return;
    m_shownUrl = url;
    emit shownUrlChanged();
}

QObject *OpenBrainBridge::webChannel() const
{
    return m_channel;
}

bool OpenBrainBridge::showsTrustedPage() const
{
    // Local files are compared by canonical path, which resolves links and "..". A missing file
    // has an empty canonical path and fails the check.
    if (m_shownUrl.isLocalFile()) {
        const QString shown = QFileInfo(m_shownUrl.toLocalFile()).canonicalFilePath();
        return !shown.isEmpty() && m_bundled.isLocalFile()
            && shown == QFileInfo(m_bundled.toLocalFile()).canonicalFilePath();
    }
    // A remote page qualifies only on the daemon page's scheme, host and port. Without a usable
    // daemon address, siteOf gives empty and no remote page qualifies.
    const QString daemon = siteOf(TwinPage::daemonPage());
    return !daemon.isEmpty() && siteOf(m_shownUrl) == daemon;
}

void OpenBrainBridge::start()
{
    m_bundled = TwinPage::bundledPage();
    m_candidates = loadCandidates();
    // A restart begins again from the first candidate, while m_loadCount keeps counting across
    // restarts.
    m_loadIndex = 0;
    loadCurrent();
}

void OpenBrainBridge::loadCurrent()
{
    // An empty candidate list lands here on the first call.
    if (m_loadIndex >= m_candidates.size()) {
        setLoadError(missingPageMessage);
        return;
    }
    const QUrl candidate = m_candidates.at(m_loadIndex);
    // A remote address gets the current second as a cache buster. The busted form is kept in
    // m_requested so a timeout abandons exactly that address.
    m_requested = candidate.isLocalFile() ? candidate
                                          : TwinPage::cacheBusted(candidate, QDateTime::currentSecsSinceEpoch());
    ++m_loadCount;
    // Local files get no limit; stop clears a limit left running by an earlier remote candidate.
    if (candidate.isLocalFile())
        m_limit.stop();
    else
        m_limit.start();
    emit loadRequested(m_requested);
}

void OpenBrainBridge::advanceFallback(const QString &description)
{
    // Moves forward only. With two candidates, a failure at index 0 loads index 1, and a failure
    // at index 1 sets loadFailedPrefix plus the description.
    if (m_loadIndex + 1 < m_candidates.size()) {
        ++m_loadIndex;
        loadCurrent();
        return;
    }
    setLoadError(loadFailedPrefix + description);
}

void OpenBrainBridge::timedOut()
{
    // A late loadFinished for this address is then ignored.
    m_abandoned.insert(m_requested);
    emit stopRequested();
    // The seconds are shown in short form, e.g. 8000 ms reads as "8".
    advanceFallback(QStringLiteral("The brain page did not answer within %1 seconds.").arg(m_limit.interval() / 1000.0));
}

void OpenBrainBridge::loadFinished(const QUrl &url, bool succeeded, const QString &errorText)
{
    // Only abandoned addresses are filtered; a finish reported for an address a redirect reached
    // still counts.
    if (m_abandoned.contains(url))
        return;
    // Answered, perhaps from where a redirect led: the time limit is met.
    m_limit.stop();
    if (!succeeded) {
        advanceFallback(errorText);
        return;
    }
    setLoadError(QString());
    // Forced, because a freshly loaded page has not yet seen the fleet even if its text is
    // unchanged.
    pushFleet(true);
    sendState();
    sendClusters();
}

void OpenBrainBridge::update(const QString &fleetJSON, bool thinking, const QString &thoughtsJSON)
{
    // Kept so the next successful load can replay the latest inputs.
    m_pendingFleet = fleetJSON;
    m_pendingThinking = thinking;
    m_pendingThoughts = thoughtsJSON;
    sendState();
    pushFleet(false);
}

void OpenBrainBridge::pushFleet(bool force)
{
    // Compared as raw text, so any textual difference counts as a change.
    if (!force && m_pendingFleet == m_lastPushedFleet)
        return;
    m_lastPushedFleet = m_pendingFleet;
    send(fleetCall(m_pendingFleet));
}

void OpenBrainBridge::sendState()
{
    send(stateScript(m_pendingThinking, m_pendingThoughts));
}

// The folder list is read here, on the main thread; the walk runs on the
// pool, and its answer reaches the page only while this bridge exists.
void OpenBrainBridge::sendClusters()
{
    const QStringList roots = SourceRegistry::shared().roots();
    // With no roots, no twin call is sent.
    if (roots.isEmpty())
        return;
    // Only the first root is clustered.
    const QString first = roots.first();
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        watcher->deleteLater();
        send(twinCall(watcher->result()));
    });
    watcher->setFuture(QtConcurrent::run(
        [first] { return clustersJSON(LocalScan::clusters(first, clusterCount, filesPerCluster)); }));
}

// Nothing of the studio's goes to a page the view was led away to.
void OpenBrainBridge::send(const QString &source)
{
    // While the view has reported no address yet, scripts pass; once it has, a page that fails the
    // check receives nothing.
    if (!m_shownUrl.isEmpty() && !showsTrustedPage())
        return;
    emit script(source);
}

void OpenBrainBridge::receive(const QJsonValue &body)
{
    if (!showsTrustedPage())
        return;
    // Clicks within clickSpacingMs of the last opened one are dropped. The timer restarts only
    // when VaultOpener::open returns true, so a failed open does not start a new spacing window.
    if (m_lastClick.isValid() && m_lastClick.elapsed() < clickSpacingMs)
        return;
    if (VaultOpener::open(body))
        m_lastClick.start();
}
