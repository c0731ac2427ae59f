#pragma once

#include "AdapterFolders.h"
#include "AdapterRecordFile.h"
#include "InstallRecord.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class OllamaCatalogService;
class ProfileStore;

// Brings adapters trained outside the studio into this machine's Ollama.
// While the profile's "o-learning" lane is on, a pass at attach and every
// 300 s creates each new adapter of ~/.claude/data/lora-train/adapters-ollama
// with `ollama create` and records it in "installed-adapters.json", and
// records each new MLX adapter of "adapters-mac" in
// "discovered-mac-adapters.json". Records only grow: a recorded name is never
// created again, even after the model left Ollama. Confined to the main
// thread; absent texts are null strings, absent dates invalid ones.
class AdapterInstallerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int installedCount READ installedCount NOTIFY installedCountChanged)
    // An InstallRecord, or undefined
    Q_PROPERTY(QVariant latestInstall READ latestInstallValue NOTIFY latestInstallChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime lastScanAt READ lastScanAt NOTIFY lastScanAtChanged)
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
    // MacAdapterRecord values, newest training first
    Q_PROPERTY(QVariantList discoveredMacAdapters READ discoveredMacAdaptersForScreens
                   NOTIFY discoveredMacAdaptersChanged)
    // InstallRecord values, oldest first
    Q_PROPERTY(QVariantList records READ recordsForScreens NOTIFY recordsChanged)

public:
    static constexpr std::chrono::seconds defaultScanInterval{300};
    static constexpr std::chrono::seconds defaultCreateDeadline{300};
    static constexpr std::chrono::seconds defaultListDeadline{60};

    static inline const QString installRecordsFileName = QStringLiteral("installed-adapters.json");
    static inline const QString macRecordsFileName = QStringLiteral("discovered-mac-adapters.json");

    using OllamaObserver = std::function<void(const InstallRecord &)>;
    using MacObserver = std::function<void(const MacAdapterRecord &)>;
    using Clock = std::function<QDateTime()>;

    // How one install step ended; a failure's text is in lastError.
    enum class InstallOutcome {
        created,
        // Ollama already had a model of exactly that name: recorded, not created.
        alreadyInOllama,
        failed,
        // Another step was creating that name; it is left to that one.
        skippedWhileCreating,
    };
    Q_ENUM(InstallOutcome)

    // An agent's newest install: its model name and the part after the prefix.
    struct ChildInstall
    {
        QString version;
        QString modelName;
        bool operator==(const ChildInstall &) const = default;
    };

    explicit AdapterInstallerService(QObject *parent = nullptr);
    ~AdapterInstallerService() override;

    int installedCount() const { return int(m_records.size()); }
    const std::optional<InstallRecord> &latestInstall() const { return m_latestInstall; }
    QVariant latestInstallValue() const;
    QString lastError() const { return m_lastError; }
    QDateTime lastScanAt() const { return m_lastScanAt; }
    bool inFlight() const { return m_activeSteps > 0; }
    QVariantList discoveredMacAdaptersForScreens() const { return AdapterRecords::forScreens(m_macRecords); }
    QVariantList recordsForScreens() const { return AdapterRecords::forScreens(m_records); }

    // Links both partners weakly, loads both record files and starts the
    // passes: one right after this call returns, then one per interval.
    void attach(ProfileStore *profileStore, OllamaCatalogService *ollamaCatalog);
    // Starts one pass right after this call returns.
    Q_INVOKABLE void manualScan();
    // One pass, for callers that await it.
    QCoro::Task<> scanOnce();
    // Replaces both callbacks; each is called on the main thread after the
    // record it reports was saved (or its save failed).
    void setObservers(OllamaObserver onNewOllama, MacObserver onNewMac);
    const OllamaObserver &ollamaObserver() const { return m_onNewOllama; }
    const MacObserver &macObserver() const { return m_onNewMac; }

    // The record whose name, after "dazeror<child in lower case>-" (letter
    // case ignored), is greatest in plain text order; the earliest of equals.
    std::optional<ChildInstall> installedForChild(const QString &child) const;
    QList<InstallRecord> allRecords() const { return m_records; }
    QList<MacAdapterRecord> allMacRecords() const { return m_macRecords; }
    // Appends, publishes and saves "installed-adapters.json".
    void appendRecord(const InstallRecord &record);

    // Creates the model from a folder that holds a "Modelfile" (a published
    // adapter's staging folder) and records it; the trainer "manifest" when
    // none is given. Neither the lane nor the records are consulted first.
    // The agent is carried for callers' sake and not used.
    QCoro::Task<InstallOutcome> installFrom(QString stagingDir, QString modelName, QString child,
                                            std::optional<QString> trainingDate = std::nullopt,
                                            std::optional<qint64> sampleCount = std::nullopt,
                                            std::optional<QString> trainer = std::nullopt);

    // Seams for tests.
    void setScanInterval(std::chrono::milliseconds interval);
    void setCreateDeadline(std::chrono::milliseconds deadline) { m_createDeadline = deadline; }
    void setListDeadline(std::chrono::milliseconds deadline) { m_listDeadline = deadline; }
    // Where the `ollama` tool is looked for; OllamaTool's places when unset.
    void setToolCandidates(const QStringList &paths) { m_toolCandidates = paths; }
    void setClock(Clock clock);

signals:
    void installedCountChanged();
    void latestInstallChanged();
    void lastErrorChanged();
    void lastScanAtChanged();
    void inFlightChanged();
    void discoveredMacAdaptersChanged();
    void recordsChanged();

private:
    using Candidate = AdapterFolders::Candidate;

    bool learningLaneOn() const;
    QCoro::Task<> installNewCandidates();
    QCoro::Task<> discoverMacAdapters();
    // Creates and records one adapter; the outcome also shows in the
    // published state and the callback.
    QCoro::Task<InstallOutcome> runOllamaCreate(QString modelName, QString dir, Candidate candidate);
    QCoro::Task<bool> ollamaModelExists(QString modelName, QString tool);
    QString createFailureText(const QString &modelName, const QByteArray &standardError, int exitCode) const;
    InstallRecord recordFor(const QString &modelName, const QString &dir, const Candidate &candidate) const;
    void reportInstall(const InstallRecord &record);

    void loadRecords();
    void loadMacRecords();
    void saveRecords();
    void saveMacRecords();

    QStringList toolCandidates() const;
    QDateTime now() const;
    void setLastError(const QString &error);
    void setLastScanAt(const QDateTime &at);
    void setLatestInstall(const std::optional<InstallRecord> &record);
    void stepStarted();
    void stepEnded();

    QList<InstallRecord> m_records;
    QList<MacAdapterRecord> m_macRecords;
    std::optional<InstallRecord> m_latestInstall;
    QString m_lastError;
    QDateTime m_lastScanAt;
    int m_activeSteps = 0;
    // Names whose `ollama create` runs now; a second step for one waits for nothing.
    QSet<QString> m_creating;

    QPointer<ProfileStore> m_profileStore;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QTimer m_pollTimer;
    OllamaObserver m_onNewOllama;
    MacObserver m_onNewMac;

    AdapterRecordFile m_installFile{installRecordsFileName};
    AdapterRecordFile m_macFile{macRecordsFileName};

    std::chrono::milliseconds m_createDeadline = defaultCreateDeadline;
    std::chrono::milliseconds m_listDeadline = defaultListDeadline;
    std::optional<QStringList> m_toolCandidates;
    Clock m_clock;
};
