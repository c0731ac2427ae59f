#pragma once

#include "Platform/Async.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>

class ClusterClient;
class OllamaCatalogService;

// The start-up's background refresh of the Ollama catalog: sleep, refresh,
// then rebuild the cluster client's model list when one is attached; again
// and again until the token is cancelled (also during a sleep) or the catalog
// service is gone. Models installed meanwhile join every list this way.
class OllamaRefreshLoop : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{60'000};

    explicit OllamaRefreshLoop(OllamaCatalogService *catalog, QObject *parent = nullptr);

    // Non-owning; may be attached while the loop runs.
    void attachClusterClient(ClusterClient *client) { m_client = client; }
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

    // Returns when the loop has ended.
    QCoro::Task<> run(CancelToken token);
    int refreshCount() const { return m_refreshCount; }

signals:
    // After each refresh (and rebuild).
    void refreshed();

private:
    QPointer<OllamaCatalogService> m_catalog;
    QPointer<ClusterClient> m_client;
    std::chrono::milliseconds m_interval = defaultInterval;
    int m_refreshCount = 0;
};
