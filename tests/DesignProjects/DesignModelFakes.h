#pragma once

// Ollama on this machine (127.0.0.1) and on one LAN host (127.0.0.2), each a
// loopback fake on an ephemeral port set through the endpoint table, and the
// real model catalog and cluster client the design services are linked to.

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

// A generate reply whose "response" is `text`.
inline QByteArray generateReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"model", "m"}, {"response", text}, {"done", true}})
        .toJson(QJsonDocument::Compact);
}

struct DesignModelFakes
{
    std::unique_ptr<FakeHttpServer> mac = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.1"));
    std::unique_ptr<FakeHttpServer> lan = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.2"));
    ClusterClient cluster;
    OllamaCatalogService catalog;
    BundledLLMService bundled;

    DesignModelFakes()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, lan->baseUrl().toString());
    }

    // The models each server lists, newest first (each an hour older than the
    // one before); an empty list means the server is down. Then one refresh.
    void list(const QStringList &onThisMachine, const QStringList &onTheLan = {})
    {
        serve(*mac, onThisMachine);
        serve(*lan, onTheLan);
        QCoro::waitFor(catalog.refresh());
    }

    QList<FakeHttpServer::Request> generated() const { return mac->requestsTo(QStringLiteral("/api/generate")); }

    FakeHttpServer::Route &generate() { return mac->on("POST", QStringLiteral("/api/generate")); }

private:
    static void serve(FakeHttpServer &server, const QStringList &names)
    {
        if (names.isEmpty()) {
            server.on("GET", QStringLiteral("/api/tags")).respond(503, "{}");
            return;
        }
        const QDateTime newest(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
        QJsonArray models;
        for (qsizetype i = 0; i < names.size(); ++i)
            models.append(QJsonObject{{"name", names.at(i)},
                                      {"modified_at", newest.addSecs(-3600 * i).toString(Qt::ISODate)},
                                      {"size", 4'000'000'000LL}});
        server.on("GET", QStringLiteral("/api/tags")).respondJson({{"models", models}});
    }
};
