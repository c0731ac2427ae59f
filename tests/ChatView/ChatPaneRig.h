#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "Core/QmlScene.h"

#include "Core/DazerorConversationStore.h"
#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatViewQmlTypes.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"
#include "Platform/Json.h"
#include "Souls/SoulLoader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The pane state of the scene's "pane" item.
inline ChatPaneState *paneStateOf(const QmlScene &scene)
{
    return scene.find<QQuickItem>("pane")->property("paneState").value<ChatPaneState *>();
}

// The real engine, its conversation log under the temporary home, the design
// toolbar state and a loopback routing daemon that answers every turn,
// exposed to QML the way the application exposes them.
struct ChatPaneRig
{
    FakeHttpServer daemon;
    ClusterClient cluster;
    SoulLoader souls;
    DazerorConversationStore conversations;
    MeetingService *meeting = nullptr;
    DesignToolbarState toolbar;
    std::unique_ptr<ChatViewModel> chat;

    explicit ChatPaneRig(const QByteArray &reply = R"({"text": "ok"})",
                         std::chrono::milliseconds thinking = std::chrono::milliseconds(0))
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        daemon.on("POST", "/route").respond(200, reply).after(thinking);
        chat = std::make_unique<ChatViewModel>(cluster);
        chat->setSoulLoader(&souls);
        chat->attachConversationStore(&conversations);
        registerChatViewQmlTypes();
        QmlEnvironment::expose(*chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
    }

    // The bodies the log holds for one author, oldest first.
    QStringList loggedBodies(const QString &author) const
    {
        QFile file(conversations.sessionURL().toLocalFile());
        QStringList bodies;
        if (!file.open(QIODevice::ReadOnly))
            return bodies;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.value(QStringLiteral("author")).toString() == author)
                bodies << record.value(QStringLiteral("body")).toString();
        }
        return bodies;
    }

    // Waits until the turn started by a submit has ended. A turn with no lane
    // ends in about a second here; under the sanitizers on a loaded machine
    // it has taken more than ten. On failure it says how far the turn got.
    bool waitForTurn(int timeoutMs = 40000)
    {
        const bool ended = QTest::qWaitFor(
            [&] { return !chat->isSending() && !loggedBodies(QStringLiteral("You")).isEmpty(); }, timeoutMs);
        if (!ended)
            qWarning("the turn did not end: sending %d, user messages logged %d", int(chat->isSending()),
                     int(loggedBodies(QStringLiteral("You")).size()));
        return ended;
    }
};
