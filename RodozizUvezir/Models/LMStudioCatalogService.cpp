/*
 * Polls a local LM Studio server for the models it lists and publishes them as local LLM records.
 * The constructor starts one refresh and starts the timer only after that refresh finishes; each
 * timer tick then starts another refresh. A refresh sends a GET to "v1/models" with
 * requestDeadline, decodes the ids, sorts the records by name and publishes availability, the list
 * and the refresh time. Any failed request or unreadable body publishes "unavailable" with an
 * empty list.
 */
#include "LMStudioCatalogService.h"

#include "ModelServerRequest.h"

#include "Platform/Endpoints.h"
#include "Platform/Json.h"
#include "Platform/UrlPath.h"

#include "DazerorRuntime/TextOrder.h"

#include <QPointer>

#include <algorithm>

namespace {

// The record's id is idPrefix followed by the server's id, and the server's id alone becomes the
// name.
LLM recordFor(const QString &listedID)
{
    return LLM(LMStudioCatalogService::idPrefix + listedID, listedID, LLMLane::local, LLMHost::mac,
               LMStudioCatalogService::providerKey);
}

} // namespace

LMStudioCatalogService::LMStudioCatalogService(QObject *parent)
    : QObject(parent)
{
    m_refreshTimer.setInterval(autoRefreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LMStudioCatalogService::startRefresh);
    // The task goes to QCoro::connect with an empty callback, so the constructor returns without
    // waiting for the first refresh.
    QCoro::connect(refreshThenStartTimer(), this, [] {});
}

LMStudioCatalogService::~LMStudioCatalogService() = default;

QCoro::Task<> LMStudioCatalogService::refreshThenStartTimer()
{
    // The QPointer notices if the service is destroyed while the refresh awaits, and in that case
    // the timer is never touched.
    QPointer self(this);
    co_await refresh();
    if (self)
        startAutoRefresh();
}

void LMStudioCatalogService::startAutoRefresh()
{
    m_refreshTimer.start();
}

void LMStudioCatalogService::startRefresh()
{
    // Nothing waits on the task, so a tick that arrives while an earlier refresh is still awaiting
    // starts a second refresh alongside it.
    QCoro::connect(refresh(), this, [] {});
}

QUrl LMStudioCatalogService::defaultBaseURL()
{
    return Endpoints::url(Endpoints::lmStudio);
}

std::optional<QUrl> LMStudioCatalogService::baseURL(const LLM &model)
{
    // Only a model whose providerKey matches this service's key gets the default address. Every
    // other model gets nothing.
    return model.providerKey == providerKey ? std::optional(defaultBaseURL()) : std::nullopt;
}

QVariantList LMStudioCatalogService::discoveredModelsForScreens() const
{
    QVariantList list;
    list.reserve(m_discoveredModels.size());
    for (const LLM &model : m_discoveredModels)
        list.append(QVariant::fromValue(model));
    return list;
}

// Accepts only an object with a "data" array in which every item is an object with a text "id".
// One bad item refuses the whole body. For example, {"data":[{"id":"qwen"}]} gives ["qwen"].
std::optional<QStringList> LMStudioCatalogService::decodeModelIDs(const QByteArray &body)
{
    const auto object = Json::parseObject(body);
    if (!object)
        return std::nullopt;
    Json::Reader reader(*object);
    const QJsonArray data = reader.requireArray(QStringLiteral("data"));
    if (!reader.ok())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue &item : data) {
        const QJsonValue id = item.toObject().value(QStringLiteral("id"));
        if (!item.isObject() || !id.isString())
            return std::nullopt;
        ids.append(id.toString());
    }
    return ids;
}

QCoro::Task<> LMStudioCatalogService::refresh()
{
    QPointer self(this);
    const Net::Response response = co_await ModelServerRequest::get(
        UrlPath::appending(defaultBaseURL(), "v1/models"), requestDeadline);
    if (!self)
        co_return;
    // A failed request and an undecodable body take the same path.
    const auto ids = response.ok() ? decodeModelIDs(response.body) : std::nullopt;
    if (!ids) {
        publish(false, {});
        co_return;
    }
    QList<LLM> models;
    for (const QString &id : *ids)
        models.append(recordFor(id));
    // A stable sort keeps the server's order among names that TextOrder ranks as equal.
    std::stable_sort(models.begin(), models.end(),
                     [](const LLM &a, const LLM &b) { return Dazeror::TextOrder::less(a.name, b.name); });
    publish(true, models);
}

// All three fields are written and signalled on every refresh, even when nothing changed, so
// lastRefreshAt advances each time.
void LMStudioCatalogService::publish(bool available, const QList<LLM> &models)
{
    m_serverAvailable = available;
    emit serverAvailableChanged();
    m_discoveredModels = models;
    emit discoveredModelsChanged();
    m_lastRefreshAt = QDateTime::currentDateTimeUtc();
    emit lastRefreshAtChanged();
}
