/*
 * Tests ChatViewModel's prompt building and its single-model dispatch, split across two test
 * classes. PromptFramingTest installs stub tool, briefing and description hooks once per run and
 * builds a fresh ClusterClient and ChatViewModel before each test. It then compares framed
 * prompts, history tails and retrieval blocks against golden files and fixed strings.
 * SingleModelDispatchTest starts loopback fake servers for the Ollama fleet and LM Studio and
 * attaches catalogs, a telemetry fake and a knowledge fake. It then waits on dispatchSingleModel
 * and checks which server was asked, what body it got and which flow calls were recorded.
 */
#include "OllamaFleetFakes.h"
#include "support/StdoutCapture.h"

#include "support/ChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Chat/ChatTestTypes.h"

#include "Chat/ChatPromptTexts.h"
#include "Chat/ChatViewModel.h"
#include "Core/ComponentCatalog.h"
#include "Platform/Graphemes.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using VoiceState = VoiceModeService::State;

// Registers ChatMode with the meta-type system so the data functions can carry it in a QTest
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(ChatMode)

namespace {

// The trailing slash lets callers append a bare golden file name.
const QString goldenFolder = QStringLiteral(DZ_TEST_SOURCE_DIR "/golden/");

QString readText(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as an empty string, so a missing golden shows up as a
    // plain QCOMPARE mismatch.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

BundledKnowledgeService::Hit hit(const QString &title, const QString &body)
{
    // Brace-initialises a Hit from one title and body; tests stack several of these into a fake's
    // hit list.
    return {{title, body}};
}

LLM dispatchModel(const QString &name, LLMHost host, const QString &providerKey = "ollama_local",
          LLMLane lane = LLMLane::local)
{
    // The id joins the host's raw value and the name with a colon, so one name on two hosts gives
    // two ids. Provider key and lane default to a local Ollama model; tests pass "lmstudio", or
    // "anthropic" with the frontier lane, to pick other roads.
    return LLM(host.rawValue() + ":" + name, name, lane, host, providerKey);
}

// Returns every hit it holds, whatever `k` asks.
class GenerousKnowledge : public FakeBundledKnowledgeService
{
public:
    // Ignores the count and kind filters, so the retrieval code's own cap is all that limits the
    // knowledge block. Each query is logged so tests can tell whether retrieval ran.
    QList<Hit> search(const QString &query, int, const KindSet &) const override
    {
        queries << query;
        return hits;
    }
};

} // namespace

// The framed prompt: its two layouts pinned by goldens, its recent
// conversation and retrieved knowledge.
class PromptFramingTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<SoulLoader> m_souls;
    // ChatViewModel is built with a reference to this client, so cleanup destroys m_chat before
    // m_cluster.
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    // The partner fakes live for the whole class and are reset field by field in init rather than
    // rebuilt.
    FakeVoiceModeService m_voice;
    FakeGlassesContextService m_glasses;
    FakeCameraContextService m_camera;
    GenerousKnowledge m_knowledge;

