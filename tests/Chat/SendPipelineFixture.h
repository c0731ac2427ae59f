/*
 * Base for the send-pipeline test classes. A test calls setUpEngine for a fresh engine wired to
 * the fakes, scripts the daemon and Ollama through the helpers, sends a turn and checks it, and
 * then calls tearDownEngine. The engine parts sit in unique_ptrs so each test gets new instances,
 * while the fixture object and its capture recorder persist across test functions.
 */
#pragma once

#include "support/ChatPartnerFakes.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include "Chat/ChatViewModel.h"
#include "Core/DesignSystemRegistry.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Lanes/BundledLLMService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulLoader.h"

#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// One engine with a fake routing daemon, fake Ollama servers and a recording
// capture service; the fallback model servers behind the daemon stay closed.
class SendPipelineFixture : public QObject
{
    Q_OBJECT
protected:
    // Long enough for a test to act while the daemon or a model "thinks", short
    // enough to keep the whole class quick.
    static constexpr auto thinkingTime = 300ms;
    // Handed to the chat as its elapsed-time tick; with thinkingTime at 300ms, a model that thinks
    // spans about seven ticks.
    static constexpr auto elapsedTick = 40ms;
    // The two MLX fallback endpoints are pointed here so that nothing answers behind the daemon.
    static inline const QString closedPort = QStringLiteral("http://127.0.0.1:9");

    static QByteArray json(const QJsonObject &object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    static QByteArray ollamaTags(const QString &name)
    {
        const QJsonObject model{{"name", name}, {"modified_at", "2024-05-01T10:00:00Z"}, {"size", 4'000'000'000LL}};
        return json(QJsonObject{{"models", QJsonArray{model}}});
    }

    static QByteArray ollamaReply(const QString &text)
    {
        return json(QJsonObject{{"model", "m"}, {"response", text}, {"done", true}});
    }

    // localModel("m1") gives an LLM whose first field is "mac:m1", on the local lane and the mac
    // host, with provider key ollama_local unless another key is passed.
    static LLM localModel(const QString &name, const QString &providerKey = QStringLiteral("ollama_local"))
    {
        return LLM(QStringLiteral("mac:") + name, name, LLMLane::local, LLMHost::mac, providerKey);
    }

    static QStringList authors(const ChatViewModel &chat)
    {
        QStringList names;
        for (const ChatViewModel::Message &message : chat.messages())
            names << message.author();
        return names;
    }

    // Every "dazeror.routeDidResolve" posted while it lives.
    struct RouteNotices : QObject
    {
        // Holds the info map of each notice in the order the notification center delivered them.
        QList<QVariantMap> posted;
        RouteNotices()
        {
            NotificationCenter::shared().addObserver(NotificationNames::dazerorRouteDidResolve, this,
                                                     [this](const QVariantMap &info) { posted << info; });
        }
    };

    std::unique_ptr<FakeHttpServer> m_daemon;
    std::unique_ptr<FakeHttpServer> m_lmStudio;
    std::unique_ptr<FakeHttpServer> m_ollamaMac;
    std::unique_ptr<OllamaCatalogService> m_ollama;
    std::unique_ptr<LMStudioCatalogService> m_lmCatalog;
    std::unique_ptr<SoulLoader> m_souls;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<BundledLLMService> m_bundled;
    // A plain member, so it outlives every engine; setUpEngine empties its turns and gaps so that
    // one test's captures never show up in the next.
    FakeCaptureService m_capture;

    void setUpEngine()
    {
        QVERIFY2(!ResourceBundle::root().isEmpty(), "set RODOZIZUVEZIR_RESOURCES");
        // Quarantine is reached through a static call, not through an engine instance, so it is
        // cleared both here and in tearDownEngine to keep the tests independent.
        ChatViewModel::clearQuarantine();
        m_daemon = std::make_unique<FakeHttpServer>();
        // Every endpoint is overridden before the catalogs, cluster and chat are built, so any of
        // them that reads its endpoint on construction sees a fake.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_daemon->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::mlxServerPrimary, closedPort);
        TempHome::overrideEndpoint(Endpoints::mlxServerSecondary, closedPort);
        m_lmStudio = std::make_unique<FakeHttpServer>();
        TempHome::overrideEndpoint(Endpoints::lmStudio, m_lmStudio->baseUrl().toString());
        m_ollamaMac = std::make_unique<FakeHttpServer>();
        TempHome::overrideEndpoint(Endpoints::ollamaMac, m_ollamaMac->baseUrl().toString());
        m_ollama = std::make_unique<OllamaCatalogService>();
        m_lmCatalog = std::make_unique<LMStudioCatalogService>();
        m_souls = std::make_unique<SoulLoader>();
        m_cluster = std::make_unique<ClusterClient>();
        m_bundled = std::make_unique<BundledLLMService>();
        // The chat gets the cluster here, and the soul loader and capture service next, which is
        // why tearDownEngine resets the chat before any of them.
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->setSoulLoader(m_souls.get());
        m_chat->setElapsedTick(elapsedTick);
        m_chat->attachCaptureService(&m_capture);
        m_capture.turns.clear();
        m_capture.gaps.clear();
    }
    void tearDownEngine()
    {
        m_chat.reset();
        m_bundled.reset();
        m_cluster.reset();
        m_souls.reset();
        m_lmCatalog.reset();
        m_ollama.reset();
        m_ollamaMac.reset();
        m_lmStudio.reset();
        m_daemon.reset();
        ChatViewModel::clearQuarantine();
    }

    // Every POST /route to the fake daemon gets a 503 with an empty JSON object.
    void daemonDeclines() { m_daemon->on("POST", "/route").respond(503, "{}"); }
    // This machine's Ollama lists the one model; the LAN machines stay closed.
    void listOnThisMachine(const QString &name)
    {
        // Attaches the catalog, serves the one model, and waits for the refresh, so the listing is
        // in place before the test sends.
        m_chat->attachOllamaCatalog(m_ollama.get());
        m_ollamaMac->on("GET", "/api/tags").respond(200, ollamaTags(name));
        QCoro::waitFor(m_ollama->refresh());
    }
    void send(const QString &text) { QCoro::waitFor(m_chat->sendAndWait(text)); }

    // What every turn leaves behind, however it ended.
    void verifyIdle()
    {
        QVERIFY(!m_chat->isSending());
        QCOMPARE(m_chat->elapsedSeconds(), 0);
        QCOMPARE(m_chat->multiModelStatus(), std::nullopt);
    }
};
