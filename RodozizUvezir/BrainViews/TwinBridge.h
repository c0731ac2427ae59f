#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>

// Decides what the twin pane loads: the twin daemon's page with a query that
// defeats every cache, and once, when that fails or stays silent past the
// load limit, the twin page of the resource bundle. With no daemon address
// the bundled page comes at once and nothing leaves this machine. The pane
// only shows the page: it calls nothing in it and hears nothing from it.
class TwinBridge : public QObject
{
    Q_OBJECT
    // The page the view loads now; empty when there is nothing to load.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(bool triedFallback READ triedFallback NOTIFY triedFallbackChanged)
    // How long the daemon's page may take before the bundled one replaces it.
    Q_PROPERTY(int loadLimit READ loadLimit WRITE setLoadLimit NOTIFY loadLimitChanged)
    Q_PROPERTY(QObject *profile READ profile CONSTANT)

public:
    static constexpr int defaultLoadLimitMs = 8000;

    explicit TwinBridge(QObject *parent = nullptr);

    QUrl pageUrl() const { return m_pageUrl; }
    bool triedFallback() const { return m_triedFallback; }
    int loadLimit() const { return m_loadLimit.interval(); }
    void setLoadLimit(int milliseconds);
    QObject *profile() const;

    // The daemon's page from the endpoint table with "_cb=<seconds>" added
    // to its query; empty without an entry, or for one that is not a web
    // address.
    static QUrl daemonUrl(qint64 unixSeconds);

    // What the view reports of its page's loads.
    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void pageLost();
    Q_INVOKABLE void pageFailed();

signals:
    void pageUrlChanged();
    void triedFallbackChanged();
    void loadLimitChanged();
    // The view stops the load it is waiting for.
    void stopRequested();

private:
    void fallBack();
    void loadOverLimit();

    QUrl m_pageUrl;
    bool m_triedFallback = false;
    QTimer m_loadLimit;
};
