#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"
#include "Souls/SoulLoader.h"

#include <memory>

// The real chat engine and toolbar state behind the empty canvas's views,
// exposed the way the application exposes them, with the routing daemon as
// a loopback fake that answers every chat turn and every meditation.
struct EmptyCanvasRig
{
    FakeHttpServer daemon;
    ClusterClient cluster;
    SoulLoader souls;
    DesignToolbarState toolbar;
    std::unique_ptr<ChatViewModel> chat;

    EmptyCanvasRig()
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        daemon.on("POST", "/route").respond(200, R"({"text": "noted"})");
        daemon.on("POST", "/meditate").respond(200, R"({"started": true})");
        chat = std::make_unique<ChatViewModel>(cluster);
        chat->setSoulLoader(&souls);
        QmlEnvironment::expose(*chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
    }

    QList<FakeHttpServer::Request> meditations() const { return daemon.requestsTo(QStringLiteral("/meditate")); }
    QList<FakeHttpServer::Request> routed() const { return daemon.requestsTo(QStringLiteral("/route")); }
};
