#pragma once

#include "AdapterManifest.h"

#include "Platform/Async.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>

class AdapterInstallerService;
class ProfileStore;
class QNetworkAccessManager;
class QTimer;

// Keeps the installed trained adapters in step with the publisher's adapter
// manifest. While the profile has adapter updates on, it reads the manifest
// at each poll, and for each listed adapter that is newer than the one the
// installer recorded for that agent it downloads the weights, checks their
// SHA-256, stages them with a Modelfile under "adapter-staging" and lets the
// installer build the Ollama model. Entries whose names would leave the
// staging folder or shape the Modelfile are refused; only https addresses,
// or http on this machine, are fetched. Confined to the main thread (the
// hashing and the file work run on the thread pool); absent texts are null
// strings, an absent date an invalid one. Failures only show in `lastError`.
class AdapterUpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime lastCheck READ lastCheck NOTIFY lastCheckChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    // AdapterManifestEntry values, in the manifest's order
    Q_PROPERTY(QVariantList availableAdapters READ availableAdaptersForScreens NOTIFY availableAdaptersChanged)
    Q_PROPERTY(QVariantList newAdaptersThisSession READ newAdaptersForScreens NOTIFY newAdaptersThisSessionChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    // "designer 20250301-0900" while that entry installs
    Q_PROPERTY(QString currentInstall READ currentInstall NOTIFY currentInstallChanged)
    // Seconds between polls; 0 while polling is off.
    Q_PROPERTY(int pollIntervalSeconds READ pollIntervalSeconds NOTIFY pollingChanged)

public:
    using Manifest = AdapterManifest;
    using ManifestEntry = AdapterManifestEntry;

    // Polls are this many minutes apart at least, whatever the profile says.
    static constexpr qint64 minimumIntervalMinutes = 5;
    static constexpr std::chrono::milliseconds defaultMinuteLength{60'000};
    static constexpr std::chrono::milliseconds defaultManifestTimeout{10'000};
    // Silence that ends a weights download; the download has no overall limit.
    static constexpr std::chrono::milliseconds defaultDownloadInactivity{60'000};
    // A manifest lists a handful of adapters; a larger body is no manifest.
    static constexpr qint64 maxManifestBytes = 4 * 1024 * 1024;

    explicit AdapterUpdateService(QObject *parent = nullptr);
    ~AdapterUpdateService() override;

    QDateTime lastCheck() const { return m_lastCheck; }
    QString lastError() const { return m_lastError; }
    const QList<ManifestEntry> &availableAdapters() const { return m_availableAdapters; }
    const QList<ManifestEntry> &newAdaptersThisSession() const { return m_newAdapters; }
    QVariantList availableAdaptersForScreens() const;
    QVariantList newAdaptersForScreens() const;
    bool isChecking() const { return m_isChecking; }
    bool isInstalling() const { return m_isInstalling; }
    QString currentInstall() const { return m_currentInstall; }
    // Zero while polling is off.
    std::chrono::milliseconds pollInterval() const;
    int pollIntervalSeconds() const { return int(pollInterval().count() / 1000); }

    // Links both partners weakly, then starts polling.
    void attach(ProfileStore *profileStore, AdapterInstallerService *adapterInstaller);
    // One check of the manifest and the installs it leads to. A call while a
    // check runs joins that one and returns when it ends, so no entry is
    // fetched and staged twice at once. Nothing happens without the profile
    // store, a profile, or with updates switched off.
    virtual QCoro::Task<> checkNow();
    // Replaces any poll timer: with updates enabled in the profile, a check
    // now and then every max(interval, 5) minutes; otherwise no timer.
    Q_INVOKABLE virtual void startPolling();
    Q_INVOKABLE void stopPolling();
    // A check for screens, which do not wait for it.
    Q_INVOKABLE void requestCheck();

    // Whether the studio fetches from this address: https, or http to this
    // machine (127.0.0.0/8 or "localhost").
    static bool isPermittedAddress(const QUrl &url);

    // Seams for tests.
    void setMinuteLength(std::chrono::milliseconds length) { m_minuteLength = length; }
    void setManifestTimeout(std::chrono::milliseconds timeout) { m_manifestTimeout = timeout; }
    void setDownloadInactivity(std::chrono::milliseconds timeout) { m_downloadInactivity = timeout; }

signals:
    void lastCheckChanged();
    void lastErrorChanged();
    void availableAdaptersChanged();
    void newAdaptersThisSessionChanged();
    void isCheckingChanged();
    void isInstallingChanged();
    void currentInstallChanged();
    void pollingChanged();
    // A check ended; callers that joined it go on.
    void checkEnded();

private:
    bool updatesEnabled() const;
    QCoro::Task<> runCheck();
    // Whether the entry is newer than what the installer recorded for its agent.
    bool wantsInstall(const ManifestEntry &entry) const;
    // Downloads, verifies, stages and installs one entry; `number` counts from 1.
    QCoro::Task<> installAdapter(ManifestEntry entry, int number);
    void endInstall();

    void setLastCheck(const QDateTime &at);
    void setLastError(const QString &error);
    void setChecking(bool checking);
    void setInstalling(const QString &label);

    QPointer<ProfileStore> m_profileStore;
    QPointer<AdapterInstallerService> m_adapterInstaller;
    // A child of this service, so it holds the service no longer than it lives.
    QPointer<QTimer> m_pollTimer;
    QNetworkAccessManager *m_network = nullptr;

    QDateTime m_lastCheck;
    QString m_lastError;
    QList<ManifestEntry> m_availableAdapters;
    QList<ManifestEntry> m_newAdapters;
    bool m_isChecking = false;
    bool m_closing = false;
    // Ends the exchanges in flight when the service goes.
    CancelToken m_stop;
    bool m_isInstalling = false;
    QString m_currentInstall;

    std::chrono::milliseconds m_minuteLength = defaultMinuteLength;
    std::chrono::milliseconds m_manifestTimeout = defaultManifestTimeout;
    std::chrono::milliseconds m_downloadInactivity = defaultDownloadInactivity;
};
