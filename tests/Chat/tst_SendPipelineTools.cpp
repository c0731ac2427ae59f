/*
 * Tests whole designer turns for the prompt and the tools. ShippedComponentsTurnTest reads the
 * prompt sent to the local model to check its relevant-components section, and checks the Design
 * Plane message paletteInsert produces. SendPipelineToolsTest attaches a ToolDispatcher and checks
 * that a reply's tool calls are answered in one "Tool" message and that a reviewer may not insert
 * blocks. In both classes the daemon declines and a local model is selected before each turn; the
 * test scripts that model's /api/generate reply, so every turn takes the model path.
 */
#include "SendPipelineFixture.h"
#include "support/TestMain.h"

// Designer turns against the component library the studio ships.
class ShippedComponentsTurnTest : public SendPipelineFixture
{
    Q_OBJECT

    QString framedPrompt() const
    {
        // The "prompt" field of the first generate request is the full framed text sent to the
        // model.
        return m_ollamaMac->requestsTo("/api/generate").first().json().value("prompt").toString();
    }
    QList<ChatViewModel::Message> designPlaneMessages() const
    {
        // Collects only the messages posted under "Design Plane", in order.
        QList<ChatViewModel::Message> found;
        for (const ChatViewModel::Message &message : m_chat->messages()) {
            if (message.author() == "Design Plane")
                found << message;
        }
        return found;
    }

private slots:
    void init()
    {
        setUpEngine();
        daemonDeclines();
        // Every test starts with the daemon declining and a single local model picked, so each
        // send reaches /api/generate.
        listOnThisMachine("qwen2.5:7b");
        const LLM qwen = localModel("qwen2.5:7b");
        m_cluster->setLlms({qwen});
        m_chat->setSelectedLLMID(qwen.id);
    }
    void cleanup() { tearDownEngine(); }

    void designerPromptListsShippedBlocks()
    {
        m_ollamaMac->on("POST", "/api/generate").respond(200, ollamaReply("Here it is."));
        send(QStringLiteral("A pricing page with a sign-up form"));

        // The component list follows this exact header in the framed prompt.
        const QString header = QStringLiteral("\n\n# Relevant Components (compose from these where applicable)\n");
        const QString prompt = framedPrompt();
        QVERIFY2(prompt.contains(header), qPrintable(prompt.left(2000)));
        // Keeps the first twelve lines after the header, which are the component entries under
        // test.
        const QStringList lines = prompt.section(header, 1).split('\n').mid(0, 12);
        // Each entry is indented two spaces and separates its path from its description with " —
        // ".
        for (const QString &line : lines)
            QVERIFY2(line.startsWith("  ") && line.contains(QString::fromUtf8(" — ")), qPrintable(line));
        // Two matching words beat one; the sign-up form comes first in catalog order.
        QVERIFY2(lines.first().startsWith(QString::fromUtf8("  Forms/sign-up-form — A sign-up form")),
                 qPrintable(lines.first()));
        QVERIFY(lines.contains(QString::fromUtf8(
            "  Cards/pricing-card — One pricing tier: plan name, price, feature list and a call to action."
            " · use when: a page compares plans or sells a subscription")));
        // The thirteenth line is not an entry, so together with the check above the list holds
        // exactly twelve components.
        QVERIFY(!prompt.section(header, 1).split('\n').value(12).startsWith("  "));
    }

    void paletteInsertToolReadsTheShippedBlock()
    {
        // The tool call sits inline after plain text, not inside a code fence.
        m_ollamaMac->on("POST", "/api/generate")
            .respond(200, ollamaReply("Adding a button. {\"tool\": \"paletteInsert\", \"args\": "
                                      "{\"category\": \"Buttons\", \"name\": \"primary-cta\"}}"));
        send(QStringLiteral("add a call to action"));

        // The expected block is read from the shipped bundle, so the test follows whatever file
        // ships.
        const QString block = QString::fromUtf8(readFile(ResourceBundle::path("Components/Buttons/primary-cta.html")));
        QVERIFY(block.contains("dz-primary-cta"));
        // Polls, since the insert message may be posted after the turn's reply.
        QTRY_COMPARE(designPlaneMessages().size(), 1);
        const ChatViewModel::Message inserted = designPlaneMessages().first();
        QVERIFY(inserted.body().startsWith(QString::fromUtf8("↑ Buttons · primary-cta inserted into design.\n\n```html\n")));
        QVERIFY(inserted.body().contains(block));
    }