    void say(const QString &author, const QString &body, bool isError = false)
    {
        // Goes through appendMessage with a gray colour; the optional flag marks the message as an
        // error, which history leaves out.
        m_chat->appendMessage(m_chat->makeMessage(author, ChatColors::gray(), body, isError));
    }

private slots:
    void initTestCase()
    {
        // Without a resource root the bundled prompt texts can't load; the failure message names
        // the variable to set.
        QVERIFY2(!ResourceBundle::root().isEmpty(), "set RODOZIZUVEZIR_RESOURCES");
        // A load error in the bundled texts would make every golden and voiceText check
        // meaningless, so the run stops here and shows that error.
        QVERIFY2(ChatPromptTexts::bundled().error.isEmpty(), qPrintable(ChatPromptTexts::bundled().error));
        m_souls = std::make_unique<SoulLoader>();
        // Static hooks are replaced with stubs so the goldens don't depend on the real tool list;
        // each agent's tools section becomes "TOOLS for <agent>".
        ToolDispatcher::setToolsSectionFunction([](const QString &agent) { return "TOOLS for " + agent; });
        // Makes fourteen pricing tiers and returns the first `limit` of them;
        // componentBriefingIsForTheDesignerOnly sees twelve.
        ComponentCatalog::setBriefingFunction([](const QString &, int limit) {
            QList<ComponentCatalog::Item> items;
            for (int i = 0; i < 14; ++i)
                items << ComponentCatalog::Item{"pricing", QString("tier-%1").arg(i), {}, {}, {}};
            return items.mid(0, limit);
        });
        ComponentCatalog::setDescriptionFunction(
            [](const ComponentCatalog::Item &item) { return "- " + item.category + "/" + item.name; });
    }
    void cleanupTestCase()
    {
        // The hooks are static, so they are reset to empty functions after the class runs.
        ToolDispatcher::setToolsSectionFunction({});
        ComponentCatalog::setBriefingFunction({});
        ComponentCatalog::setDescriptionFunction({});
        m_souls.reset();
    }
    // Each test gets a new client and view model, an idle non-continuous voice, empty glasses and
    // camera prefixes, and a ready knowledge fake with no hits or logged queries.
    void init()
    {
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->setSoulLoader(m_souls.get());
        m_voice.currentState = VoiceState::idle;
        m_voice.continuous = false;
        m_glasses.prefix.clear();
        m_camera.prefix.clear();
        m_knowledge.ready = true;
        m_knowledge.hits.clear();
        m_knowledge.queries.clear();
    }
    void cleanup()
    {
        m_chat.reset();
        m_cluster.reset();
    }

