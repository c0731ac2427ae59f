/*
 * Runs the real WebSearchService inside two chat flows, with the search endpoint pointed at a TLS
 * fake that answers every request with results-twelve.html. One slot gives ChatViewModel a message
 * carrying a web_search tool call and waits for the posted answer. The other runs a short
 * MeetingService session against a fake Ollama and checks that the first generate prompt holds the
 * block contextBlock renders from the same fixture. Each slot also checks the exact query the fake
 * received.
 */
#include "Chat/MeetingRig.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Core/DazerorConversationStore.h"
#include "Knowledge/WebSearchService.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The raw bytes both serve as the fake's response body and are parsed locally to build the
// expected block.
QByteArray resultsPage()
{
    QFile file(QStringLiteral(DZ_TEST_SOURCE_DIR "/results-twelve.html"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    return file.readAll();
}

} // namespace

// The real search service behind the chat engine's tool calls and the
// meeting's research, against a loopback HTTPS fake of the search page.
class WebSearchInStudioTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeHttpServer> m_search;

private slots:
    void init()
    {
        m_search = std::make_unique<FakeHttpServer>(FakeHttpServer::Transport::Tls);
        FakeHttpServer::trustTlsCertificate();
        TempHome::overrideEndpoint(Endpoints::webSearch, m_search->baseUrl().toString() + "/html/");
        // One route answers every search request of the slot with the fixture.
        m_search->on("GET", "/html/").respond(200, resultsPage(), "text/html; charset=utf-8");
    }
    void cleanup() { m_search.reset(); }

    void aToolCallPostsTheResults()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DazerorConversationStore store;
        WebSearchService web;
        chat.attachConversationStore(&store);
        chat.attachWebSearch(&web);
        chat.setTargetAgent(QStringLiteral("designer"));
        // The tool call is the JSON body of the designer's message; with web search attached, the
        // chat engine runs it.
        chat.appendAndPersist(chat.makeMessage(QStringLiteral("Designer"), Qt::blue,
                                               "{\"tool\": \"web_search\", \"args\": {\"query\": \"solar panels\"}}"));
        // Returns the first message body that starts with the answer header for four sources, or
        // an empty string.
        const auto posted = [&] {
            for (const ChatMessage &message : chat.messages()) {
                if (message.body().startsWith(QStringLiteral("🔎 web_search 'solar panels' — 4 live sources")))
                    return message.body();
            }
            return QString();
        };
        // The search runs asynchronously, so the check retries for up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!posted().isEmpty(), 15000);
        // The tool answer uses its own layout: title and address on one line, then the snippet
        // indented on the next.
        QVERIFY(posted().contains("\n1. Result 1 — https://site1.example/page\n   Snippet number 1\n"));
        QCOMPARE(m_search->requests().value(0).target, QStringLiteral("/html/?q=solar%20panels"));
    }

    void aMeetingOpensWithTheResearchBlock()
    {
        OllamaPair ollama;
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DazerorConversationStore store;
        OllamaCatalogService catalog;
        WebSearchService web;
        MeetingService meeting;
        chat.attachConversationStore(&store);
        MeetingService::Timings timings;
        // Short pauses and deadlines let the session finish well inside the 20-second wait.
        timings.kickoffPause = 5ms;
        timings.meetingTurnPause = 5ms;
        timings.dialogueTurnPause = 5ms;
        timings.countdownTick = 20ms;
        timings.turnDeadline = 5000ms;
        timings.synthesisDeadline = 5000ms;
        meeting.setTimings(timings);
        meeting.attach(&chat, &cluster, &catalog, nullptr, &web);
        // The fake Ollama lists one model on "mac" and gives the same reply to every generate
        // request.
        ollama.list(catalog, {{"mac", {"qwen2.5:7b"}}});
        ollama.mac->on("POST", "/api/generate").respond(200, generateReply("A fair point."));

        meeting.start(QStringLiteral("Solar panels"), {"designer", "companion"}, 1, true);
        QVERIFY(QTest::qWaitFor([&] { return !meeting.isActive(); }, 20000));

        // The expected block is rebuilt from the fixture with the same limit of 4 and budget of
        // 1500; the first generate prompt must contain it whole.
        const QString block = WebSearchService::contextBlock(
            WebSearchService::parseDuckDuckGoHTML(QString::fromUtf8(resultsPage()), 4), 1500);
        QVERIFY(block.startsWith("Web research results (DuckDuckGo, just now):\n\n1. Result 1 — Snippet number 1"));
        const QList<FakeHttpServer::Request> generated = ollama.mac->requestsTo("/api/generate");
        QVERIFY(!generated.isEmpty());
        QVERIFY(generated.first().json().value("prompt").toString().contains(block));
        // The topic is sent as the query with its capital letter kept.
        QCOMPARE(m_search->requests().value(0).target, QStringLiteral("/html/?q=Solar%20panels"));
    }
};
DZ_TEST(WebSearchInStudioTest)

#include "tst_WebSearchInStudio.moc"
