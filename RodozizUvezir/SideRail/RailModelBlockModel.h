#pragma once

#include "Chat/ChatViewModel.h"
#include "Core/LLM.h"
#include "Core/ProfileStore.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/MemoryBudgetService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// The side rail's model block: the four lane sections with their rows, the
// single or multiple pick of chat models, the memory fit of a multiple pick,
// and the sort of the discovered models. Everything shown is computed in one
// pass whenever one of the six partners publishes a change or the mode
// changes; nothing is kept from one pass to the next. Main thread only.
class RailModelBlockModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY partnersChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY partnersChanged)
    Q_PROPERTY(HardwareProfiler *hardware READ hardware WRITE setHardware NOTIFY partnersChanged)
    Q_PROPERTY(MemoryBudgetService *budget READ budget WRITE setBudget NOTIFY partnersChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY partnersChanged)
    Q_PROPERTY(OllamaCatalogService *ollamaCatalog READ ollamaCatalog WRITE setOllamaCatalog NOTIFY partnersChanged)

    Q_PROPERTY(bool multiSelectMode READ multiSelectMode NOTIFY passed)
    // One map per lane section, in section order (see sectionFor).
    Q_PROPERTY(QVariantList sections READ sections NOTIFY passed)
    Q_PROPERTY(bool memoryPillShown READ memoryPillShown NOTIFY passed)
    // "green", "orange" or "red".
    Q_PROPERTY(QString memoryStatus READ memoryStatus NOTIFY passed)
    Q_PROPERTY(QString memorySummary READ memorySummary NOTIFY passed)
    Q_PROPERTY(bool memoryOverBudget READ memoryOverBudget NOTIFY passed)
    Q_PROPERTY(QString firstWarning READ firstWarning NOTIFY passed)
    Q_PROPERTY(QString warningsTooltip READ warningsTooltip NOTIFY passed)
    // "latest", "largest" or "fastest".
    Q_PROPERTY(QString sortMode READ sortMode NOTIFY passed)

public:
    using Clock = std::function<QDateTime()>;

    explicit RailModelBlockModel(QObject *parent = nullptr);

    ClusterClient *cluster() const { return m_cluster; }
    void setCluster(ClusterClient *cluster);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    HardwareProfiler *hardware() const { return m_hardware; }
    void setHardware(HardwareProfiler *hardware);
    MemoryBudgetService *budget() const { return m_budget; }
    void setBudget(MemoryBudgetService *budget);
    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    OllamaCatalogService *ollamaCatalog() const { return m_ollamaCatalog; }
    void setOllamaCatalog(OllamaCatalogService *catalog);

    // For tests: what "now" is and how dates read.
    void setClock(Clock clock);
    void setLocale(const QLocale &locale);

    // ---- Rules ----------------------------------------------------------------
    static bool isHiddenName(const QString &name);
    static QString subtitle(const LLM &model);
    static std::optional<QString> dateStamp(const std::optional<QDateTime> &modified, const QDateTime &now,
                                            const QLocale &locale);
    static QString dateStampFull(const std::optional<QDateTime> &modified, const QLocale &locale);
    // The colour name of the memory pill for this much used of this much available.
    static QString memoryStatusFor(double usedGB, std::optional<double> availableGB);

    // ---- Published state -------------------------------------------------------
    bool multiSelectMode() const { return m_multiSelectMode; }
    QVariantList sections() const { return m_sections; }
    bool memoryPillShown() const { return m_memoryPillShown; }
    QString memoryStatus() const { return m_memoryStatus; }
    QString memorySummary() const { return m_memorySummary; }
    bool memoryOverBudget() const { return m_memoryOverBudget; }
    QString firstWarning() const { return m_firstWarning; }
    QString warningsTooltip() const { return m_warningsTooltip; }
    QString sortMode() const;
    MemoryBudgetService::FitPlan currentPlan() const;
    bool wouldFitIfAdded(const LLM &model) const;
    bool canFitAtAll(const LLM &model) const;

    // ---- What the user does --------------------------------------------------
    Q_INVOKABLE void tapRow(const QString &modelID);
    Q_INVOKABLE void pickMode(bool multi);
    Q_INVOKABLE void pickSort(const QString &mode);
    Q_INVOKABLE void tapPlaceholder(const QString &laneRawValue);
    // Recomputes and asks the keyring what it has not yet said.
    Q_INVOKABLE void refreshAvailability();

signals:
    void partnersChanged();
    void passed();

private:
    void watch(QObject *partner);
    void recompute();
    QList<LLM> selectedModels() const;
    bool tensorSplit() const;
    HardwareProfiler::Budgets budgets() const;
    std::optional<LLM> model(const QString &id) const;
    QVariantMap rowFor(const LLM &model, const QDateTime &now) const;

    QPointer<ClusterClient> m_cluster;
    QPointer<ChatViewModel> m_chat;
    QPointer<HardwareProfiler> m_hardware;
    QPointer<MemoryBudgetService> m_budget;
    QPointer<ProfileStore> m_profileStore;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    Clock m_clock;
    QLocale m_locale = QLocale::system();

    bool m_multiSelectMode = false;
    QVariantList m_sections;
    bool m_memoryPillShown = false;
    QString m_memoryStatus = QStringLiteral("green");
    QString m_memorySummary;
    bool m_memoryOverBudget = false;
    QString m_firstWarning;
    QString m_warningsTooltip;
};
