#include "support/FakeHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "VoiceOutput/VoiceFakes.h"

#include "App/LaneAdapters.h"
#include "App/PhoneWebAppServer.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Fleet/MobileAppServerService.h"
#include "Knowledge/WebSearchService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Skills/ToolDispatcher.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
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
        QObject::connect(&meeting, &MeetingService::lastErrorChanged, &meeting, [this] {
            if (meeting.lastError())
                meetingErrors << *meeting.lastError();
        });
    }
    ~Roads()
    {
        meeting.stop();
        voice.reset();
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
        }
    }

    // What the roads reported where the user or the log sees it.
    QStringList reported() const
    {
        QStringList lines = meetingErrors + laneErrors;
        for (const ChatMessage &message : chat->messages())
            lines << message.body();
        return lines;
    }

    int requestsOut() const
    {
        return int(search.requests().size() + elevenLabs.requests().size() + openAI.requests().size()
                   + ollama.requestsTo(QStringLiteral("/api/generate")).size());
    }
};

bool containsLine(const QStringList &lines, const QString &line)
{
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &text) { return text.contains(line); });
}

} // namespace

Q_DECLARE_METATYPE(Road)

// With "Local only" on, no road sends anything off this machine and each
// says so; with it off, the same calls reach their far ends.
class LocalOnlyTest : public QObject
{
    Q_OBJECT
private slots:
    void everyRoadOutKeepsToTheSwitch_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QString>("line");
        const QList<std::tuple<const char *, Road, QString>> roads{
            {"agent web search", Road::agentWebSearch, "Local only is on — web search skipped"},
            {"meeting research", Road::meetingResearch, "Local only is on — meeting research skipped"},
            {"ElevenLabs voice", Road::elevenLabsVoice, "Local only is on — cloud voice skipped"},
            {"OpenAI voice", Road::openAIVoice, "Local only is on — cloud voice skipped"},
            {"chosen cloud lane", Road::chosenCloudLane, "Local only is on — gpt-oss:120b-cloud skipped"},
            {"automatic lane choice", Road::automaticLaneChoice, "Local only is on — cloud lanes skipped"},
            {"workflow chain", Road::workflowChain, "Local only is on — gpt-oss:120b-cloud skipped"},
            {"orchestration free tier", Road::orchestrationFreeTier, "Local only is on — gpt-oss:120b-cloud skipped"},
        };
        for (const auto &[name, road, line] : roads) {
            QTest::addRow("%s, off", name) << road << false << line;
            QTest::addRow("%s, on", name) << road << true << line;
        }
    }
    void everyRoadOutKeepsToTheSwitch()
    {
        QFETCH(Road, road);
        QFETCH(bool, localOnly);
        QFETCH(QString, line);
        Roads roads(localOnly);
        StdoutCapture output;
        roads.take(road);
        if (localOnly) {
            // The roads that speak through the log have said so by now.
            QTRY_VERIFY_WITH_TIMEOUT(containsLine(roads.reported(), line) || road == Road::elevenLabsVoice
                                         || road == Road::openAIVoice || road == Road::workflowChain,
                                     30000);
            QTest::qWait(500);
            const QStringList lines = roads.reported() + output.text().split(u'\n');
            QVERIFY2(containsLine(lines, line), qPrintable(lines.join(u'\n')));
            QCOMPARE(roads.requestsOut(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(roads.requestsOut() > 0, 30000);
            const QStringList lines = roads.reported() + output.text().split(u'\n');
            QVERIFY2(!containsLine(lines, QStringLiteral("Local only is on")), qPrintable(lines.join(u'\n')));
        }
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
