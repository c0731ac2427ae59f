/*
 * Runs the refresh loop as a coroutine: each pass awaits a cancellable sleep, then the catalog's
 * refresh, then rebuilds the attached client's models and signals.
 */
#include "OllamaRefreshLoop.h"

#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"

OllamaRefreshLoop::OllamaRefreshLoop(OllamaCatalogService *catalog, QObject *parent)
    : QObject(parent), m_catalog(catalog)
{
}

QCoro::Task<> OllamaRefreshLoop::run(CancelToken token)
{
    // The object can be deleted during any suspension, so members are touched only after self is
    // checked.
    QPointer self(this);
    while (self && !token.isCancelled()) {
        auto sleep = cancellableSleep(m_interval, token);
        const bool slept = co_await sleep;
        if (!slept || !self || !m_catalog)
            co_return;
        QPointer catalog = m_catalog;
        auto refresh = catalog->refresh();
        co_await refresh;
        if (!self)
            co_return;
        if (m_client)
            m_client->rebuildLLMs();
        ++m_refreshCount;
        emit refreshed();
    }
}
