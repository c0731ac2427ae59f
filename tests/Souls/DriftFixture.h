#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/SoulsQmlTypes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <QCoro/QCoroTask>

// Fake Ollama servers and replies for the persona-drift tests.
namespace DriftFixture {

inline QByteArray tagsBody(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"size", 2019393189}, {"modified_at", "2025-06-01T10:20:30Z"}});
    return QJsonDocument(QJsonObject{{"models", models}}).toJson(QJsonDocument::Compact);
}

// Ollama's documented final generate body with our reply text in it.
inline QByteArray generateBody(const QJsonValue &response)
{
    static const QJsonObject documented = [] {
        QFile file(QStringLiteral(DZ_FIXTURES_DIR "/wire/ollama-generate-final.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing wire fixture");
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    QJsonObject body = documented;
    body.insert("response", response);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// One single-line training pair; `tag` keeps the lines apart.
inline QString pairLine(const QString &tag)
{
    const QJsonArray messages = {
        QJsonObject{{"role", "system"}, {"content", "You are Designer, the studio's visual lead."}},
        QJsonObject{{"role", "user"}, {"content", "Who are you? " + tag}},
        QJsonObject{{"role", "assistant"}, {"content", "I'm Designer \u2014 I shape layouts, not code."}},
    };
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"messages", messages}}).toJson(QJsonDocument::Compact));
}

inline QStringList pairLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(pairLine(QString::number(i)));
    return lines;
}

// The Ollama servers the studio can see: this machine on 127.0.0.1, the main
// LAN machine on 127.0.0.2 and a further LAN machine on 127.0.0.3, with the
// real catalog and cluster client linked to one drift service.
struct OllamaFleet
{
    FakeHttpServer mac{QStringLiteral("127.0.0.1")};
    FakeHttpServer lan{QStringLiteral("127.0.0.2")};
    FakeHttpServer dera2{QStringLiteral("127.0.0.3")};
    OllamaCatalogService catalog;
    ClusterClient cluster;
    DriftBridgeService drift;

    OllamaFleet()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, lan.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, dera2.baseUrl().toString());
        drift.setCluster(&cluster);
        drift.setOllamaCatalog(&catalog);
    }

    // Each server's model list, once per fleet. This machine's server also
    // offers the cloud names while it answers; a failing one counts as down.
    void discover(const QStringList &onMac, const QStringList &onLan, const QStringList &onDera2 = {},
                  bool macAnswers = true)
    {
        if (macAnswers)
            mac.on("GET", "/api/tags").respond(200, tagsBody(onMac));
        else
            mac.on("GET", "/api/tags").respond(500, "{}");
        lan.on("GET", "/api/tags").respond(200, tagsBody(onLan));
        dera2.on("GET", "/api/tags").respond(200, tagsBody(onDera2));
        QCoro::waitFor(catalog.refresh());
    }

    FakeHttpServer::Route &generate(FakeHttpServer &server) { return server.on("POST", "/api/generate"); }

    void run(const QString &agentID = QStringLiteral("designer"), const QString &note = {})
    {
        QCoro::waitFor(drift.captureCounterExamples(agentID, note, 5));
    }

    int generateRequests() const
    {
        return int(mac.requestsTo("/api/generate").size() + lan.requestsTo("/api/generate").size()
                   + dera2.requestsTo("/api/generate").size());
    }

    bool strict() const { return mac.unexpected().isEmpty() && lan.unexpected().isEmpty() && dera2.unexpected().isEmpty(); }
};

// The drift service as the application hands it to QML: the singleton
// DriftBridgeService, registered once per program and never deleted, since
// it must outlive every engine.
inline DriftBridgeService &appDriftBridge()
{
    static DriftBridgeService *instance = [] {
        auto *made = new DriftBridgeService;
        registerDriftBridgeSingleton(*made);
        return made;
    }();
    return *instance;
}

} // namespace DriftFixture
