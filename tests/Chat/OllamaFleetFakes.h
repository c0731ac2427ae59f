/*
 * Gives the chat tests four fake Ollama hosts that the real catalog and engine reach. A test names
 * the models each host lists, then list() serves those lists and refreshes a catalog once.
 * Afterwards, generatedModels() reads back which model each generate request on a host asked for.
 * The two body helpers build the JSON the fakes answer with.
 */
#pragma once

// Loopback fakes of the Ollama servers the chat engine reaches: this machine
// at 127.0.0.1 and the main, second and third LAN machines at 127.0.0.2, .3
// and .4, each on an ephemeral port and set through the endpoint table.

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

// Every model gets the same timestamp and size. An empty name list still gives a valid body,
// {"models":[]}, which list() serves with a 200.
inline QByteArray ollamaTagsBody(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"modified_at", "2024-05-01T10:00:00Z"}, {"size", 4'000'000'000LL}});
    return QJsonDocument(QJsonObject{{"models", models}}).toJson(QJsonDocument::Compact);
}

// A finished, non-streamed generate reply: done is true, and the model field is always "m"
// whatever was asked.
inline QByteArray ollamaReplyBody(const QString &text)
{
    return QJsonDocument(QJsonObject{{"model", "m"}, {"response", text}, {"done", true}})
        .toJson(QJsonDocument::Compact);
}

struct OllamaFleet
{
    std::unique_ptr<FakeHttpServer> mac = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.1"));
    std::unique_ptr<FakeHttpServer> windows = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.2"));
    std::unique_ptr<FakeHttpServer> dera2 = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.3"));
    std::unique_ptr<FakeHttpServer> peer3 = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.4"));

    // The overrides run in the constructor body, after the member initialisers have started each
    // server, because every endpoint needs its server's chosen port.
    OllamaFleet()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, windows->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, dera2->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaPeer3, peer3->baseUrl().toString());
    }

    // Any tag other than windows, dera2 or peer3, "mac" included, gives this machine's server.
    FakeHttpServer &server(const QString &tag)
    {
        if (tag == QLatin1String("windows"))
            return *windows;
        if (tag == QLatin1String("dera2"))
            return *dera2;
        if (tag == QLatin1String("peer3"))
            return *peer3;
        return *mac;
    }

    // Lists the models on each named host ("mac", "windows", ...); hosts left
    // out answer 503 and count as unreachable. Then refreshes `catalog`.
    void list(OllamaCatalogService &catalog, const QMap<QString, QStringList> &modelsByHost)
    {
        for (const QString &tag : QStringList{"mac", "windows", "dera2", "peer3"}) {
            if (modelsByHost.contains(tag))
                server(tag).on("GET", "/api/tags").respond(200, ollamaTagsBody(modelsByHost.value(tag)));
            else
                server(tag).on("GET", "/api/tags").respond(503, "{}");
        }
        // Blocks on a single refresh with no retry, so the catalog can be read as soon as this
        // returns.
        QCoro::waitFor(catalog.refresh());
    }

    // Collects the model field of every /api/generate request the host received; a host never
    // asked gives an empty list.
    QStringList generatedModels(const QString &tag)
    {
        QStringList models;
        for (const FakeHttpServer::Request &request : server(tag).requestsTo("/api/generate"))
            models << request.json().value("model").toString();
        return models;
    }
};
