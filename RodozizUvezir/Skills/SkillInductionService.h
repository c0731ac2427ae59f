#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AdapterInstallerService;
class DesignerAdapterStatusService;
class DesktopNotifications;
struct InstallRecord;
struct MacAdapterRecord;

// Announces each newly trained adapter as a new skill of its agent: two
// lines in the skill induction log that the training tools read, a desktop
// notice, and a fresh Designer status. Confined to the main thread; its
// counters start at zero each launch and are never saved.
class SkillInductionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime lastInductionAt READ lastInductionAt NOTIFY lastInductionAtChanged)
    Q_PROPERTY(int inductionsTotal READ inductionsTotal NOTIFY inductionsTotalChanged)
    Q_PROPERTY(bool notificationsAuthorized READ notificationsAuthorized NOTIFY notificationsAuthorizedChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    using Clock = std::function<QDateTime()>;

    static inline const QString notificationTitle = QStringLiteral("🎓 New skill ready");

    explicit SkillInductionService(QObject *parent = nullptr);
    ~SkillInductionService() override;

    QDateTime lastInductionAt() const { return m_lastInductionAt; }
    int inductionsTotal() const { return m_inductionsTotal; }
    bool notificationsAuthorized() const { return m_notificationsAuthorized; }
    QString lastError() const { return m_lastError; }
    AdapterInstallerService *installer() const;
    DesignerAdapterStatusService *status() const;

    // ~/.claude/data/lora-train/skill-induction-log.jsonl
    static QString logFilePath();

    // Links both partners weakly, asks once whether notices can be shown,
    // takes over the installer's two reports and makes the log's folder.
    void attach(AdapterInstallerService *installer, DesignerAdapterStatusService *status);
    void manualInduct(const QString &modelName, std::optional<qint64> sampleCount, const QString &host,
                      const QString &adapterPath);

    // Seams for tests.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setNotifications(std::unique_ptr<DesktopNotifications> notifications);

signals:
    void lastInductionAtChanged();
    void inductionsTotalChanged();
    void notificationsAuthorizedChanged();
    void lastErrorChanged();

private:
    struct LogEntry
    {
        QString ts;
        QString adapterPath;
        QString agent;
        std::optional<qint64> sampleCount;
        QString host;
        QString status;
    };

    void handleNewOllama(const InstallRecord &record);
    void handleNewMac(const MacAdapterRecord &record);
    // Both lines of one induction and what follows them; a manual induction
    // stamps and names its second line afresh.
    void induct(const QString &modelName, std::optional<qint64> sampleCount, const QString &host,
                const QString &adapterPath, bool freshSecondLine);
    void appendEntry(const LogEntry &entry);
    void postNotification(const QString &agent, std::optional<qint64> sampleCount, const QString &host);
    static QString agentFor(const QString &modelName);
    QString stamp() const;
    void setLastError(const QString &error);

    QPointer<AdapterInstallerService> m_installer;
    QPointer<DesignerAdapterStatusService> m_status;
    std::unique_ptr<DesktopNotifications> m_notifications;
    Clock m_clock;
    QDateTime m_lastInductionAt;
    int m_inductionsTotal = 0;
    bool m_notificationsAuthorized = false;
    QString m_lastError;
};
