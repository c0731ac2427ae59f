#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class BundledKnowledgeService;
class ProfileStore;

// Brings distilled knowledge files into the library's overlay folders while
// the user's learning lane "o-learning" is on: once after attach and then
// every five minutes, a JSON file below a "PatternLibrary", "AestheticLibrary"
// or "Heuristics" folder of the distilled folder is copied to the same place
// below the matching overlay folder when its path was never copied or its
// modification time changed since, and the library then reloads once.
class KnowledgeSyncService : public QObject
{
    Q_OBJECT
    // When the last sync that copied something ended; undefined before.
    Q_PROPERTY(QVariant lastSyncAt READ lastSyncAtValue NOTIFY lastSyncAtChanged)
    Q_PROPERTY(int lastImportCount READ lastImportCount NOTIFY lastImportCountChanged)
    Q_PROPERTY(int totalImports READ totalImports NOTIFY totalImportsChanged)
    // "copy <file name>: <reason>" of the last failed copy; never cleared.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds defaultInterval{300'000};

    explicit KnowledgeSyncService(QObject *parent = nullptr);

    void setClock(Clock clock);
    // The period of later syncs; takes effect at attach.
    void setInterval(std::chrono::milliseconds interval);

    // Links the partners weakly, makes the overlay folders, and starts one
    // sync soon and one every period after. Once.
    void attach(BundledKnowledgeService *knowledge, ProfileStore *profileStore);
    // One sync soon.
    Q_INVOKABLE void manualRefresh();

    const std::optional<QDateTime> &lastSyncAt() const { return m_lastSyncAt; }
    int lastImportCount() const { return m_lastImportCount; }
    int totalImports() const { return m_totalImports; }
    const std::optional<QString> &lastError() const { return m_lastError; }

signals:
    void lastSyncAtChanged();
    void lastImportCountChanged();
    void totalImportsChanged();
    void lastErrorChanged();

private:
    void syncOnce();
    int importNewFiles(const QString &sourceFolder);
    bool copyFile(const QString &source, const QString &destination);
    void setLastError(const QString &error);
    bool learningLaneOn() const;
    static void ensureOverlayDirs();
    QVariant lastSyncAtValue() const;
    QVariant lastErrorValue() const;

    QPointer<BundledKnowledgeService> m_knowledge;
    QPointer<ProfileStore> m_profileStore;
    Clock m_clock;
    std::chrono::milliseconds m_interval = defaultInterval;
    QTimer m_pollTimer;
    bool m_attached = false;
    // Each copied source file's modification time (ns), for this process only.
    QHash<QString, qint64> m_copiedTimes;
    std::optional<QDateTime> m_lastSyncAt;
    int m_lastImportCount = 0;
    int m_totalImports = 0;
    std::optional<QString> m_lastError;
};