    // The two voice rows share one golden: either listening or continuous voice alone switches to
    // the voice layout. The "zeta" row has no soul and pins the no-soul layout.
    void framedPromptGoldens_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<ChatMode>("mode");
        QTest::addColumn<VoiceState>("voice");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("designer designs") << "framed-designer-design.txt" << "designer" << ChatMode::design
                                          << VoiceState::idle << false << "design me a pricing page";
        QTest::newRow("companion plans") << "framed-companion-plan.txt" << "companion" << ChatMode::plan
                                         << VoiceState::idle << false << "let's plan my week";
        QTest::newRow("builder and css") << "framed-builder-css.txt" << "builder" << ChatMode::design
                                         << VoiceState::idle << false << "fix this CSS bug";
        QTest::newRow("designer, voice listening") << "framed-designer-voice.txt" << "designer" << ChatMode::design
                                                   << VoiceState::listening << false << "what about the header?";
        QTest::newRow("designer, continuous voice") << "framed-designer-voice.txt" << "designer" << ChatMode::design
                                                    << VoiceState::idle << true << "what about the header?";
        QTest::newRow("no soul") << "framed-zeta-no-soul.txt" << "zeta" << ChatMode::design << VoiceState::idle
                                 << false << "make it pop";
    }
    void framedPromptGoldens()
    {
        QFETCH(QString, golden);
        QFETCH(QString, agent);
        QFETCH(ChatMode, mode);
        QFETCH(VoiceState, voice);
        QFETCH(bool, continuous);
        QFETCH(QString, prompt);
        m_chat->setTargetAgent(agent);
        m_chat->setMode(mode);
        m_voice.currentState = voice;
        m_voice.continuous = continuous;
        m_chat->attachVoiceMode(&m_voice);
        m_glasses.prefix = "GLASSES: a sketch on the desk";
        m_camera.prefix = "CAMERA: a whiteboard";
        m_chat->attachGlassesContext(&m_glasses);
        m_chat->attachCameraContext(&m_camera);
        m_knowledge.hits = {hit("Pricing tables", "Three tiers, the middle one highlighted."),
                            hit("Contrast", "Body text needs 4.5:1."), hit("Whitespace", "Group by proximity.")};
        m_chat->attachKnowledgeService(&m_knowledge);
        say("You", "earlier question");
        // For the builder row, the earlier answer is written by the designer, so its golden shows
        // how another agent's reply appears in history.
        say(agent == "builder" ? "designer" : agent, "earlier answer");
        say("You", prompt);

        // The retrieval block comes from ragContextIfApplicable rather than a fixed string, so the
        // golden also pins the knowledge section.
        const QString framed = m_chat->framedPromptForLLM(prompt, m_chat->ragContextIfApplicable(prompt));
        // The soul is the soul loader's text; the golden pins where it goes.
        const QString soul = m_souls->fullSystemPrompt(agent, 5000).value_or("<no soul>");
        QString expected = readText(goldenFolder + golden);
        // Putting the soul in at run time keeps the goldens valid when the soul text changes.
        expected.replace("{{SOUL}}", soul);
        // On a mismatch, the actual prompt is written to the temp folder with the soul turned back
        // into the placeholder, ready to diff against the golden or copy over it.
        if (framed != expected) {
            QFile out(QDir::temp().filePath("actual-" + golden));
            if (out.open(QIODevice::WriteOnly))
                out.write(QString(framed).replace(soul, "{{SOUL}}").toUtf8());
        }
        QCOMPARE(framed, expected);
    }

    // With no soul, the prompt opens with a generic identity line and the tools section, has no
    // mode line, and ends with the user turn.
    void noSoulLayoutHasNoModeLine()
    {
        m_chat->setTargetAgent("zeta");
        const QString framed = m_chat->framedPromptForLLM("hi", {});
        QVERIFY(framed.startsWith("You are Zeta, a design assistant.\n\nTOOLS for zeta "));
        QVERIFY(!framed.contains("Chat is in "));
        QVERIFY(framed.endsWith("User: hi"));
    }

    // Prompt style and request options follow different rules. Idle plus continuous gets the voice
    // text but keeps the host options: num_ctx 24576 and no think key. Only the listening state
    // shrinks the options to 8192 and 768 and sends think false.
    void voiceStyleAndRequestOptionsFollowDifferentRules()
    {
        m_chat->attachVoiceMode(&m_voice);
        m_voice.continuous = true; // idle, continuous: spoken texts, host options
        QVERIFY(m_chat->framedPromptForLLM("hi", {}).contains(ChatPromptTexts::bundled().voiceText));
        // Only the JSON of the built request is read; nothing here waits for a reply from that
        // address.
        QJsonObject body = m_chat->ollamaRequest(QUrl("http://127.0.0.2:1"), "m", "p").toJson();
        QCOMPARE(body.value("options").toObject().value("num_ctx").toInt(), 24576);
        QVERIFY(!body.contains("think"));
        m_voice.currentState = VoiceState::listening;
        body = m_chat->ollamaRequest(QUrl("http://127.0.0.2:1"), "m", "p").toJson();
        QCOMPARE(body.value("options").toObject(), (QJsonObject{{"num_ctx", 8192}, {"num_predict", 768}}));
        QCOMPARE(body.value("think"), QJsonValue(false));
    }

    // All rows use the companion outside voice. Mixed case still matches and blocks the
    // deliverable, and so does a phrase with a blank in it. A keyword inside a longer word doesn't
    // block it, and neither does a lone surrogate or a prompt of only whitespace.
    void deliverableOnlyForDocumentsOutsideVoice_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("deliverable");
        QTest::newRow("a plan") << "plan the launch" << true;
        QTest::newRow("css, any case") << "fix this Css bug" << false;
        QTest::newRow("stack trace with blank") << "read this stack trace" << false;
        QTest::newRow("word inside a longer word") << "the apiary schedule" << true;
        QTest::newRow("lone surrogate") << QString("plan ") + QChar(0xD800) << true;
        QTest::newRow("only whitespace") << "   \n\t" << true;
    }
    void deliverableOnlyForDocumentsOutsideVoice()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, deliverable);
        m_chat->setTargetAgent("companion");
        const QString framed = m_chat->framedPromptForLLM(prompt, {});
        QCOMPARE(framed.contains("DELIVERABLE — SHIP A DOCUMENT"), deliverable);
        // Whatever the prompt holds, the frame ends with it unchanged after "User: ".
        QVERIFY(framed.endsWith("User: " + prompt));
    }

    void hugePromptIsFramedWhole()
    {
        // 100,000 characters go into the frame without truncation.
        const QString prompt = QString(100'000, 'w');
        QVERIFY(m_chat->framedPromptForLLM(prompt, {}).endsWith(prompt));
    }

    void componentBriefingIsForTheDesignerOnly()
    {
        // The briefing starts with two newlines so it can be appended straight after another
        // section; it lists twelve of the stub's fourteen tiers and is empty for any agent but the
        // designer.
        const QString briefing = m_chat->designerComponentBriefing("pricing");
        QVERIFY(briefing.startsWith("\n\n# Relevant Components (compose from these where applicable)\n- pricing/tier-0\n"));
        QCOMPARE(briefing.count("\n- pricing/"), 12);
        m_chat->setTargetAgent("builder");
        QCOMPARE(m_chat->designerComponentBriefing("pricing"), QString());
    }

    void recentConversation()
    {
        m_chat->setTargetAgent("designer");
        QCOMPARE(m_chat->conversationHistoryTail(1500), QString()); // nothing yet
        say("You", "running turn");
        // The running turn is the prompt itself and is not repeated in history, so with nothing
        // else there the tail stays empty.
        QCOMPARE(m_chat->conversationHistoryTail(1500), QString());

        init(); // a fresh conversation
        // Traced against the expected tail: this question is kept but trimmed. The system error,
        // "Design Plane" snippet, error message, whitespace-only turn and running turn are all
        // left out. The companion's answer and the Tool result both appear under the designer's
        // display name.
        say("You", "  first question \n");
        say("system", "transport error: x");
        say("companion", "an answer by another agent");
        say("Design Plane", "snippet");
        say("designer", "failed", true);
        say("Tool", "tool result");
        say("You", "   ");
        say("You", "running turn");
        const QString designer = m_chat->agentDisplayName("designer");
        QCOMPARE(m_chat->conversationHistoryTail(1500),
                 "User: first question\n\n" + designer + ": an answer by another agent\n\n" + designer + ": tool result");
    }

    void recentConversationCutsAndBudget()
    {
        m_chat->setTargetAgent("designer");
        say("You", "old and short");                 // would fit, but the walk has ended
        say("You", QString(700, 'b'));               // cut to 300 + "…": 307 + 1
        say("You", QString(301, 'c'));               // 307 + 1
        say("You", QString(290, 'd') + " " + QString(600, 'e')); // 307 + 1
        say("You", QString(299, 'f'));               // 305 + 1
        say("You", QString(300, 'g'));               // 306 + 1
        say("You", "running turn");
        const QString tail = m_chat->conversationHistoryTail(1500);
        const QStringList lines = tail.split("\n\n");
        // 307 + 1 + 307 + 1 + 307 + 1 + 305 + 1 + 306 + 1 = 1537 > 1500: the oldest long one is left out.
        QCOMPARE(lines.size(), 4);
        // 301 characters is one too many and gets cut to 300 plus an ellipsis; the 299- and
        // 300-character messages go in whole.
        QCOMPARE(lines.first(), "User: " + QString(300, 'c') + "…");
        QCOMPARE(lines.last(), "User: " + QString(300, 'g'));
        QVERIFY(!tail.contains("old and short"));
        // With 308 only the newest line fits: 306 characters plus one break is 307, and adding the
        // next 305 + 1 would reach 613.
        QCOMPARE(m_chat->conversationHistoryTail(308), "User: " + QString(300, 'g'));
    }

    void recentConversationOfTenThousandMessages()
    {
        for (int i = 0; i < 10'000; ++i) {
            // Messages go straight into the model, skipping appendMessage, so ten thousand can be
            // built quickly.
            m_chat->messagesModel()->append(
                m_chat->makeMessage(i % 2 ? "designer" : "You", ChatColors::gray(), QString("turn %1").arg(i)));
        }
        QElapsedTimer clock;
        clock.start();
        const QString tail = m_chat->conversationHistoryTail(1500);
        // Building the tail over this history has to finish in under a second.
        QVERIFY(clock.elapsed() < 1000);
        // The budget counts each line and one break; the lines are joined by two.
        const QStringList lines = tail.split("\n\n");
        // Removing one character per separator turns the two-character joins into the single break
        // the budget counts. For example, three lines of 10 characters give a tail of 34, and 34 −
        // 3 + 1 = 32 = 3 × 11 − 1.
        QVERIFY(tail.size() - lines.size() + 1 <= 1500);
        QVERIFY(tail.endsWith("turn 9998"));
    }

    void retrieval()
    {
        m_chat->setTargetAgent("designer");
        QCOMPARE(m_chat->ragContextIfApplicable("q"), QString()); // no partner
        m_chat->attachKnowledgeService(&m_knowledge);
        m_knowledge.ready = false;
        QCOMPARE(m_chat->ragContextIfApplicable("q"), QString());
        m_knowledge.ready = true;
        QCOMPARE(m_chat->ragContextIfApplicable("q"), QString()); // no hits, nothing printed

        // Seven hits, more than the block will show; the fake returns them all whatever count is
        // asked.
        for (int i = 1; i <= 7; ++i)
            m_knowledge.hits << hit(QString("T%1").arg(i), QString("body %1").arg(i));
        // An empty title and body still print as "- : ".
        m_knowledge.hits[1] = hit("", "");
        // 221 characters is one over the body limit, so it is cut to 220 plus an ellipsis.
        m_knowledge.hits[2] = hit("Long", QString(221, 'x'));
        const QString prompt = QString(70, 'p');
        StdoutCapture output;
        const QString block = m_chat->ragContextIfApplicable(prompt);
        // The log line reports all seven hits but shows only the first 60 of the prompt's 70
        // characters.
        QCOMPARE(output.text(), "[RAG] retrieved 7 hits for query: " + QString(60, 'p') + "\n");
        // Only the first five hits make it into the block, each on its own line after the heading.
        QCOMPARE(block, "Relevant design knowledge:\n- T1: body 1\n- : \n- Long: " + QString(220, 'x')
                            + "…\n- T4: body 4\n- T5: body 5\n");

        m_chat->setTargetAgent("companion");
        // The companion gets no retrieval even when hits are available.
        QCOMPARE(m_chat->ragContextIfApplicable(prompt), QString());
    }
};