    void paletteInsertToolStaysInTheLibrary()
    {
        m_ollamaMac->on("POST", "/api/generate")
            .respond(200, ollamaReply("{\"tool\": \"paletteInsert\", \"args\": "
                                      "{\"category\": \"../DesignSystem\", \"name\": \"tokens\"}}"));
        send(QStringLiteral("insert the tokens"));

        QTRY_COMPARE(designPlaneMessages().size(), 1);
        QCOMPARE(designPlaneMessages().first().body(),
                 QString::fromUtf8("↑ Designer requested paletteInsert(../DesignSystem/tokens) but no such block "
                                   "is in the catalogue."));
    }
};

DZ_TEST(ShippedComponentsTurnTest)

// Agent tools over a real turn: the prompt lists them, a reply's calls are
// answered in one "Tool" message, and the design plane takes blocks only from
// the agents allowed to insert them.
class SendPipelineToolsTest : public SendPipelineFixture
{
    Q_OBJECT
    std::unique_ptr<ToolDispatcher> m_tools;

    // Scripts the model's whole reply and picks that model, so a send returns exactly this text.
    void answerWith(const QString &reply)
    {
        listOnThisMachine("llama3:8b");
        m_ollamaMac->on("POST", "/api/generate").respond(200, ollamaReply(reply));
        const LLM llama = localModel("llama3:8b");
        m_cluster->setLlms({llama});
        m_chat->setSelectedLLMID(llama.id);
    }
    QStringList bodiesBy(const QString &author)
    {
        // Two rounds of event processing let queued message posts land before the list is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QStringList bodies;
        for (const ChatViewModel::Message &message : m_chat->messages()) {
            if (message.author() == author)
                bodies << message.body();
        }
        return bodies;
    }

private slots:
    void init()
    {
        setUpEngine();
        daemonDeclines();
        // A fresh dispatcher is attached for every test.
        m_tools = std::make_unique<ToolDispatcher>();
        m_chat->attachToolDispatcher(m_tools.get());
    }
    void cleanup()
    {
        tearDownEngine();
        // The engine is torn down before the dispatcher it was given is destroyed.
        m_tools.reset();
    }

    void theReplysCallsComeBackInOneToolMessage()
    {
        // One call is inside a ```json fence and the other is inline, to show both forms are
        // found.
        answerWith("Here:\n```json\n{\"tool\":\"token_lookup\",\"args\":{\"name\":\"color.brand-primary\"}}\n```\n"
                   "and {\"tool\":\"contrast_check\",\"args\":{\"fg\":\"#000000\",\"bg\":\"#FFFFFF\"}} too.");
        send(QStringLiteral("pick a colour"));

        const QString prompt = m_ollamaMac->requestsTo("/api/generate").value(0).json().value("prompt").toString();
        // The prompt includes the designer's section of the tool registry.
        QVERIFY(prompt.contains(ToolDispatcher::registrySection("designer")));
        QTRY_COMPARE(bodiesBy("Tool").size(), 1);
        // The expected token value is read from the registry instead of being written into the
        // test.
        const QString value = DesignSystemRegistry::shared().tokens()->color.value("brand-primary");
        // Both results share one message in call order, separated by a blank line; black on white
        // gives the maximum ratio of 21:1.
        QCOMPARE(bodiesBy("Tool").first(),
                 "🔧 token_lookup: color.brand-primary = " + value
                     + "\n\n🔧 contrast_check: Contrast ratio: 21.00:1\nWCAG AA (4.5:1) for normal text: PASS\n"
                       "WCAG AAA (7:1): PASS");
    }

    void onlyDesignersAndBuildersInsertBlocks_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("inserted");
        // A reviewer's insert is refused with a Tool warning, and a designer's reaches the Design
        // Plane.
        QTest::newRow("reviewer") << "reviewer" << false;
        QTest::newRow("designer") << "designer" << true;
    }
    void onlyDesignersAndBuildersInsertBlocks()
    {
        QFETCH(QString, agent);
        QFETCH(bool, inserted);
        answerWith("{\"tool\":\"paletteInsert\",\"args\":{\"category\":\"Buttons\",\"name\":\"primary-cta\"}}");
        m_chat->setTargetAgent(agent);
        send(QStringLiteral("add a button"));
        if (inserted) {
            QTRY_COMPARE(bodiesBy("Design Plane").size(), 1);
            QVERIFY(bodiesBy("Design Plane").first().contains("Buttons · primary-cta"));
            QCOMPARE(bodiesBy("Tool"), QStringList());
        } else {
            QTRY_COMPARE(bodiesBy("Tool"),
                         QStringList{"⚠️ paletteInsert: Tool paletteInsert not available for agent reviewer."});
            QCOMPARE(bodiesBy("Design Plane"), QStringList());
        }
        // In both rows the dispatcher keeps no result for paletteInsert.
        QVERIFY(m_tools->recentResults().isEmpty());
    }
};
DZ_TEST(SendPipelineToolsTest)

#include "tst_SendPipelineTools.moc"
