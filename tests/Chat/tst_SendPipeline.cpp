/*
 * Tests the chat send pipeline end to end through ChatViewModel, driven by the fakes
 * SendPipelineFixture provides: a routing daemon, local model servers and a capture service.
 * SendPipelineTest covers which text starts a turn, turns whose agent the daemon's /route answer
 * chooses, and what stopping does to a running turn, including one that a newer turn has
 * overtaken. SendPipelineLaneTest makes the daemon decline in init. It then checks the lane a
 * picked model gives, the companion's responder, the notes posted when no lane exists, and the
 * failures. Every slot runs between setUpEngine and tearDownEngine. Results are read only from
 * posted messages, requests the fakes recorded, captured turns and the fields the view model
 * reports.
 */
#include "SendPipelineFixture.h"
#include "support/TestMain.h"

// Accepting text, the routed path, and how every turn ends.
class SendPipelineTest : public SendPipelineFixture
{
    Q_OBJECT
private slots:
    // Qt Test calls init before every slot and every data row, and cleanup after, so no test sees
    // another's messages, requests or captured turns.
    void init() { setUpEngine(); }
    void cleanup() { tearDownEngine(); }

    void blankTextStartsNoTurn()
    {
        // Whitespace that mixes spaces, tabs, CR and LF counts as blank, and so does a null
        // QString; neither may post a message or reach the daemon.
        m_chat->send(QStringLiteral(" \n\t \r\n"));
        m_chat->send(QString());
        // Gives any queued asynchronous work time to run, so the empty checks below can't pass
        // merely because they ran too early.
        QTest::qWait(50);
        QVERIFY(m_chat->messages().isEmpty());
        QVERIFY(m_daemon->requests().isEmpty());
        verifyIdle();
    }

    void textWhileATurnRunsIsDropped()
    {
        // The delayed answer keeps the first turn running while the second text arrives.
        m_daemon->on("POST", "/route").respond(200, R"({"text": "first"})").after(thinkingTime);
        m_chat->send(QStringLiteral("one"));
        // m_chat->send returns at once, so the turn is still in flight here.
        QVERIFY(m_chat->isSending());
        send(QStringLiteral("two"));
        QTRY_VERIFY(!m_chat->isSending());
        // Only "one" and its answer appear, and the daemon saw a single request, so "two" was
        // dropped rather than queued.
        QCOMPARE(m_chat->messages().size(), 2);
        QCOMPARE(m_chat->messages().at(0).body(), "one");
        QCOMPARE(m_chat->messages().at(1).body(), "first");
        QCOMPARE(m_daemon->requests().size(), 1);
    }

    // answer is the daemon's /route body, answering the agent expected to take the turn, notice
    // the map RouteNotices should record, roster the stage player ids in order, and secureCloud
    // whether the reply carries a "secure cloud" breakdown.
    void routedReply_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("answering");
        QTest::addColumn<QVariantMap>("notice");
        QTest::addColumn<QStringList>("roster");
        QTest::addColumn<bool>("secureCloud");

