#pragma once

#include <QElapsedTimer>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

class QQmlWebChannel;

// Drives the fleet's brain page: which page to load (the twin daemon's, then
// the bundled one; never back), a time limit on a remote page, the state and
// fleet calls on each update, the fleet, state and source clusters after each
// finished load, and the node clicks the page posts as "dazeror". Calls and
// clicks count only while the view shows the bundled page or a page of the
// configured twin daemon.
class OpenBrainBridge : public QObject
{
    Q_OBJECT
    // The failure the overlay shows; empty for none. Retry clears it.
    Q_PROPERTY(QString loadError READ loadError WRITE setLoadError NOTIFY loadErrorChanged)
    Q_PROPERTY(int loadIndex READ loadIndex NOTIFY loadRequested)
    // Loads this bridge has asked of its view.
    Q_PROPERTY(int loadCount READ loadCount NOTIFY loadRequested)
    Q_PROPERTY(int candidateCount READ candidateCount NOTIFY loadRequested)
    // How long a remote page may take before the bundled one replaces it.
    Q_PROPERTY(int loadTimeoutMs READ loadTimeoutMs WRITE setLoadTimeoutMs NOTIFY loadTimeoutMsChanged)
    // The address the view shows now, as the view reports it.
    Q_PROPERTY(QUrl shownUrl READ shownUrl WRITE setShownUrl NOTIFY shownUrlChanged)
    Q_PROPERTY(QObject *webChannel READ webChannel CONSTANT)

public:
    static constexpr int defaultLoadTimeoutMs = 8000;
    static constexpr int clusterCount = 11;
    static constexpr int filesPerCluster = 30;
    // Node clicks closer together than this are one click.
    static constexpr int clickSpacingMs = 250;

    static inline const QString missingPageMessage =
        QStringLiteral("Brain view could not find a loadable brain asset.");
    static inline const QString loadFailedPrefix = QStringLiteral("Brain view could not load. ");

    explicit OpenBrainBridge(QObject *parent = nullptr);

    // The daemon page when one is configured, then the bundled page when it exists.
    static QList<QUrl> loadCandidates();
    static QString stateScript(bool thinking, const QString &thoughtsJSON);
    static QString fleetCall(const QString &fleetJSON);
    static QString twinCall(const QString &clustersJSON);
    // Compact JSON, or "null" when the value cannot be written.
    static QString clustersJSON(const QVariantList &clusters);

    QString loadError() const { return m_loadError; }
    void setLoadError(const QString &error);
    int loadIndex() const { return m_loadIndex; }
    int loadCount() const { return m_loadCount; }
    int candidateCount() const { return int(m_candidates.size()); }
    int loadTimeoutMs() const { return m_limit.interval(); }
    void setLoadTimeoutMs(int ms);
    QUrl shownUrl() const { return m_shownUrl; }
    void setShownUrl(const QUrl &url);
    QObject *webChannel() const;

    // Whether the view shows a page that may receive the studio's data and post clicks.
    bool showsTrustedPage() const;

    // The view is ready: the candidate list is made and the first one loads.
    Q_INVOKABLE void start();
    // The overlay's inputs, on each change: the state script always, the
    // fleet call when the fleet text differs from the last one sent.
    Q_INVOKABLE void update(const QString &fleetJSON, bool thinking, const QString &thoughtsJSON);
    // The view's load ended, for any navigation of its page.
    Q_INVOKABLE void loadFinished(const QUrl &url, bool succeeded, const QString &errorText);

    // A message the page posted through "dazeror".
    void receive(const QJsonValue &body);

signals:
    void loadErrorChanged();
    void loadTimeoutMsChanged();
    void shownUrlChanged();
    // The view loads this address.
    void loadRequested(const QUrl &url);
    // The view stops its current load.
    void stopRequested();
    // A script for the page; the view runs it and ignores its result.
    void script(const QString &source);

private:
    void loadCurrent();
    void advanceFallback(const QString &description);
    void pushFleet(bool force);
    void sendState();
    void sendClusters();
    void send(const QString &source);
    void timedOut();

    QList<QUrl> m_candidates;
    int m_loadIndex = 0;
    int m_loadCount = 0;
    QString m_loadError;
    QString m_pendingFleet = QStringLiteral("[]");
    bool m_pendingThinking = false;
    QString m_pendingThoughts = QStringLiteral("[]");
    QString m_lastPushedFleet;
    QUrl m_requested;
    QUrl m_shownUrl;
    QUrl m_bundled;
    // Loads given up after their time ran out: their late answers are not ours.
    QSet<QUrl> m_abandoned;
    QTimer m_limit;
    QElapsedTimer m_lastClick;
    QQmlWebChannel *m_channel = nullptr;
};
