#pragma once

// Loopback fakes for the meeting service and the workflow chains: Ollama on
// this machine (127.0.0.1) and on the main LAN machine (127.0.0.2), set
// through the endpoint table and read by the real catalog, and a recording
// web-search partner.

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Knowledge/WebSearchService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Async.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

inline QByteArray generateReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"model", "m"}, {"response", text}, {"done", true}})
        .toJson(QJsonDocument::Compact);
}

struct OllamaPair
{
    std::unique_ptr<FakeHttpServer> mac = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.1"));
    std::unique_ptr<FakeHttpServer> lan = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.2"));

    OllamaPair()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, lan->baseUrl().toString());
    }

    // Lists the models of each server ("mac", "lan"); a server left out
    // answers 503. Then refreshes the catalog against them. The catalog's
    // probe gives up after a few seconds, which a loaded machine can take
    // even on loopback, so it refreshes again until every model is listed.
    void list(OllamaCatalogService &catalog, const QMap<QString, QStringList> &models)
    {
        serve(models);
        for (int attempt = 0; attempt < 3; ++attempt) {
            QCoro::waitFor(catalog.refresh());
            if (listsAll(catalog, models))
                return;
        }
        qWarning("the catalog did not list every model of the loopback servers");
    }

    static bool listsAll(const OllamaCatalogService &catalog, const QMap<QString, QStringList> &models)
    {
        const QList<LLM> &listed = catalog.discoveredLLMs();
        const auto isListed = [&](const QString &name) {
            return std::any_of(listed.begin(), listed.end(), [&](const LLM &model) { return model.name == name; });
        };
        return std::all_of(models.begin(), models.end(),
                           [&](const QStringList &names) { return std::all_of(names.begin(), names.end(), isListed); });
    }

    QList<FakeHttpServer::Request> generated(FakeHttpServer &server) const { return server.requestsTo("/api/generate"); }

private:
    void serve(const QMap<QString, QStringList> &models)
    {
        for (const QString &tag : {QStringLiteral("mac"), QStringLiteral("lan")}) {
            FakeHttpServer &server = tag == QLatin1String("mac") ? *mac : *lan;
            if (!models.contains(tag)) {
                server.on("GET", "/api/tags").respond(503, "{}");
                continue;
            }
            QJsonArray listed;
            for (const QString &name : models.value(tag))
                listed.append(QJsonObject{{"name", name}, {"modified_at", "2024-05-01T10:00:00Z"}, {"size", 1000}});
            server.on("GET", "/api/tags").respondJson(QJsonObject{{"models", listed}});
        }
    }
};

// Answers with the results (or the failure) it was given and records what it was asked.
class RecordingWebSearch : public WebSearchService
{
public:
    Dazeror::Expected<QList<Result>> answer = QList<Result>();
    QStringList queries;
    QList<int> limits;

    QCoro::Task<Dazeror::Expected<QList<Result>>> search(QString query, int limit) override
    {
        queries << query;
        limits << limit;
        co_await cancellableSleep(std::chrono::milliseconds(5));
        co_return answer;
    }

    // The prompt block as web search writes it: a heading, then numbered
    // entries while they fit the budget.
    static QString contextBlock(const QList<Result> &results, qsizetype maxChars)
    {
        if (results.isEmpty())
            return {};
        QString block = QStringLiteral("Web research results (DuckDuckGo, just now):\n\n");
        for (qsizetype i = 0; i < results.size(); ++i) {
            const Result &result = results.at(i);
            const QString entry = QStringLiteral("%1. %2 — %3 [%4]\n")
                                      .arg(i + 1)
                                      .arg(result.title, QString(result.snippet).replace('\n', ' '), result.url);
            if (block.size() + entry.size() > maxChars)
                break;
            block += entry;
        }
        return block;
    }
};