        // With no tier_path in the answer the notice's tierPath is ["local"], and with no backstop
        // it is the empty string.
        QTest::newRow("another agent, no tiers")
            << QJsonObject{{"text", "built"}, {"agent", "builder"}} << "builder"
            << QVariantMap{{"agent", "builder"}, {"tierPath", QStringList{"local"}}, {"backstop", ""}}
            << QStringList{"builder"} << false;
        // A blank agent leaves the target at "designer", yet the notice still carries the raw "  "
        // the daemon sent.
        QTest::newRow("blank agent keeps the target")
            << QJsonObject{{"text", "kept"}, {"agent", "  "}} << "designer"
            << QVariantMap{{"agent", "  "}, {"tierPath", QStringList{"local"}}, {"backstop", ""}}
            << QStringList{"designer"} << false;
        // A tier path that reaches "Codex" marks the reply as secure cloud and adds
        // "zoruviz-claude" to the roster after "o".
        QTest::newRow("codex tier")
            << QJsonObject{{"text", "deep"}, {"agent", "o"}, {"tier_path", QJsonArray{"local", "Codex"}}} << "o"
            << QVariantMap{{"agent", "o"}, {"tierPath", QStringList{"local", "Codex"}}, {"backstop", ""}}
            << QStringList{"o", "zoruviz-claude"} << true;
        // A non-empty backstop also marks secure cloud, while the roster keeps only the answering
        // agent.
        QTest::newRow("backstop")
            << QJsonObject{{"text", "safe"}, {"agent", "o"}, {"backstop", "cloud-x"}} << "o"
            << QVariantMap{{"agent", "o"}, {"tierPath", QStringList{"local"}}, {"backstop", "cloud-x"}}
            << QStringList{"o"} << true;
    }
    void routedReply()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, answering);
        QFETCH(QVariantMap, notice);
        QFETCH(QStringList, roster);
        QFETCH(bool, secureCloud);
        m_daemon->on("POST", "/route").respond(200, json(answer));
        // Declared before the send, so it records the notice this turn posts.
        RouteNotices notices;

        // The padding is there to show that the request's text and the user message both carry the
        // trimmed "hi".
        send(QStringLiteral(" hi\n"));

        QCOMPARE(m_daemon->requests().size(), 1);
        QCOMPARE(m_daemon->requests().first().json().value("text").toString(), "hi");
        // "current" names the agent addressed before routing; the fixture starts every chat on
        // "designer".
        QCOMPARE(m_daemon->requests().first().json().value("current").toString(), "designer");
        QCOMPARE(notices.posted, QList<QVariantMap>{notice});
        QCOMPARE(m_chat->targetAgent(), answering);
        QStringList players;
        for (const StagePlayer &player : m_chat->stageRoster())
            players << player.id;
        QCOMPARE(players, roster);
        QCOMPARE(m_chat->effectiveLLMName(), "contextual-router");
        QCOMPARE(m_chat->effectiveLLMReason(), "specialist");
        QCOMPARE(m_chat->lastDispatchHost(), "contextual-router");
        // The engine label joins a fixed prefix with the answering agent, e.g. "trained-brain ·
        // builder" in the first row.
        QCOMPARE(m_chat->lastDispatchEngine(), "trained-brain · " + answering);

        QCOMPARE(m_chat->messages().size(), 2);
        const ChatViewModel::Message &user = m_chat->messages().at(0);
        QCOMPARE(user.author(), "You");
        QCOMPARE(user.body(), "hi");
        // The user's own messages always take this fixed grey-blue accent, whatever agent answers.
        QCOMPARE(user.accent(), QColor::fromRgbF(0.7f, 0.7f, 0.78f));
        const ChatViewModel::Message &reply = m_chat->messages().at(1);
        QCOMPARE(reply.author(), m_chat->agentDisplayName(answering));
        QCOMPARE(reply.accent(), m_chat->agentAccent(answering));
        QCOMPARE(reply.body(), answer.value("text").toString());
        QVERIFY(!reply.isError());
        // The breakdown is present only in rows whose answer reaches a cloud tier or names a
        // backstop, and absent otherwise.
        QCOMPARE(reply.multiModelBreakdown(),
                 secureCloud ? std::optional<QString>("secure cloud") : std::optional<QString>());

        QCOMPARE(m_capture.turns.size(), 1);
        const FakeCaptureService::Turn &turn = m_capture.turns.first();
        QCOMPARE(turn.agent, answering);
        QCOMPARE(turn.prompt, "hi");
        QCOMPARE(turn.response, reply.body());
        // No conversation store is attached in this test, so the captured turn carries
        // "no-session".
        QCOMPARE(turn.conversationID, "no-session");
        QCOMPARE(turn.feedback, "none");
        // The ":contextual-router" suffix marks routed turns; lane turns are captured with the
        // bare source.
        QCOMPARE(turn.source, "dazeror-design-app:contextual-router");
        QCOMPARE(turn.weight, 1.0);
        QVERIFY(!turn.artifactPresent);
        QCOMPARE(m_chat->lastError(), std::nullopt);
        verifyIdle();
    }

    // The daemon is outside input: only an agent of the cast answers in its
    // own name; anything else is shown and logged under the agent addressed.
    void routedAgentOutsideTheCastIsNotTaken_data()
    {
        // named is the agent id the daemon returns, and answering the agent the turn must end up
        // with.
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("answering");
        QTest::newRow("a path") << "../../evil" << "designer";
        QTest::newRow("empty") << "" << "designer";
        QTest::newRow("10 000 characters") << QString(10'000, u'x') << "designer";
        QTest::newRow("unknown id") << "ghost" << "designer";
        // Ids are matched case-sensitively, so "Builder" is not the built-in "builder".
        QTest::newRow("another letter case") << "Builder" << "designer";
        // Surrounding whitespace is trimmed before the id is matched, so this row is taken.
        QTest::newRow("built-in, padded") << " builder\n" << "builder";
        // "scout" is added to the cluster's cast in the test body, so an agent counts once it is
        // in that cast, not only when it is built in.
        QTest::newRow("only in the cluster's cast") << "scout" << "scout";
    }
    void routedAgentOutsideTheCastIsNotTaken()
    {
        QFETCH(QString, named);
        QFETCH(QString, answering);
        // Appends "scout" to whatever cast the cluster already has, keeping the built-in agents.
        QList<Agent> cast = m_cluster->agents();
        cast << Agent("scout", "Scout", "Scout");
        m_cluster->setAgents(cast);
        // An attached store writes the session to a log, which lets the test check the agent
        // recorded on disk as well as on screen.
        DazerorConversationStore store;
        m_chat->attachConversationStore(&store);
        m_daemon->on("POST", "/route").respondJson({{"text", "routed"}, {"agent", named}});

        send(QStringLiteral("hi"));

        QCOMPARE(m_chat->targetAgent(), answering);
        QCOMPARE(m_chat->lastDispatchEngine(), "trained-brain · " + answering);
        QCOMPARE(m_chat->stageRoster().first().id, answering);
        QCOMPARE(authors(*m_chat), (QStringList{"You", m_chat->agentDisplayName(answering)}));
        QCOMPARE(m_capture.turns.size(), 1);
        QCOMPARE(m_capture.turns.first().agent, answering);

        QFile log(store.sessionPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds one JSON object per line: the user's message, then the reply.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const auto reply = MessageRecord::fromJson(QJsonDocument::fromJson(lines.last()).object());
        QVERIFY(reply);
        // The stored reply names the fallback agent, not whatever id the daemon sent.
        QCOMPARE(reply->agentTarget, answering);
    }

    void capturedTurnNamesTheConversationAndItsArtifact()
    {
        DazerorConversationStore store;
        m_chat->attachConversationStore(&store);
        // The answer holds a fenced html block, which is what makes the captured turn report an
        // artifact.
        m_daemon->on("POST", "/route").respond(200, R"({"text": "Here:\n```html\n<p>x</p>\n```", "agent": "o"})");
        send(QStringLiteral("hello"));
        QCOMPARE(m_capture.turns.size(), 1);
        // With a store attached, the capture names its active session instead of "no-session".
        QCOMPARE(m_capture.turns.first().conversationID, store.activeSessionID());
        QVERIFY(m_capture.turns.first().artifactPresent);

        // Detaching the capture service does not stop turns: the next one still posts both
        // messages but captures nothing.
        m_chat->attachCaptureService(nullptr);
        send(QStringLiteral("again"));
        QCOMPARE(m_chat->messages().size(), 4);
        QCOMPARE(m_capture.turns.size(), 1);
    }

    void severalPickedModelsSkipTheDaemon()
    {
        m_daemon->on("POST", "/route").respond(200, R"({"text": "routed"})");
        // With more than one model picked, the daemon is never asked and no reply is posted, only
        // the user's message.
        m_chat->setSelectedLLMIDs({QStringLiteral("gone:a"), QStringLiteral("gone:b")});
        send(QStringLiteral("hi"));
        QTest::qWait(50);
        QVERIFY(m_daemon->requests().isEmpty());
        QCOMPARE(authors(*m_chat), QStringList{"You"});
        verifyIdle();
    }

    void elapsedSecondsCountOnlyDuringTheTurn()
    {
        m_daemon->on("POST", "/route").respond(200, R"({"text": "done"})").after(thinkingTime);
        QList<int> seen;
        // Records the counter at every change, so the test can see both its first value and its
        // last.
        connect(m_chat.get(), &ChatViewModel::elapsedSecondsChanged, this,
                [&] { seen << m_chat->elapsedSeconds(); });
        send(QStringLiteral("count"));
        QVERIFY2(seen.size() >= 2, qPrintable(QString::number(seen.size())));
        // The first change reads 1 and the last reads 0, so the counter is reset when the turn
        // ends.
        QCOMPARE(seen.first(), 1);
        QCOMPARE(seen.last(), 0);
        verifyIdle();
        // Three ticks after the turn is over the counter is still 0, so its timer no longer runs.
        QTest::qWait(3 * elapsedTick.count());
        QCOMPARE(m_chat->elapsedSeconds(), 0);
    }

    void cancelWithNothingRunningStillPostsTheNotice()
    {
        // Even with no turn running, a stop posts the system notice in orange, and it is not an
        // error.
        m_chat->cancelRequest();
        QCOMPARE(authors(*m_chat), QStringList{"system"});
        const ChatViewModel::Message &notice = m_chat->messages().first();
        QCOMPARE(notice.body(), "request cancelled by user");
        QCOMPARE(notice.accent(), ChatColors::orange());
        QVERIFY(!notice.isError());
        verifyIdle();
    }

    // Stop has no hold on a daemon call under way; what it returns for a
    // stopped turn is dropped.
    void stopWhileRoutingAddsNothingLater()
    {
        m_daemon->on("POST", "/route").respond(200, R"({"text": "late", "agent": "o"})").after(2s);
        RouteNotices notices;
        // sendAndWait returns an awaitable turn instead of blocking, so the stop can land while
        // routing is still under way.
        auto turn = m_chat->sendAndWait(QStringLiteral("hi"));
        // Waiting until the daemon holds the request makes sure the stop comes mid-routing, not
        // before the call is made.
        QVERIFY(m_daemon->waitForRequests(1));
        m_chat->cancelRequest();
        // The stop ends sending and zeroes the counter at once, without waiting the two seconds
        // for the daemon.
        QVERIFY(!m_chat->isSending());
        QCOMPARE(m_chat->elapsedSeconds(), 0);

        QCoro::waitFor(turn); // ends once the daemon's late answer is in

        QCOMPARE(authors(*m_chat), (QStringList{"You", "system"}));
        QCOMPARE(m_chat->messages().last().body(), "request cancelled by user");
        QVERIFY(m_capture.turns.isEmpty());
        QVERIFY(notices.posted.isEmpty());
        // The late answer named "o", yet the target is still "designer": nothing from a stopped
        // turn is applied.
        QCOMPARE(m_chat->targetAgent(), "designer");
        QCOMPARE(m_chat->lastError(), std::nullopt);
        verifyIdle();
    }

    // A stopped turn that ends after a newer one started must not end the newer one.
    void lateEndOfAStoppedTurnLeavesTheNewerTurnRunning()
    {
        // The first answer arrives after thinkingTime and the second after three times that, so
        // the old turn's answer lands while the newer one still runs.
        m_daemon->on("POST", "/route")
            .respond(200, R"({"text": "old"})")
            .after(thinkingTime)
            .respond(200, R"({"text": "new"})")
            .after(3 * thinkingTime);
        auto first = m_chat->sendAndWait(QStringLiteral("one"));
        m_chat->cancelRequest();
        auto second = m_chat->sendAndWait(QStringLiteral("two"));
        QVERIFY(m_chat->isSending());
        // Once the old turn has ended, the newer one must still be sending and counting.
        QCoro::waitFor(first);
        QVERIFY(m_chat->isSending());
        QVERIFY(m_chat->elapsedSeconds() > 0);

        m_chat->cancelRequest(); // reaches the newer turn
        QVERIFY(!m_chat->isSending());
        QCoro::waitFor(second);
        QCOMPARE(m_daemon->requests().size(), 2);
        // Each user message is followed by a stop notice; neither daemon answer was posted.
        QCOMPARE(authors(*m_chat), (QStringList{"You", "system", "You", "system"}));
        verifyIdle();
    }

    void aNewerTurnAfterAStopAnswers()
    {
        // The second answer is immediate, so the newer turn finishes before the stopped turn's
        // delayed answer arrives.
        m_daemon->on("POST", "/route")
            .respond(200, R"({"text": "old"})")
            .after(thinkingTime)
            .respond(200, R"({"text": "new"})");
        auto first = m_chat->sendAndWait(QStringLiteral("one"));
        m_chat->cancelRequest();
        send(QStringLiteral("two"));
        QCoro::waitFor(first);
        // The old turn's late "old" is dropped: the last message and the only capture are still
        // "new".
        QCOMPARE(m_chat->messages().last().body(), "new");
        QCOMPARE(m_capture.turns.size(), 1);
        QCOMPARE(m_capture.turns.first().response, "new");
        verifyIdle();
    }

    void engineGoneMidTurnEndsQuietly()
    {
        // The answer lands halfway through the wait below, after the view model has been
        // destroyed.
        m_daemon->on("POST", "/route").respond(200, R"({"text": "late"})").after(thinkingTime / 2);
        m_chat->send(QStringLiteral("hi"));
        // Destroys the view model while its turn still waits on the daemon; the test then checks
        // only that the request went out and the run carries on after the late answer.
        m_chat.reset();
        QTest::qWait(thinkingTime.count());
        QCOMPARE(m_daemon->requests().size(), 1);
    }
};

DZ_TEST(SendPipelineTest)

// Turns the routing daemon does not answer: the chosen lane, the companion's
// responder, the no-lane notes and the failures.
class SendPipelineLaneTest : public SendPipelineFixture
{
    Q_OBJECT
private slots:
    void init()
    {
        setUpEngine();
        // With /route declining, every turn here goes on past the daemon to lane selection.
        daemonDeclines();
    }
    void cleanup() { tearDownEngine(); }

    void laneReplyIsAuthoredByTheModel()
    {
        listOnThisMachine("llama3:8b");
        m_ollamaMac->on("POST", "/api/generate").respond(200, ollamaReply("from llama"));
        const LLM llama = localModel("llama3:8b");
        m_cluster->setLlms({llama});
        // Choosing the model by hand is what makes the reported reason "manual".
        m_chat->setSelectedLLMID(llama.id);

        send(QStringLiteral("hello"));

        // The daemon is still asked once before the lane is used.
        QCOMPARE(m_daemon->requests().size(), 1);
        // A lane reply is authored under the model's name, not an agent's.
        QCOMPARE(authors(*m_chat), (QStringList{"You", "llama3:8b"}));
        const ChatViewModel::Message &reply = m_chat->messages().last();
        QCOMPARE(reply.body(), "from llama");
        QCOMPARE(reply.accent(), llama.accentColor());
        QCOMPARE(m_chat->effectiveLLMName(), "llama3:8b");
        QCOMPARE(m_chat->effectiveLLMReason(), "manual");
        QCOMPARE(m_chat->targetAgent(), "designer");
        QCOMPARE(m_capture.turns.size(), 1);
        // Lane turns are captured under the bare app source, without the router suffix.
        QCOMPARE(m_capture.turns.first().source, "dazeror-design-app");
        QCOMPARE(m_capture.turns.first().response, "from llama");
        verifyIdle();
    }

    void lmStudioLaneIsNamedSo()
    {
        // The LM Studio catalog must be attached for its lane to be used; its answer comes from a
        // recorded wire fixture.
        m_chat->attachLMStudioCatalog(m_lmCatalog.get());
        m_lmStudio->on("POST", "/v1/chat/completions")
            .respondFile(DZ_FIXTURES_DIR "/wire/openai-chat-completion.json");
        const LLM qwen = localModel("qwen", "lmstudio");
        m_cluster->setLlms({qwen});
        m_chat->setSelectedLLMID(qwen.id);
        send(QStringLiteral("hello"));
        QCOMPARE(authors(*m_chat), (QStringList{"You", "LM Studio · qwen"}));
        QVERIFY(!m_chat->messages().last().isError());
    }

    void noLaneReplies_data()
    {
        // llms is the cluster's model list, picked the id chosen by hand, or empty for none, and
        // expected the text after "[" plus the agent's name.
        QTest::addColumn<QList<LLM>>("llms");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expected");

        // Each text follows "[" + the agent's display name.
        QTest::newRow("nothing connected")
            << QList<LLM>{} << QString()
            << "] I need a connected LLM lane to actually design. Open Setup (at the foot of the agent rail) and connect any "
               "lane — Ollama Cloud signin is free and takes about 30 seconds. Then pick a model in the LLM list on "
               "the left and I'll get to work.";
        const LLM claude("claude-x", "Claude X", LLMLane::frontier, LLMHost::anthropic, "anthropic");
        // Picking a model whose provider key is not connected gives a note naming the model and
        // its provider.
        QTest::newRow("hand-picked model without its key")
            << QList<LLM>{claude} << claude.id
            << "] I'd love to use **Claude X** but its Anthropic key isn't connected yet. Open Setup → the Anthropic "
               "card and paste your key, OR pick a free lane on the left (Ollama Cloud signin is free + takes about "
               "30 seconds).";
    }
    void noLaneReplies()
    {
        QFETCH(QList<LLM>, llms);
        QFETCH(QString, picked);
        QFETCH(QString, expected);
        m_cluster->setLlms(llms);
        if (!picked.isEmpty())
            m_chat->setSelectedLLMID(picked);
        m_chat->setMode(ChatMode::plan); // no design is due, so the note stands alone

        send(QStringLiteral("hi"));

        QCOMPARE(m_chat->messages().size(), 2);
        const ChatViewModel::Message &reply = m_chat->messages().last();
        QCOMPARE(reply.author(), m_chat->agentDisplayName("designer"));
        QCOMPARE(reply.body(), "[" + m_chat->agentDisplayName("designer") + expected);
        QVERIFY(!reply.isError());
        // No lane was used, so no model name or reason is reported, yet the note is neither an
        // error nor left uncaptured.
        QCOMPARE(m_chat->effectiveLLMName(), std::nullopt);
        QCOMPARE(m_chat->effectiveLLMReason(), std::nullopt);
        QCOMPARE(m_chat->lastError(), std::nullopt);
        QCOMPARE(m_capture.turns.size(), 1);
        verifyIdle();
    }

    void companionFallsBackToTheKeywordResponder()
    {
        m_chat->setTargetAgent(QStringLiteral("companion"));
        // With the bundled responder attached and no lane, the companion still answers, from its
        // keyword responder.
        m_chat->attachBundledLLM(m_bundled.get());
        send(QStringLiteral("hi"));
        QCOMPARE(authors(*m_chat), (QStringList{"You", "Companion · this machine"}));
        const ChatViewModel::Message &reply = m_chat->messages().last();
        QVERIFY(reply.body().startsWith(BundledLLMService::replyPrefix));
        // The companion's accent comes from StandardAgents, with purple when none is defined.
        QCOMPARE(reply.accent(), StandardAgents::accentColor("companion").value_or(ChatColors::purple()));
        QCOMPARE(m_capture.turns.size(), 1);
        verifyIdle();
    }

    // Failures become one message each and lastError; none is captured.
    void failures_data()
    {
        // Only the literal "system" is compared as written; for any other author the test compares
        // against agentDisplayName(agent).
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("lmStudioFails");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("bodyStart");
        QTest::addColumn<QString>("error");

        // No bundled responder is attached in this test, so the companion has nothing to answer
        // with.
        QTest::newRow("companion without its responder")
            << "companion" << false << "companion-name" << "] I couldn't reach a working LLM lane" << "no working lane";
        QTest::newRow("model without a server to call")
            << "designer" << false << "designer-name" << "] I couldn't reach a working LLM lane" << "no working lane";
        // An HTTP 500 from LM Studio becomes an orange system message, with lastError holding
        // "HTTP 500".
        QTest::newRow("model call fails")
            << "designer" << true << "system"
            << "The model server failed (HTTP 500) — try again, or check the local model in Setup." << "HTTP 500";
    }
    void failures()
    {
        QFETCH(QString, agent);
        QFETCH(bool, lmStudioFails);
        QFETCH(QString, author);
        QFETCH(QString, bodyStart);
        QFETCH(QString, error);
        m_chat->setTargetAgent(agent);
        // Only designer rows pick a model; the companion row has no model at all.
        if (agent == "designer") {
            // Without a catalog the Ollama road has no server; LM Studio answers 500.
            const LLM picked = localModel("m", lmStudioFails ? "lmstudio" : "ollama_local");
            m_cluster->setLlms({picked});
            m_chat->setSelectedLLMID(picked.id);
            m_chat->attachLMStudioCatalog(m_lmCatalog.get());
            m_lmStudio->on("POST", "/v1/chat/completions").respond(500, "{}");
        }

        send(QStringLiteral("hi"));

        QCOMPARE(m_chat->messages().size(), 2);
        const ChatViewModel::Message &message = m_chat->messages().last();
        const QString expectedAuthor = author == "system" ? author : m_chat->agentDisplayName(agent);
        QCOMPARE(message.author(), expectedAuthor);
        if (author == "system") {
            QCOMPARE(message.body(), bodyStart);
            QCOMPARE(message.accent(), ChatColors::orange());
        } else {
            QCOMPARE(message.body(),
                     "[" + expectedAuthor + bodyStart
                         + " for that. Open Setup (at the foot of the agent rail) and connect a Frontier key OR sign in to "
                           "Ollama Cloud (free, ~30 seconds). Once a lane is connected, pick a model in the LLM list "
                           "on the left and I'll be back.");
            QCOMPARE(message.accent(), m_chat->agentAccent(agent));
        }
        // Every failure row is marked as an error, and none is captured.
        QVERIFY(message.isError());
        QCOMPARE(m_chat->lastError(), error);
        QVERIFY(m_capture.turns.isEmpty());
        verifyIdle();
    }

    void stopDuringTheModelCallEndsWithoutReply()
    {
        listOnThisMachine("slow");
        // The model never answers, so the turn can end only through the stop.
        m_ollamaMac->on("POST", "/api/generate").neverAnswer();
        const LLM slow = localModel("slow");
        m_cluster->setLlms({slow});
        m_chat->setSelectedLLMID(slow.id);

        auto turn = m_chat->sendAndWait(QStringLiteral("hi"));
        // Waits for one request beyond those already recorded, so that calls made earlier don't
        // count as the generate call.
        QVERIFY(m_ollamaMac->waitForRequests(m_ollamaMac->requests().size() + 1));
        m_chat->cancelRequest();
        QCoro::waitFor(turn);

        QCOMPARE(authors(*m_chat), (QStringList{"You", "system"}));
        QCOMPARE(m_chat->messages().last().body(), "request cancelled by user");
        QCOMPARE(m_chat->lastError(), std::nullopt);
        QVERIFY(m_capture.turns.isEmpty());
        verifyIdle();
    }

    // A stop on a turn LM Studio serves closes its request there and then;
    // the server is not left working for an answer nobody reads.
    void stopClosesTheLMStudioRequest()
    {
        m_lmStudio->on("POST", "/v1/chat/completions").neverAnswer();
        const LLM model = localModel("m", "lmstudio");
        m_cluster->setLlms({model});
        m_chat->setSelectedLLMID(model.id);
        m_chat->attachLMStudioCatalog(m_lmCatalog.get());

        auto turn = m_chat->sendAndWait(QStringLiteral("hi"));
        // Polls for up to ten seconds until the completion request reaches LM Studio.
        QTRY_COMPARE_WITH_TIMEOUT(m_lmStudio->requestsTo(QStringLiteral("/v1/chat/completions")).size(), 1, 10000);
        QCOMPARE(m_lmStudio->openRequests(), 1);
        m_chat->cancelRequest();
        QCoro::waitFor(turn);

        // The fake records the request as abandoned and no longer open once the stop has closed
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(m_lmStudio->abandoned().size(), 1, 5000);
        QCOMPARE(m_lmStudio->openRequests(), 0);
        QCOMPARE(authors(*m_chat), (QStringList{"You", "system"}));
        QCOMPARE(m_chat->messages().last().body(), "request cancelled by user");
        verifyIdle();
    }

    void stopBeforeTheLaneIsCalledEndsWithoutReply()
    {
        const LLM model = localModel("m");
        m_cluster->setLlms({model});
        m_chat->setSelectedLLMID(model.id);
        // The daemon declines only after a delay, so the stop lands while routing is still in
        // progress.
        m_daemon->on("POST", "/route").respond(503, "{}").after(thinkingTime);
        auto turn = m_chat->sendAndWait(QStringLiteral("hi"));
        QVERIFY(m_daemon->waitForRequests(1));
        m_chat->cancelRequest();
        QCoro::waitFor(turn);

        QCOMPARE(authors(*m_chat), (QStringList{"You", "system"}));
        QCOMPARE(m_chat->lastError(), std::nullopt);
        QCOMPARE(m_chat->effectiveLLMName(), std::nullopt); // a stopped turn chooses no lane
        // Because the stop came before a lane was chosen, the local Ollama server was never
        // called.
        QVERIFY(m_ollamaMac->requests().isEmpty());
        verifyIdle();
    }
};

DZ_TEST(SendPipelineLaneTest)

#include "tst_SendPipeline.moc"
