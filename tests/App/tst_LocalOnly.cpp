#include "support/FakeHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"

#include "VoiceOutput/VoiceFakes.h"

#include "App/BuildBarModel.h"
#include "App/LaneAdapters.h"
#include "App/PhoneWebAppServer.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "Fleet/MobileAppServerService.h"
#include "Knowledge/WebSearchService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Setup/SetupViewModel.h"
#include "Skills/ToolDispatcher.h"
#include "Souls/DriftBridgeService.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;

namespace {

const QString privateText = QStringLiteral("Maya private pricing plan for client Acme");
// A model this machine's Ollama only relays to its provider's cloud.
const QString cloudModel = QStringLiteral("gpt-oss:120b-cloud");
const QString elevenLabsPath = QStringLiteral("/v1/text-to-speech/JBFqnCBsd6RMkjVDRZzb");

// A design as models and pasted pages write them: every kind of outside load,
// each from its own host, with the brief's words in the addresses.
const QStringList outsideHosts{"css.example.invalid", "font.example.invalid", "script.example.invalid",
                               "img.example.invalid", "frame.example.invalid"};
const QString outsideDesign = QString::fromUtf8(R"(<!doctype html>
<html><head>
<link rel="stylesheet" href="https://css.example.invalid/css?family=Maya+private+pricing+Acme">
<link rel="preconnect" href="https://preconnect.example.invalid">
<link rel="dns-prefetch" href="https://dns.example.invalid">
<link rel="prefetch" href="https://prefetch.example.invalid/next?q=Maya+private+pricing">
<style>@font-face { font-family: Brand; src: url(https://font.example.invalid/brand.woff2?q=Acme); }
h1 { font-family: Brand, sans-serif; color: #eee; }</style>
<script src="https://script.example.invalid/app.js?q=Maya+private+pricing"></script>
</head><body>
<h1>Maya's pricing plan</h1>
<img src="https://img.example.invalid/photo?q=Maya+private+pricing+plan+for+client+Acme" width="160" height="90">
<iframe src="https://frame.example.invalid/embed?q=Acme" width="200" height="90"></iframe>
</body></html>)");

// Stands for the whole outside world: the web engine sends every request for
// a host that is not loopback through this proxy (see initTestCase), so
// whatever a page fetches from outside arrives here first, as a CONNECT for
// an https address. Made once, before the web engine starts.
FakeHttpServer *outsideWorld = nullptr;

QStringList hostsAsked(const QList<FakeHttpServer::Request> &requests)
{
    QStringList hosts;
    for (const FakeHttpServer::Request &request : requests)
        hosts << request.target.section(QLatin1Char(':'), 0, 0);
    return hosts;
}

// The roads out of the studio that can carry what the user or an agent wrote.
enum class Road {
    agentWebSearch,
    meetingResearch,
    elevenLabsVoice,
    openAIVoice,
    chosenCloudLane,
    automaticLaneChoice,
    workflowChain,
    orchestrationFreeTier,
    designLoads,
    buildPreview,
    driftNote,
    freeCardTest,
};

// A studio of the services on those roads, with a loopback fake standing for
// the far end of each: the search page, the two cloud voices, and this
// machine's Ollama server, which lists one cloud-relayed model.
struct Roads
{
    FakeHttpServer search{FakeHttpServer::Transport::Tls};
    FakeHttpServer elevenLabs;
    FakeHttpServer openAI;
    FakeHttpServer ollama;
    ProfileStore profiles;
    ClusterClient cluster;
    OllamaCatalogService catalog;
    WebSearchService webSearch;
    std::unique_ptr<ChatViewModel> chat;
    MeetingService meeting;
    VoiceRig voiceRig;
    std::unique_ptr<VoiceOutputService> voice;
    DesignToolbarState toolbar;
    std::unique_ptr<QmlScene> designScene;
    std::unique_ptr<BuildBarModel> buildBar;
    // A browser the studio does not run: a plain web view, no request guard.
    std::unique_ptr<QmlScene> browser;
    DriftBridgeService drift;
    std::unique_ptr<SetupViewModel> setupPage;
    qsizetype outsideBefore = outsideWorld ? outsideWorld->requests().size() : 0;
    QStringList meetingErrors;
    QStringList laneErrors;

    explicit Roads(bool localOnly)
    {
        FakeHttpServer::trustTlsCertificate();
        TempHome::overrideEndpoint(Endpoints::webSearch, search.baseUrl().toString() + "/html/");
        TempHome::overrideEndpoint(Endpoints::elevenLabsApi, elevenLabs.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::openAIApi, openAI.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        search.on("GET", "/html/").respond(200, "<html><body>No results.</body></html>", "text/html");
        elevenLabs.on("POST", elevenLabsPath).respond(200, "mp3", "audio/mpeg");
        openAI.on("POST", "/v1/audio/speech").respond(200, "mp3", "audio/mpeg");
        ollama.on("GET", "/api/tags")
            .respondJson({{"models", QJsonArray{QJsonObject{{"name", cloudModel},
                                                            {"modified_at", "2025-01-01T00:00:00Z"}}}}});
        ollama.on("POST", "/api/generate").respondJson({{"response", "an answer"}, {"done", true}});

        profiles.reset();
        profiles.createProfile(QStringLiteral("maya@example.org"), QString());
        profiles.setLocalOnly(localOnly);

        QCoro::waitFor(catalog.refresh());
        cluster.attachOllamaCatalog(&catalog);
        cluster.rebuildLLMs();
        chat = std::make_unique<ChatViewModel>(cluster);
        chat->attachOllamaCatalog(&catalog);
        chat->attachWebSearch(&webSearch);
        meeting.attach(chat.get(), &cluster, &catalog, nullptr, &webSearch);
        drift.attach(&cluster, &catalog);
        QObject::connect(&meeting, &MeetingService::lastErrorChanged, &meeting, [this] {
            if (meeting.lastError())
                meetingErrors << *meeting.lastError();
        });
    }
    ~Roads()
    {
        meeting.stop();
        voice.reset();
        designScene.reset();
        browser.reset();
        KeychainHelper::deleteItem(VoiceOutputService::elevenLabsAccount);
        KeychainHelper::deleteItem(VoiceOutputService::openAIAccount);
        profiles.reset();
    }

    std::optional<LLM> cloudLane() const
    {
        for (const LLM &model : cluster.llms()) {
            if (model.name == cloudModel)
                return model;
        }
        return std::nullopt;
    }

    void speakWithKey(const QString &account)
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("a-key"), account));
        voice = voiceRig.make();
        voice->speak(privateText, std::nullopt, std::nullopt, false);
    }

    void take(Road road)
    {
        switch (road) {
        case Road::agentWebSearch:
            chat->appendAndPersist(chat->makeMessage(
                QStringLiteral("Designer"), Qt::blue,
                R"(Checking. {"tool":"web_search","args":{"query":")" + privateText + R"("}})"));
            break;
        case Road::meetingResearch:
            meeting.start(privateText, {QStringLiteral("designer")}, 1, true);
            break;
        case Road::elevenLabsVoice:
            speakWithKey(VoiceOutputService::elevenLabsAccount);
            break;
        case Road::openAIVoice:
            speakWithKey(VoiceOutputService::openAIAccount);
            break;
        case Road::chosenCloudLane:
            QVERIFY(cloudLane());
            chat->setSelectedLLMIDs({cloudLane()->id});
            chat->send(privateText);
            break;
        case Road::automaticLaneChoice:
            chat->send(privateText);
            break;
        case Road::workflowChain: {
            auto chain = chat->runWorkflowChain(privateText, {{QStringLiteral("designer"), QStringLiteral("Price it")}});
            Q_UNUSED(chain) // runs on by itself
            break;
        }
        case Road::orchestrationFreeTier: {
            LaneAdapters::Services services;
            services.cluster = &cluster;
            services.ollamaCatalog = &catalog;
            auto tier = [this, services]() -> QCoro::Task<> {
                const Dazeror::Adapter adapter = LaneAdapters::freeAdapter(services);
                auto call = adapter(privateText, std::nullopt, CancelToken());
                const Dazeror::Expected<QString> reply = co_await call;
                if (!reply)
                    laneErrors << reply.error().description;
            };
            auto running = tier();
            Q_UNUSED(running) // runs on by itself
            break;
        }
        case Road::designLoads:
            showDesign();
            break;
        case Road::buildPreview:
            waitForQuietOutside();
            chat->appendMessage(chat->makeMessage(QStringLiteral("designer"), Qt::blue,
                                                  QStringLiteral("```html\n") + outsideDesign + QStringLiteral("\n```")));
            buildBar = std::make_unique<BuildBarModel>();
            buildBar->setChat(chat.get());
            buildBar->setStore(&ProjectStore::shared());
            buildBar->setFileOpener([this](const QUrl &page) {
                // As a browser does, a page from a file loads from the web.
                browser = std::make_unique<QmlScene>("import QtWebEngine\nWebEngineView { width: 800; height: 500;"
                                                     " settings.localContentCanAccessRemoteUrls: true }",
                                                     QSize(800, 500));
                browser->root()->setProperty("url", page);
                return true;
            });
            buildBar->build();
            break;
        case Road::driftNote:
            drift.startCapture(QStringLiteral("designer"), privateText, 5);
            break;
        case Road::freeCardTest:
            setupPage = std::make_unique<SetupViewModel>();
            setupPage->setOllamaCatalog(&catalog);
            setupPage->testConnection();
            break;
        }
    }

    // The design in the canvas of the chat's card and in a variant's tile,
    // the two kinds of web view that show designs.
    // An earlier view's fetch may still be on its way: the count starts once
    // the outside world has been quiet for a moment.
    void waitForQuietOutside()
    {
        if (!outsideWorld)
            return;
        qsizetype seen = -1;
        for (int i = 0; i < 20 && seen != outsideWorld->requests().size(); ++i) {
            seen = outsideWorld->requests().size();
            QTest::qWait(1000);
        }
        outsideBefore = outsideWorld->requests().size();
    }

    // The browser has shown the build, whatever it fetched or was kept from.
    bool browserShowedTheBuild() const
    {
        return browser && browser->root() && browser->root()->property("loadProgress").toInt() == 100
               && !browser->root()->property("loading").toBool();
    }

    void showDesign()
    {
        waitForQuietOutside();
        QmlEnvironment::expose(*chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
        designScene = std::make_unique<QmlScene>("Row { width: 960; height: 420; spacing: 10\n"
                                                 "  DesignPlane { objectName: 'plane'; width: 700; height: 420 }\n"
                                                 "  ThumbnailWebView { objectName: 'tile'; width: 240; height: 150 } }",
                                                 QSize(960, 420), QColor(20, 20, 24));
        QVERIFY2(designScene->ready(), qPrintable(designScene->errors()));
        chat->appendMessage(chat->makeMessage(QStringLiteral("designer"), Qt::blue,
                                              QStringLiteral("```html\n") + outsideDesign + QStringLiteral("\n```")));
        designScene->find<QQuickItem>(QStringLiteral("tile"))->setProperty("html", outsideDesign);
    }

    // The canvas's one line about what it did not load, while it shows.
    QString designCardLine() const
    {
        QQuickItem *text = designScene ? designScene->find<QQuickItem>(QStringLiteral("localOnlyLoadsText")) : nullptr;
        QQuickItem *badge = designScene ? designScene->find<QQuickItem>(QStringLiteral("localOnlyLoadsBadge")) : nullptr;
        return text && badge && badge->isVisible() ? text->property("text").toString() : QString();
    }

    QList<FakeHttpServer::Request> outsideRequests() const
    {
        return outsideWorld ? outsideWorld->requests().mid(outsideBefore) : QList<FakeHttpServer::Request>();
    }

    // What the roads reported where the user or the log sees it.
    QStringList reported() const
    {
        QStringList lines = meetingErrors + laneErrors;
        for (const ChatMessage &message : chat->messages())
            lines << message.body();
        lines << designCardLine() << drift.phase().message;
        if (setupPage)
            lines << setupPage->cloudStatusLabel();
        return lines;
    }

    int requestsOut() const
    {
        return int(search.requests().size() + elevenLabs.requests().size() + openAI.requests().size()
                   + ollama.requestsTo(QStringLiteral("/api/generate")).size() + outsideRequests().size());
    }
};

bool containsLine(const QStringList &lines, const QString &line)
{
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &text) { return text.contains(line); });
}

// Off, every outside load of the design reaches the outside world; on,
// none does, the boxes stay empty and the canvas says so once.
void checkTheDesignsOutsideLoads(Roads &roads, bool localOnly)
{
    if (!localOnly) {
        for (const QString &host : outsideHosts)
            QTRY_VERIFY2_WITH_TIMEOUT(hostsAsked(roads.outsideRequests()).contains(host),
                                      qPrintable(hostsAsked(roads.outsideRequests()).join(u' ')), 30000);
        QCOMPARE(roads.designCardLine(), QString());
        return;
    }
    const QRegularExpression said(QStringLiteral("^Local only is on — (\\d+) outside images and fonts not loaded$"));
    QTRY_VERIFY_WITH_TIMEOUT(said.match(roads.designCardLine()).hasMatch()
                                 && said.match(roads.designCardLine()).captured(1).toInt() >= outsideHosts.size(),
                             30000);
    QVERIFY(roads.designScene->window().grabWindow().save(screenshotPath("LocalOnly-design-loads.png")));
    QTest::qWait(1000);
    QVERIFY2(roads.outsideRequests().isEmpty(), qPrintable(hostsAsked(roads.outsideRequests()).join(u' ')));
}

} // namespace