DZ_TEST(PromptFramingTest)

// The three roads of one model call and their flow records, against loopback
// fakes of the Ollama servers and LM Studio.
class SingleModelDispatchTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OllamaFleet> m_fleet;
    std::unique_ptr<FakeHttpServer> m_lmStudio;
    std::unique_ptr<OllamaCatalogService> m_ollama;
    std::unique_ptr<LMStudioCatalogService> m_lmCatalog;
    std::unique_ptr<SoulLoader> m_souls;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    FakeFlowTelemetryService m_flows;
    FakeBundledKnowledgeService m_knowledge;

    ModelCallResult dispatch(const LLM &llm, const QString &prompt, std::optional<LLMHost> overrideHost = {})
    {
        // QCoro::waitFor runs the event loop until the coroutine ends, which lets the loopback
        // fakes answer meanwhile.
        return QCoro::waitFor(m_chat->dispatchSingleModel(llm, prompt, overrideHost));
    }
    int generateRequests()
    {
        // Counts generate calls on all four fake hosts; zero shows the call never took the Ollama
        // road.
        return m_fleet->mac->requestsTo("/api/generate").size() + m_fleet->windows->requestsTo("/api/generate").size()
               + m_fleet->dera2->requestsTo("/api/generate").size() + m_fleet->peer3->requestsTo("/api/generate").size();
    }

