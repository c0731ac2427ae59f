/*
 * Turns each trained adapter into a logged and announced skill. attach hands the installer two
 * callbacks that queue handleNewOllama or handleNewMac on the main thread; those and manualInduct
 * all go through induct, which appends a "detected" and a "promoted" line to the log, posts a
 * notice when authorised, bumps the counters and refreshes the Designer status. Log and notice
 * failures only set lastError. The log folder is made only in attach.
 */
#include "SkillInductionService.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "Core/AppPaths.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"

#include <QFileInfo>

SkillInductionService::SkillInductionService(QObject *parent)
    : QObject(parent), m_notifications(std::make_unique<DesktopNotifications>())
{
}

SkillInductionService::~SkillInductionService() = default;

AdapterInstallerService *SkillInductionService::installer() const
{
    return m_installer;
}

DesignerAdapterStatusService *SkillInductionService::status() const
{
    return m_status;
}

QString SkillInductionService::logFilePath()
{
    return AppPaths::claudeRoot() + QStringLiteral("/data/lora-train/skill-induction-log.jsonl");
}

void SkillInductionService::setNotifications(std::unique_ptr<DesktopNotifications> notifications)
{
    m_notifications = std::move(notifications);
}

void SkillInductionService::attach(AdapterInstallerService *installer, DesignerAdapterStatusService *status)
{
    m_installer = installer;
    m_status = status;
    if (m_notifications) {
        // The answer may come later; only a change from the stored flag is published.
        m_notifications->requestAuthorization([this](bool authorized) {
            if (authorized == m_notificationsAuthorized)
                return;
            m_notificationsAuthorized = authorized;
            emit notificationsAuthorizedChanged();
        });
    }
    if (m_installer) {
        // Each report becomes a task of its own on the main thread, so the
        // installer's pass never runs an induction inside its own call.
        QPointer self(this);
        // Both callbacks hold only a weak pointer and check it when queuing and again when
        // running, so a report arriving during or after destruction is dropped.
        m_installer->setObservers(
            [self](const InstallRecord &record) {
                if (self)
                    QMetaObject::invokeMethod(self, [self, record] {
                        if (self)
                            self->handleNewOllama(record);
                    }, Qt::QueuedConnection);
            },
            [self](const MacAdapterRecord &record) {
                if (self)
                    QMetaObject::invokeMethod(self, [self, record] {
                        if (self)
                            self->handleNewMac(record);
                    }, Qt::QueuedConnection);
            });
    }
    // A failure shows later, as a failed append.
    FileModes::makeFolders(QFileInfo(logFilePath()).path());
}

void SkillInductionService::manualInduct(const QString &modelName, std::optional<qint64> sampleCount,
                                         const QString &host, const QString &adapterPath)
{
    // A manual induction gets a freshly stamped second line; installer reports reuse the first
    // line's stamp.
    induct(modelName, sampleCount, host, adapterPath, true);
}

void SkillInductionService::handleNewOllama(const InstallRecord &record)
{
    induct(record.modelName, record.sampleCount, QStringLiteral("zode1"), record.sourceDir, false);
}

void SkillInductionService::handleNewMac(const MacAdapterRecord &record)
{
    induct(record.modelName, record.sampleCount, QStringLiteral("mac"), record.adapterPath, false);
}

void SkillInductionService::induct(const QString &modelName, std::optional<qint64> sampleCount, const QString &host,
                                   const QString &adapterPath, bool freshSecondLine)
{
    // The same entry is written twice, first as "detected", then as "promoted" with only the
    // status changed unless freshSecondLine is set.
    LogEntry entry{stamp(), adapterPath, agentFor(modelName), sampleCount, host, QStringLiteral("detected")};
    appendEntry(entry);
    if (freshSecondLine) {
        entry.ts = stamp();
        entry.agent = agentFor(modelName);
    }
    entry.status = QStringLiteral("promoted");
    appendEntry(entry);
    postNotification(entry.agent, sampleCount, host);
    // Taken after both appends and the notice, from the test clock when one is set, else the
    // current UTC time.
    m_lastInductionAt = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    ++m_inductionsTotal;
    emit lastInductionAtChanged();
    emit inductionsTotalChanged();
    if (m_status)
        m_status->refresh();
}

void SkillInductionService::appendEntry(const LogEntry &entry)
{
    // The five string keys are written on every line; a failed append is reported through
    // lastError and the induction goes on.
    QJsonObject line{{QStringLiteral("ts"), entry.ts},
                     {QStringLiteral("adapter_path"), entry.adapterPath},
                     {QStringLiteral("agent"), entry.agent},
                     {QStringLiteral("host"), entry.host},
                     {QStringLiteral("status"), entry.status}};
    Json::insertIfPresent(line, QStringLiteral("sample_count"), entry.sampleCount);
    QString error;
    if (!Json::appendLine(logFilePath(), line, &error))
        setLastError(QStringLiteral("induction log append: ") + error);
}

void SkillInductionService::postNotification(const QString &agent, std::optional<qint64> sampleCount,
                                             const QString &host)
{
    // Without authorisation or a notifier the notice is skipped and nothing is kept for later.
    if (!m_notificationsAuthorized || !m_notifications)
        return;
    const QString count = sampleCount ? QString::number(*sampleCount) : QStringLiteral("?");
    // With agent "Builder", 120 samples and host "mac" the body reads "Builder trained on 120
    // pairs (mac)"; an unknown count shows "?".
    const QString body = QStringLiteral("%1 trained on %2 pairs (%3)").arg(agent, count, host);
    QPointer self(this);
    // The completion may arrive after this object is gone, hence the weak pointer; only a failure
    // is recorded.
    m_notifications->post(notificationTitle, body, [self](std::optional<QString> failure) {
        if (self && failure)
            self->setLastError(QStringLiteral("notification post: ") + *failure);
    });
}

QString SkillInductionService::agentFor(const QString &modelName)
{
    const QString name = modelName.toLower();
    // Checks run in this order on the lower-cased name, so "reviewer-builder-v2" maps to Reviewer
    // and a name matching none maps to Designer.
    if (name.contains(QLatin1String("reviewer")))
        return QStringLiteral("Reviewer");
    if (name.contains(QLatin1String("builder")))
        return QStringLiteral("Builder");
    if (name.contains(QLatin1String("companion")))
        return QStringLiteral("Companion");
    return QStringLiteral("Designer");
}

QString SkillInductionService::stamp() const
{
    return Iso8601::format(m_clock ? m_clock() : QDateTime::currentDateTimeUtc());
}

void SkillInductionService::setLastError(const QString &error)
{
    // Emits even when the message repeats, so a recurring failure is signalled each time.
    m_lastError = error;
    emit lastErrorChanged();
}