Q_DECLARE_METATYPE(Road)

// With "Local only" on, no road sends anything off this machine and each
// says so; with it off, the same calls reach their far ends. A road that
// must never reach a cloud, on or off, says what it does instead.
class LocalOnlyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Before the web engine starts, which reads its flags once.
        outsideWorld = new FakeHttpServer;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --proxy-server=http://127.0.0.1:"
                                                  + QByteArray::number(outsideWorld->port()));
    }
    void cleanupTestCase()
    {
        delete outsideWorld;
        outsideWorld = nullptr;
    }

    void everyRoadOutKeepsToTheSwitch_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("leavesWhenOff");
        const QList<std::tuple<const char *, Road, QString>> roads{
            {"agent web search", Road::agentWebSearch, "Local only is on — web search skipped"},
            {"meeting research", Road::meetingResearch, "Local only is on — meeting research skipped"},
            {"ElevenLabs voice", Road::elevenLabsVoice, "Local only is on — cloud voice skipped"},
            {"OpenAI voice", Road::openAIVoice, "Local only is on — cloud voice skipped"},
            {"chosen cloud lane", Road::chosenCloudLane, "Local only is on — gpt-oss:120b-cloud skipped"},
            {"automatic lane choice", Road::automaticLaneChoice, "Local only is on — cloud lanes skipped"},
            {"workflow chain", Road::workflowChain, "Local only is on — gpt-oss:120b-cloud skipped"},
            {"orchestration free tier", Road::orchestrationFreeTier, "Local only is on — gpt-oss:120b-cloud skipped"},
            {"design loads", Road::designLoads, "outside images and fonts not loaded"},
            // The build shows in the user's own browser, which says nothing.
            {"build preview", Road::buildPreview, ""},
            {"free card test", Road::freeCardTest, "Local only is on — cloud test skipped"},
        };
        for (const auto &[name, road, line] : roads) {
            QTest::addRow("%s, off", name) << road << false << line << true;
            QTest::addRow("%s, on", name) << road << true << line << true;
        }
        // This machine's Ollama lists only a cloud relay: the drift note has
        // no model to go to, whatever the switch says.
        const QString noChatModel = QStringLiteral("No local chat model — install one from Browse free models");
        QTest::addRow("drift note, off") << Road::driftNote << false << noChatModel << false;
        QTest::addRow("drift note, on") << Road::driftNote << true << noChatModel << false;
    }
    void everyRoadOutKeepsToTheSwitch()
    {
        QFETCH(Road, road);
        QFETCH(bool, localOnly);
        QFETCH(QString, line);
        QFETCH(bool, leavesWhenOff);
        Roads roads(localOnly);
        StdoutCapture output;
        roads.take(road);
        if (localOnly || !leavesWhenOff) {
            // The roads that speak through the log have said so by now.
            QTRY_VERIFY_WITH_TIMEOUT(containsLine(roads.reported(), line) || road == Road::elevenLabsVoice
                                         || road == Road::openAIVoice || road == Road::workflowChain
                                         || (road == Road::buildPreview && roads.browserShowedTheBuild()),
                                     30000);
            QTest::qWait(road == Road::buildPreview ? 1500 : 500);
            const QStringList lines = roads.reported() + output.text().split(u'\n');
            QVERIFY2(containsLine(lines, line), qPrintable(lines.join(u'\n')));
            QVERIFY2(roads.outsideRequests().isEmpty(), qPrintable(hostsAsked(roads.outsideRequests()).join(u' ')));
            QCOMPARE(roads.requestsOut(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(roads.requestsOut() > 0, 30000);
            const QStringList lines = roads.reported() + output.text().split(u'\n');
            QVERIFY2(!containsLine(lines, QStringLiteral("Local only is on")), qPrintable(lines.join(u'\n')));
        }
        if (road == Road::designLoads)
            checkTheDesignsOutsideLoads(roads, localOnly);
    }


    // The tools offered to agents leave out the one that cannot run.
    void theToolsOfferedKeepToTheSwitch()
    {
        for (const bool localOnly : {false, true}) {
            Roads roads(localOnly);
            const QString prompt = roads.chat->framedPromptForLLM(privateText, QString());
            QCOMPARE(prompt.contains(QStringLiteral("- `web_search(query)`")), !localOnly);
            QVERIFY(prompt.contains(QStringLiteral("- `token_lookup(name)`")));
        }
        const QString designer = ToolDispatcher::toolsSection(QStringLiteral("designer"), true);
        QCOMPARE(designer.count(QStringLiteral("\n- `")), 20);
        QVERIFY(!designer.contains(QStringLiteral("web_search")));
    }

    // A frontier lane has no road here at all; picked while Local only is
    // on, it says so rather than asking for its key.
    void aFrontierPickSaysLocalOnly()
    {
        Roads roads(true);
        roads.chat->setSelectedLLMIDs({QStringLiteral("claude-opus")});
        roads.chat->send(privateText);
        QTRY_VERIFY_WITH_TIMEOUT(!roads.chat->isSending(), 30000);
        QCOMPARE(roads.chat->messages().constLast().body(),
                 QStringLiteral("Local only is on — claude-opus-4-7 skipped"));
        QCOMPARE(roads.requestsOut(), 0);
    }

    // A message typed on the phone goes to the routing daemon with the
    // studio's switch, even when the phone says otherwise; with it on, a
    // daemon that could not answer at home gives the phone the studio's line.
    void thePhoneKeepsToTheSwitch_data()
    {
        QTest::addColumn<bool>("localOnly");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void thePhoneKeepsToTheSwitch()
    {
        QFETCH(bool, localOnly);
        ProfileStore profiles;
        profiles.reset();
        profiles.createProfile(QStringLiteral("maya@example.org"), QString());
        profiles.setLocalOnly(localOnly);
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(503, R"({"error":"that needs a cloud tier"})");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        const quint16 port = [] {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            return probe.serverPort();
        }();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(port));
        const std::unique_ptr<MobileAppServerService> phoneServer(PhoneWebAppServer::make(nullptr));
        phoneServer->start();
        QVERIFY(phoneServer->isRunning());

        const QString link = phoneServer->pairingLink().replace(QRegularExpression("//[^:/]+:"), "//127.0.0.1:");
        QNetworkAccessManager phone;
        phone.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(link + QStringLiteral("route")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject message{{"text", privateText}, {"agent", "designer"}, {"current", "designer"},
                                  {"local_only", false}};
        std::unique_ptr<QNetworkReply> reply(phone.post(request, QJsonDocument(message).toJson()));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        const QString answer = QJsonDocument::fromJson(reply->readAll()).object().value("reply").toString();

        QCOMPARE(daemon.requests().size(), 1);
        QCOMPARE(daemon.requests().first().json().value("local_only"), QJsonValue(localOnly));
        QCOMPARE(answer.startsWith(QStringLiteral("Local only is on — cloud lanes skipped")), localOnly);
        profiles.reset();
    }
};

DZ_TEST(LocalOnlyTest)
#include "tst_LocalOnly.moc"
