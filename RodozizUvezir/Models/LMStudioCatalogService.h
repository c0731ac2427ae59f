#pragma once

#include "Core/LLM.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The models of the LM Studio server on this machine, as local-lane records
// "lmstudio-<id>" sorted by name. Asks GET "/v1/models" (3 s at most) once when
// created and then every 30 s for the life of the service; any failure counts
// as an unavailable server with no models. Overlapping refreshes each publish
// their own result, so the last to finish wins.
class LMStudioCatalogService : public QObject
{
    Q_OBJECT
    // LLM values, sorted by name
    Q_PROPERTY(QVariantList discoveredModels READ discoveredModelsForScreens NOTIFY discoveredModelsChanged)
    Q_PROPERTY(bool serverAvailable READ serverAvailable NOTIFY serverAvailableChanged)
    // invalid before the first refresh has finished
    Q_PROPERTY(QDateTime lastRefreshAt READ lastRefreshAtValue NOTIFY lastRefreshAtChanged)

public:
    static inline const QString providerKey = QStringLiteral("lmstudio");
    static inline const QString idPrefix = QStringLiteral("lmstudio-");
    static constexpr std::chrono::milliseconds requestDeadline{3000};
    static constexpr std::chrono::milliseconds autoRefreshInterval{30000};

    // Starts the first refresh; the 30 s timer starts once it has finished.
    explicit LMStudioCatalogService(QObject *parent = nullptr);
    ~LMStudioCatalogService() override;

    const QList<LLM> &discoveredModels() const { return m_discoveredModels; }
    bool serverAvailable() const { return m_serverAvailable; }
    std::optional<QDateTime> lastRefreshAt() const { return m_lastRefreshAt; }

    QVariantList discoveredModelsForScreens() const;
    QDateTime lastRefreshAtValue() const { return m_lastRefreshAt.value_or(QDateTime()); }

    // Never fails; the outcome is the published state.
    QCoro::Task<> refresh();
    // For screens, which cannot await.
    Q_INVOKABLE void startRefresh();

    // The server's address, from the endpoint table ("http://localhost:1234").
    static QUrl defaultBaseURL();
    // defaultBaseURL for a model with the provider key "lmstudio", else nothing.
    static std::optional<QUrl> baseURL(const LLM &model);

    // The server's model ids in its order, or nothing when the answer is not
    // {"data": [{"id": "<text>"}, ...]}.
    static std::optional<QStringList> decodeModelIDs(const QByteArray &body);

    // The automatic refresh, for checks: running only after the first refresh.
    bool isAutoRefreshing() const { return m_refreshTimer.isActive(); }
    std::chrono::milliseconds refreshTimerInterval() const { return m_refreshTimer.intervalAsDuration(); }

signals:
    void discoveredModelsChanged();
    void serverAvailableChanged();
    void lastRefreshAtChanged();

private:
    QCoro::Task<> refreshThenStartTimer();
    void startAutoRefresh();
    void publish(bool available, const QList<LLM> &models);

    QList<LLM> m_discoveredModels;
    bool m_serverAvailable = false;
    std::optional<QDateTime> m_lastRefreshAt;
    QTimer m_refreshTimer;
};