private slots:
    void init()
    {
        // The quarantine is static, so it is cleared in both init and cleanup to keep one test's
        // quarantined models out of the next.
        ChatViewModel::clearQuarantine();
        m_fleet = std::make_unique<OllamaFleet>();
        m_lmStudio = std::make_unique<FakeHttpServer>();
        // The LM Studio endpoint is pointed at the fake before the catalog services are
        // constructed.
        TempHome::overrideEndpoint(Endpoints::lmStudio, m_lmStudio->baseUrl().toString());
        m_ollama = std::make_unique<OllamaCatalogService>();
        m_lmCatalog = std::make_unique<LMStudioCatalogService>();
        m_souls = std::make_unique<SoulLoader>();
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->setSoulLoader(m_souls.get());
        m_chat->attachOllamaCatalog(m_ollama.get());
        m_chat->attachFlowTelemetry(&m_flows);
        // The telemetry and knowledge fakes outlive each test, so their records are cleared and a
        // single Grid hit is set here.
        m_flows.added.clear();
        m_flows.calls.clear();
        m_knowledge.hits = {hit("Grid", "Use an 8pt grid.")};
        m_knowledge.queries.clear();
        m_chat->attachKnowledgeService(&m_knowledge);
    }
    void cleanup()
    {
        // Torn down in reverse: the view model first, since it holds the client, catalog and
        // telemetry, and the fake servers last.
        m_chat.reset();
        m_cluster.reset();
        m_souls.reset();
        m_lmCatalog.reset();
        m_ollama.reset();
        m_lmStudio.reset();
        m_fleet.reset();
        ChatViewModel::clearQuarantine();
    }

    void lmStudioRoad_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("withSystem");
        QTest::addColumn<QString>("user");
        // The knowledge block comes before the user's text, separated by two blank lines. Zeta has
        // no soul, so it sends no system message. The companion gets no retrieval, so only "hello"
        // goes out.
        QTest::newRow("with soul and knowledge") << "designer" << true
                                                 << "Relevant design knowledge:\n- Grid: Use an 8pt grid.\n\n\nhello";
        QTest::newRow("without soul") << "zeta" << false << "Relevant design knowledge:\n- Grid: Use an 8pt grid.\n\n\nhello";
        QTest::newRow("companion: no knowledge") << "companion" << true << "hello";
    }
    void lmStudioRoad()
    {
        QFETCH(QString, agent);
        QFETCH(bool, withSystem);
        QFETCH(QString, user);
        m_chat->setTargetAgent(agent);
        m_chat->attachLMStudioCatalog(m_lmCatalog.get());
        m_lmStudio->on("POST", "/v1/chat/completions").respondFile(DZ_FIXTURES_DIR "/wire/openai-chat-completion.json");
        // The model name, spaces and parentheses included, goes out verbatim in the "model" field.
        const ModelCallResult result = dispatch(dispatchModel("qwen-local (gguf)", LLMHost::mac, "lmstudio"), "hello");
        QVERIFY2(result, qPrintable(result.error().description));
        QVERIFY(!result.value().isEmpty());
        // (The catalog asks for "/v1/models" on its own.)
        QCOMPARE(m_lmStudio->requestsTo("/v1/chat/completions").size(), 1);
        const QJsonObject body = m_lmStudio->requestsTo("/v1/chat/completions").first().json();
        QCOMPARE(body.value("model").toString(), "qwen-local (gguf)");
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), withSystem ? 2 : 1);
        if (withSystem) {
            QCOMPARE(messages.first().toObject().value("role").toString(), "system");
            // The system message carries the soul at a 12000 limit, unlike the 5000 used in the
            // framed prompt.
            QCOMPARE(messages.first().toObject().value("content").toString(), *m_souls->fullSystemPrompt(agent, 12000));
        }
        QCOMPARE(messages.last().toObject().value("content").toString(), user);
        // A successful LM Studio call never touches the Ollama fleet.
        QCOMPARE(generateRequests(), 0);
    }

    void lmStudioFailures()
    {
        m_chat->attachLMStudioCatalog(m_lmCatalog.get());
        m_lmStudio->on("POST", "/v1/chat/completions").respond(500, "{}");
        const ModelCallResult result = dispatch(dispatchModel("x", LLMHost::mac, "lmstudio"), "hello");
        // An HTTP error keeps the status code and a short description and records a single fail on
        // the flow.
        QCOMPARE(result.error(), (ModelCallError{"LMStudio", 500, "HTTP 500", false}));
        QCOMPARE(m_flows.calls, QStringList{"fail"});
    }

    // With no LM Studio catalog attached, a model keyed "lmstudio" falls back to the Ollama fleet,
    // which lists it on mac.
    void lmStudioModelWithoutCatalogTakesTheOllamaRoad()
    {
        m_fleet->list(*m_ollama, {{"mac", {"x"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("from ollama"));
        QCOMPARE(dispatch(dispatchModel("x", LLMHost::mac, "lmstudio"), "hello").value(), "from ollama");
        QVERIFY(m_lmStudio->requestsTo("/v1/chat/completions").isEmpty());
    }

    // Both hosts list the model, but only the override host mac is asked. The request names the
    // model as listed, without the "(4-bit)" suffix on the LLM's name.
    void namedHostIsAskedOnceAndPublishesNothing()
    {
        m_fleet->list(*m_ollama, {{"mac", {"qwen2.5:7b"}}, {"windows", {"qwen2.5:7b"}}});
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("a b\n c"));
        QSignalSpy hosts(m_chat.get(), &ChatViewModel::lastDispatchHostChanged);
        QSignalSpy status(m_chat.get(), &ChatViewModel::multiModelStatusChanged);
        const LLM llm = dispatchModel("qwen2.5:7b (4-bit)", LLMHost::ollamaLocal);
        QCOMPARE(dispatch(llm, "hello", LLMHost::mac).value(), "a b\n c");
        QCOMPARE(m_fleet->generatedModels("mac"), QStringList{"qwen2.5:7b"});
        const QString framed = m_fleet->mac->requestsTo("/api/generate").first().json().value("prompt").toString();
        QVERIFY(framed.endsWith("\n\nUser: hello"));
        QVERIFY(framed.contains("- Grid: Use an 8pt grid."));
        QCOMPARE(m_fleet->generatedModels("windows"), QStringList{});
        // The override road emits neither the host nor the status signal and records no turn
        // duration.
        QCOMPARE(hosts.size(), 0);
        QCOMPARE(status.size(), 0);
        QCOMPARE(m_chat->lastTurnDurationMs(), std::nullopt);
        // The flow: the override host, the lane's colour, three words.
        QCOMPARE(m_flows.added.size(), 1);
        const ActiveFlow &flow = m_flows.added.first();
        QCOMPARE(flow.host, "mac");
        QCOMPARE(flow.modelID, llm.id);
        QCOMPARE(flow.modelDisplayName, llm.name);
        QCOMPARE(flow.laneAccent, llm.accentColor());
        QCOMPARE(flow.phase, ActiveFlow::Phase::dispatched);
        // The reply "a b\n c" counts as three words, so the newline counts as a separator.
        QCOMPARE(m_flows.calls, (QStringList{"progress 3", "complete"}));
    }

    // The flow is recorded under the override host's name even though the call fails.
    void namedHostErrorFailsTheFlow()
    {
        m_fleet->windows->on("POST", "/api/generate").respond(404, "{}");
        const ModelCallResult result = dispatch(dispatchModel("m", LLMHost::mac), "hello", LLMHost::ollamaCloud);
        QCOMPARE(result.error(), (ModelCallError{"Ollama", 404, "HTTP 404", false}));
        QCOMPARE(m_flows.added.first().host, "ollamaCloud");
        QCOMPARE(m_flows.calls, QStringList{"fail"});
    }

    // A frontier override sends the model to its own home, dera2. Unlike a named host, it sets the
    // last dispatch host and the status line, yet the flow still names the override.
    void frontierOverrideTakesTheModelsHome()
    {
        m_fleet->list(*m_ollama, {{"dera2", {"m"}}});
        m_fleet->dera2->on("POST", "/api/generate").respond(200, ollamaReplyBody("home"));
        QCOMPARE(dispatch(dispatchModel("m", LLMHost::ollamaDera2), "hello", LLMHost::anthropic).value(), "home");
        QCOMPARE(m_chat->lastDispatchHost(), "dera2");
        QCOMPARE(*m_chat->multiModelStatus(), QStringLiteral("Done · Dera2 %1ms").arg(*m_chat->lastTurnDurationMs()));
        QCOMPARE(m_flows.added.first().host, "anthropic");
    }

    // A frontier model with no override fails with the route-unavailable error before any
    // retrieval or generate call, but still adds a flow and records its failure.
    void frontierModelHasNoRoute()
    {
        const ModelCallResult result = dispatch(dispatchModel("claude", LLMHost::anthropic, "anthropic", LLMLane::frontier), "hi");
        QCOMPARE(result.error().domain, ClusterClient::EncapsulatedError::domain);
        QCOMPARE(result.error().description, ClusterClient::EncapsulatedError::clusterRouteUnavailable().description());
        QVERIFY(m_knowledge.queries.isEmpty());
        QCOMPARE(generateRequests(), 0);
        QCOMPARE(m_flows.added.size(), 1);
        QCOMPARE(m_flows.calls, QStringList{"fail"});
    }

    // Without an Ollama catalog, dispatch has no host to send to and fails without a request.
    void noCatalogMeansNoHome()
    {
        m_chat->attachOllamaCatalog(nullptr);
        QVERIFY(!dispatch(dispatchModel("m", LLMHost::mac), "hi"));
        QCOMPARE(generateRequests(), 0);
    }

    // Only the first row splits; each other row turns off one condition. "fits" has 40 GB
    // available against 40 GB required, so the need must exceed what is available.
    void requiresTensorSplit_data()
    {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("profiler");
        QTest::addColumn<double>("required");
        QTest::addColumn<bool>("budgetListed");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("splits");
        QTest::newRow("all hold") << true << true << 40.0 << true << true << 24.0 << true;
        QTest::newRow("switch off") << false << true << 40.0 << true << true << 24.0 << false;
        QTest::newRow("no profiler") << true << false << 40.0 << true << true << 24.0 << false;
        QTest::newRow("no memory need") << true << true << 0.0 << true << true << 24.0 << false;
        QTest::newRow("host not budgeted") << true << true << 40.0 << false << true << 24.0 << false;
        QTest::newRow("host unreachable") << true << true << 40.0 << true << false << 24.0 << false;
        QTest::newRow("fits") << true << true << 40.0 << true << true << 40.0 << false;
    }
    void requiresTensorSplit()
    {
        QFETCH(bool, switchOn);
        QFETCH(bool, profiler);
        QFETCH(double, required);
        QFETCH(bool, budgetListed);
        QFETCH(bool, reachable);
        QFETCH(double, available);
        QFETCH(bool, splits);
        ProfileStore store;
        store.createProfile("a@b.c", "email");
        // The switch lives in a profile, so one is created before update can set it.
        store.update([switchOn](Profile &profile) { profile.tensorSplitEnabled = switchOn; });
        FakeHardwareProfiler hardware;
        // The hardware entry is inserted only for budgetListed rows, with the row's reachability
        // and available memory.
        if (budgetListed)
            hardware.current.insert(LLMHost::ollamaLocal,
                                    {LLMHost::ollamaLocal, "LAN", reachable, 64, available, true, false});
        m_chat->attachVoiceOutput(nullptr, &store);
        m_chat->attachMemoryServices(profiler ? &hardware : nullptr, nullptr);
        LLM llm = dispatchModel("big", LLMHost::ollamaLocal);
        llm.requiredMemoryGB = required;
        QCOMPARE(m_chat->requiresTensorSplit(llm, LLMHost::ollamaLocal), splits);
        // The fake answers so the dispatch succeeds and the flow's split flag can be checked
        // against the row.
        m_fleet->windows->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok"));
        QVERIFY(dispatch(llm, "hi", LLMHost::ollamaLocal));
        QCOMPARE(m_flows.added.first().requiresTensorSplit, splits);
    }

    void stopEndsTheCall()
    {
        m_fleet->list(*m_ollama, {{"mac", {"m"}}, {"windows", {"m"}}});
        // The mac fake holds the request open, so only the cancel can end the call.
        m_fleet->mac->on("POST", "/api/generate").neverAnswer();
        CancelToken stop;
        QObject::connect(m_fleet->mac.get(), &FakeHttpServer::requestReceived, [stop] { stop.cancel(); });
        const ModelCallResult result = QCoro::waitFor(m_chat->dispatchSingleModel(dispatchModel("m", LLMHost::mac), "hi", {}, stop));
        QVERIFY(result.isCancelled());
        QCOMPARE(m_flows.calls, QStringList{"fail"});
        // A cancelled call fails its flow but doesn't quarantine the model.
        QVERIFY(ChatViewModel::quarantinedModels().isEmpty());
    }

    void partnersGoneMidCall()
    {
        m_fleet->list(*m_ollama, {{"mac", {"m"}}});
        // The 200 ms delay keeps the call in flight while the telemetry partner is deleted.
        m_fleet->mac->on("POST", "/api/generate").respond(200, ollamaReplyBody("ok")).after(200ms);
        auto *telemetry = new FakeFlowTelemetryService;
        m_chat->attachFlowTelemetry(telemetry);
        auto task = m_chat->dispatchSingleModel(dispatchModel("m", LLMHost::mac), "hi");
        QVERIFY(m_fleet->mac->waitForRequests(2));
        delete telemetry;
        // The reply still comes back after the telemetry partner is gone mid-call.
        QCOMPARE(QCoro::waitFor(task).value(), "ok");
    }
};

DZ_TEST(SingleModelDispatchTest)

#include "tst_SingleModelDispatch.moc"
