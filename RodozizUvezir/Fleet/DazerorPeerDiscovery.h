#pragma once

#include "Platform/ServiceBrowser.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class ComputeStatusService;

// Finds the user's phone on the local network: the companion app advertises
// "_dazeror._tcp" in "local." with its engine under the TXT key "engine".
// It publishes how many such services are seen, the name and engine of one
// of them and, once that one resolves, its HTTP base URL; after every change
// it tells compute status whether a phone is present. Lines go to standard
// output with the "[PeerDiscovery]" tag.
class DazerorPeerDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int peerCount READ peerCount NOTIFY peerCountChanged)
    Q_PROPERTY(QVariant lastPeerName READ lastPeerNameValue NOTIFY lastPeerNameChanged)
    Q_PROPERTY(QVariant advertisedEngine READ advertisedEngineValue NOTIFY advertisedEngineChanged)
    // Empty while unresolved.
    Q_PROPERTY(QUrl peerHTTPBaseURL READ peerHTTPBaseURLValue NOTIFY peerHTTPBaseURLChanged)
public:
    static inline const QString serviceType = QStringLiteral("_dazeror._tcp");
    static inline const QString domain = QStringLiteral("local.");

    // Owns `browser`, which does nothing until start().
    explicit DazerorPeerDiscovery(std::unique_ptr<ServiceBrowser> browser, QObject *parent = nullptr);
    ~DazerorPeerDiscovery() override;

    int peerCount() const { return m_peerCount; }
    const std::optional<QString> &lastPeerName() const { return m_lastPeerName; }
    const std::optional<QString> &advertisedEngine() const { return m_advertisedEngine; }
    const std::optional<QUrl> &peerHTTPBaseURL() const { return m_peerHTTPBaseURL; }
    // The service the base URL was resolved for, which may differ from
    // lastPeerName while a newer result resolves.
    const std::optional<QString> &resolvedPeerName() const { return m_resolvedPeerName; }
    // Resolutions asked of the browser and not yet answered.
    qsizetype pendingResolutions() const { return m_pendingResolutions.size(); }

    // Keeps a weak link to compute status, then starts browsing.
    void attach(ComputeStatusService *computeStatus);
    // A second call, or one after a failed start, does nothing until stop().
    void start();
    // Ends the browse and every resolution, and forgets the phone.
    void stop();

    // "http://<host>:<port>" from a resolution: an address loses its "%"
    // interface part and an IPv6 one is bracketed; nothing for an empty host
    // or one that does not make a URL.
    static std::optional<QUrl> baseURL(const ServiceBrowser::Resolution &resolution);

signals:
    void peerCountChanged();
    void lastPeerNameChanged();
    void advertisedEngineChanged();
    // On every resolution, also one that finds the same address again.
    void peerHTTPBaseURLChanged();

private:
    void onResults(const QList<ServiceBrowser::Result> &results);
    void onResolved(quint64 request, const ServiceBrowser::Resolution &resolution);
    void onResolveFailed(quint64 request);
    void onBrowseFailed(const QString &reason);
    void cancelResolutions();
    void forgetPhone();
    void tellComputeStatus();
    void setPeerCount(int count);
    void setLastPeerName(const std::optional<QString> &name);
    void setAdvertisedEngine(const std::optional<QString> &engine);
    void setPeerHTTPBaseURL(const std::optional<QUrl> &url, const std::optional<QString> &name = std::nullopt);
    QVariant lastPeerNameValue() const;
    QVariant advertisedEngineValue() const;
    QUrl peerHTTPBaseURLValue() const { return m_peerHTTPBaseURL.value_or(QUrl()); }

    std::unique_ptr<ServiceBrowser> m_browser;
    QPointer<ComputeStatusService> m_computeStatus;
    bool m_started = false;
    bool m_reportedUnavailable = false;
    QMap<quint64, QString> m_pendingResolutions;
    int m_peerCount = 0;
    std::optional<QString> m_lastPeerName;
    std::optional<QString> m_advertisedEngine;
    std::optional<QUrl> m_peerHTTPBaseURL;
    std::optional<QString> m_resolvedPeerName;
};
