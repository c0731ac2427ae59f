/*
 * Exercises ChatViewModel, the chat engine, built on a ClusterClient with no partners linked. The
 * tests drive it through both C++ setters and Qt properties, and count change signals with
 * SignalRecorder or QSignalSpy to pin which calls publish and how often. The stage-clear delay and
 * elapsed tick are shortened so that the timing tests finish quickly. Partners are linked from
 * fakes whose deletion must leave the engine acting as if they were never linked. A second class
 * checks that the static hooks on ToolDispatcher, SkillInvokerService and CaptureService answer
 * with their built-in behaviour whenever no function is installed.
 */
#include "support/ChatPartnerFakes.h"
#include "support/SignalRecorder.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Core/DazerorConversationStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QList<QJsonObject> sessionLines(const DazerorConversationStore &store)
{
    // Gives back the entries the store wrote to its session file, one JSON object per line, so
    // tests can count and inspect what was logged.
    return jsonLines(store.sessionPath());
}

QStringList rosterText(const ChatViewModel &chat)
{
    // Flattens the roster to "id/role" strings, so a whole stage can be checked in one QCOMPARE
    // against a data-table row.
    QStringList players;
    for (const StagePlayer &player : chat.stageRoster())
        players << player.id + '/' + player.role;
    return players;
}

} // namespace

class ChatViewModelTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClusterClient> m_cluster;
    // The engine is built over *m_cluster, so the cluster must outlive it. cleanup resets the two
    // in that order.
    std::unique_ptr<ChatViewModel> m_chat;

    ChatViewModel::Message message(const QString &body)
    {
        // The author matters: "You" marks a user line, whose fenced blocks never count as the
        // design, while the "Designer" reply below does count.
        return m_chat->makeMessage(QStringLiteral("You"), ChatColors::gray(), body);
    }
    ChatViewModel::Message reply(const QString &body)
    {
        return m_chat->makeMessage(QStringLiteral("Designer"), ChatColors::cyan(), body);
    }

private slots:
    void init()
    {
        // Qt calls init before every test function, so each test starts from a fresh engine and
        // cluster.
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
    }
    void cleanup()
    {
        m_chat.reset();
        m_cluster.reset();
    }

    void aFreshEngineHoldsTheInitialState()
    {
        const ChatViewModel &chat = *m_chat;
        QVERIFY(chat.messages().isEmpty());
        // messagesModel is not a const method, so the const view is cast away only for this read.
        QCOMPARE(const_cast<ChatViewModel &>(chat).messagesModel()->rowCount(), 0);
        QVERIFY(!chat.isSending());
        QCOMPARE(chat.targetAgent(), QStringLiteral("designer"));
        QCOMPARE(chat.mode(), ChatMode::design);
        QCOMPARE(chat.property("mode").toString(), QStringLiteral("design"));
        QVERIFY(chat.autoCriticEnabled());
        QVERIFY(!chat.pinManualOnly());
        QVERIFY(chat.selectedLLMIDs().isEmpty());
        QCOMPARE(chat.elapsedSeconds(), 0);
        QVERIFY(chat.stageRoster().isEmpty());
        QVERIFY(!chat.lastError() && !chat.lastDispatchHost() && !chat.lastDispatchEngine());
        QVERIFY(!chat.lastTurnDurationMs() && !chat.multiModelStatus());
        QVERIFY(!chat.effectiveLLMName() && !chat.effectiveLLMReason() && !chat.latestArtifactHTML());
        // With no error, the property is a null QVariant rather than an empty string.
        QVERIFY(chat.property("lastError").isNull());
        QVERIFY(!chat.conversationStore() && !chat.voiceMode() && !chat.skillInvoker());
        // Nothing was started: no timer is a child of the engine.
        QVERIFY(chat.findChildren<QTimer *>().isEmpty());
    }

    void viewsSetTheirChoicesAndEachChangeIsPublishedOnce()
    {
        SignalRecorder recorder(m_chat.get());
        QVERIFY(m_chat->setProperty("targetAgent", QStringLiteral("companion")));
        QVERIFY(m_chat->setProperty("mode", QStringLiteral("plan")));
        // setProperty returns true because the property exists, even though the engine drops this
        // value: raw mode names match only exactly.
        QVERIFY(m_chat->setProperty("mode", QStringLiteral("Design"))); // not a mode: ignored
        QVERIFY(m_chat->setProperty("pinManualOnly", true));
        QVERIFY(m_chat->setProperty("autoCriticEnabled", false));
        QVERIFY(m_chat->setProperty("targetAgent", QStringLiteral("companion")));
        // Only four names appear: the ignored mode and the repeated, unchanged target agent
        // publish nothing.
        QCOMPARE(recorder.names(), QStringList({"targetAgentChanged", "modeChanged", "pinManualOnlyChanged",
                                                "autoCriticEnabledChanged"}));
        QCOMPARE(m_chat->mode(), ChatMode::plan);
        QCOMPARE(m_chat->targetAgent(), QStringLiteral("companion"));
    }

    void selectionKeepsPickOrder()
    {
        SignalRecorder recorder(m_chat.get());
        m_chat->toggleLLM(QStringLiteral("b"));
        m_chat->toggleLLM(QStringLiteral("a"));
        // The selection is an ordered list, and selectedLLMID reports its first pick, "b", not the
        // alphabetically first id.
        QCOMPARE(m_chat->selectedLLMID(), QStringLiteral("b"));
        QVERIFY(m_chat->isMultiSelect());
        QCOMPARE(m_chat->property("selectedLLMID").toString(), QStringLiteral("b"));

        m_chat->toggleLLM(QStringLiteral("c"));
        m_chat->toggleLLM(QStringLiteral("c"));
        // Toggling "c" twice adds it and then removes it, leaving the earlier picks in their
        // order.
        QCOMPARE(m_chat->selectedLLMIDs(), QStringList({"b", "a"}));

        m_chat->setSelectedLLMID(QStringLiteral("c"));
        QCOMPARE(m_chat->selectedLLMIDs(), QStringList({"c"}));
        QVERIFY(!m_chat->isMultiSelect());
        m_chat->setSelectedLLMID(std::nullopt);
        QVERIFY(m_chat->selectedLLMIDs().isEmpty());
        QVERIFY(!m_chat->selectedLLMID());
        QVERIFY(m_chat->property("selectedLLMID").isNull());
        // Six changes: b, a and c added, c removed, set to c, set to none. Every call that altered
        // the list published once.
        QCOMPARE(recorder.count("selectedLLMIDsChanged"), 6);

        // Odd ids are kept as given; a written list loses its duplicates.
        m_chat->toggleLLM(QString());
        m_chat->toggleLLM(QStringLiteral(" id with blanks "));
        QCOMPARE(m_chat->selectedLLMIDs(), QStringList({"", " id with blanks "}));
        QVERIFY(m_chat->setProperty("selectedLLMIDs", QStringList({"x", "y", "x"})));
        // Duplicates go by first appearance, so "x", "y", "x" becomes "x", "y".
        QCOMPARE(m_chat->selectedLLMIDs(), QStringList({"x", "y"}));
    }

    void stageRoster_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<std::optional<QStringList>>("tierPath");
        QTest::addColumn<QStringList>("roster");
        // "Codex" and "codex" both map to the same consultant and "OVERLORD" to overlord, so
        // matching ignores case. "local" names no consultant, and duplicates collapse.
        QTest::newRow("designer with both tiers")
            << "designer" << std::optional<QStringList>(QStringList{"Codex", "local", "OVERLORD", "codex"})
            << QStringList({"designer/speaking", "zoruviz-claude/consulting", "overlord/consulting"});
        // The speaking agent is not listed again as a consultant of itself.
        QTest::newRow("overlord answering itself")
            << "overlord" << std::optional<QStringList>(QStringList{"overlord"}) << QStringList({"overlord/speaking"});
        QTest::newRow("no path") << "designer" << std::optional<QStringList>() << QStringList({"designer/speaking"});
        QTest::newRow("empty path") << "designer" << std::optional<QStringList>(QStringList())
                                    << QStringList({"designer/speaking"});
        // The padded entries match nothing, so entries are not trimmed before matching.
        QTest::newRow("blank and padded entries")
            << "companion" << std::optional<QStringList>(QStringList{"", "  ", " codex", "overlord "})
            << QStringList({"companion/speaking"});
    }
    void stageRoster()
    {
        QFETCH(QString, primary);
        QFETCH(std::optional<QStringList>, tierPath);
        QFETCH(QStringList, roster);
        m_chat->updateStage(primary, tierPath);
        QCOMPARE(rosterText(*m_chat), roster);
    }

    void aLongTierPathGivesEachConsultantOnce()
    {
        QStringList path;
        // 1000 entries alternate between two names, yet the roster still lists each consultant
        // once.
        for (int i = 0; i < 1000; ++i)
            path << (i % 2 ? QStringLiteral("Overlord") : QStringLiteral("codex"));
        m_chat->updateStage(QStringLiteral("designer"), path);
        QCOMPARE(rosterText(*m_chat),
                 QStringList({"designer/speaking", "zoruviz-claude/consulting", "overlord/consulting"}));
    }

    void theStageClearsAFullDelayAfterTheLastUpdate()
    {
        // The stage should clear 600 ms after the last update. The second update comes about 350
        // ms after the first and must restart that wait, not keep the first deadline.
        m_chat->setStageClearDelay(600ms);
        QSignalSpy changes(m_chat.get(), &ChatViewModel::stageRosterChanged);
        m_chat->updateStage(QStringLiteral("designer"), std::nullopt);
        QTest::qWait(350);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        m_chat->updateStage(QStringLiteral("companion"), std::nullopt);
        QCOMPARE(rosterText(*m_chat), QStringList({"companion/speaking"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_chat->stageRoster().isEmpty(), 5000);
        // A busy machine only makes the clearing later; the first call's
        // delay would have cleared it 250 ms after the second.
        QVERIFY2(sinceSecond.elapsed() >= 560, qPrintable(QString::number(sinceSecond.elapsed())));
        // Three changes: the first roster, the companion roster, and the clear.
        QCOMPARE(changes.count(), 3);
    }

    void theElapsedTimerCountsWholeTicksAndStopsAtZero()
    {
        // With a 20 ms tick, each tick adds one to elapsedSeconds, so reaching 3 takes about 60 ms
        // out of the 2 s allowed.
        m_chat->setElapsedTick(20ms);
        m_chat->startElapsedTimer();
        QTRY_VERIFY_WITH_TIMEOUT(m_chat->elapsedSeconds() >= 3, 2000);
        m_chat->stopElapsedTimer();
        QCOMPARE(m_chat->elapsedSeconds(), 0);
        // The wait spans three ticks, so a timer left running would have raised the count again
        // after the reset.
        QTest::qWait(60);
        QCOMPARE(m_chat->elapsedSeconds(), 0);
        m_chat->stopElapsedTimer(); // stopping twice is harmless
    }

    void appendsAndReplacementsReachTheListModel()
    {
        ChatMessageListModel *model = m_chat->messagesModel();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        SignalRecorder recorder(m_chat.get());

        m_chat->appendMessage(message(QStringLiteral("one")));
        const ChatViewModel::Message second = message(QStringLiteral("two"));
        m_chat->appendMessage(second);
        m_chat->appendMessage(message(QStringLiteral("three")));
        QCOMPARE(inserted.count(), 3);
        // rowsInserted carries (parent, first, last), and the second append inserts exactly row 1.
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        QCOMPARE(inserted.at(1).at(2).toInt(), 1);
        QCOMPARE(recorder.names(), QStringList({"messagesChanged", "messagesChanged", "messagesChanged"}));

        const SkillArtifact file{QUuid::createUuid(), QStringLiteral("deck"), QStringLiteral("d.pptx"),
                                 QStringLiteral("Deck"), QDateTime::currentDateTimeUtc()};
        // replaceMessage finds the message by id. withSkillArtifacts keeps the id, so row 1 is
        // updated in place with one dataChanged over that row only, and nothing is inserted.
        QVERIFY(m_chat->replaceMessage(second.withSkillArtifacts({file})));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        QCOMPARE(inserted.count(), 3);
        const QModelIndex row = model->index(1);
        // The icon names come from the artifacts' kind, here "deck".
        QCOMPARE(model->data(row, ChatMessageListModel::SkillIconNamesRole).toStringList(),
                 QStringList({"rectangle.on.rectangle"}));
        QCOMPARE(model->data(row, ChatMessageListModel::BodyRole).toString(), QStringLiteral("two"));
        QVERIFY(model->data(row, ChatMessageListModel::QualityLoopRole).isNull());
        QCOMPARE(model->roleNames().value(ChatMessageListModel::ArtifactCountRole), QByteArray("artifactCount"));

        // A message the conversation does not hold changes nothing.
        QVERIFY(!m_chat->replaceMessage(message(QStringLiteral("stranger"))));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_chat->messages().size(), 3);
    }

    void latestArtifactFollowsTheNewestMessageWithABlock()
    {
        QSignalSpy spy(m_chat.get(), &ChatViewModel::latestArtifactHTMLChanged);
        m_chat->appendMessage(reply(QStringLiteral("no block")));
        QVERIFY(!m_chat->latestArtifactHTML());
        m_chat->appendMessage(reply(QStringLiteral("```html\n<p>a</p>\n```")));
        // The latest design is the newest qualifying message that holds a block. A later message
        // with no block leaves it unchanged.
        QCOMPARE(m_chat->latestArtifactHTML(), QStringLiteral("<p>a</p>"));
        const ChatViewModel::Message later = reply(QStringLiteral("just words"));
        m_chat->appendMessage(later);
        QCOMPARE(m_chat->latestArtifactHTML(), QStringLiteral("<p>a</p>"));
        // The signal fires only when the value changes: the three appends changed it once.
        QCOMPARE(spy.count(), 1);
        QVERIFY(m_chat->replaceMessage(later.withQualityLoop({}, QStringLiteral("```svg\n<svg/>\n```"))));
        // The replaced message's svg block is newer than the html one, so it becomes the latest
        // design. An svg block counts, not only html.
        QCOMPARE(m_chat->property("latestArtifactHTML").toString(), QStringLiteral("<svg/>"));
        QCOMPARE(spy.count(), 2);
    }

    // Only agents' replies and the studio's design entries hold the design:
    // a fenced block the user quotes (the studio's own prompts quote fences
    // too), a notice, a tool result or an error line never replaces it.
    void onlyRepliesAndDesignEntriesHoldTheDesign_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<bool>("holdsDesign");
        QTest::newRow("the user") << "You" << false << false;
        QTest::newRow("a notice") << "system" << false << false;
        QTest::newRow("a tool result") << "Tool" << false << false;
        QTest::newRow("an agent's error") << "Designer" << true << false;
        QTest::newRow("an agent") << "Designer" << false << true;
        QTest::newRow("a block dropped on the canvas") << "Design Plane" << false << true;
        QTest::newRow("a promoted variant") << "Variants" << false << true;
        QTest::newRow("a kept live preview") << "Live preview" << false << true;
    }
    void onlyRepliesAndDesignEntriesHoldTheDesign()
    {
        QFETCH(QString, author);
        QFETCH(bool, isError);
        QFETCH(bool, holdsDesign);
        // The agent's earlier block is the design until the second message; the expected value
        // shows whether that author's quoted block took over.
        m_chat->appendMessage(reply(QStringLiteral("Here\n```html\n<h1>Earlier</h1>\n```")));
        m_chat->appendMessage(m_chat->makeMessage(author, ChatColors::gray(),
                                                  QStringLiteral("Quoting:\n```html\n<h1>Quoted</h1>\n```"), isError));
        QCOMPARE(m_chat->latestArtifactHTML(),
                 holdsDesign ? QStringLiteral("<h1>Quoted</h1>") : QStringLiteral("<h1>Earlier</h1>"));
    }

    // The first-cut prompt as "Sketch this" sends it: its own words name a
    // fence, which once read as the design " code block (no commentary …".
    void theStudiosPromptIsNoDesign()
    {
        m_chat->appendMessage(message(QStringLiteral(
            "You are an Apple-style UI designer. Emit a SINGLE ```html code block (no commentary before or after) "
            "with a first-cut design for the brief below.\n\nBrief:\nA pricing page\n\nOutput: one ```html "
            "block, full document.")));
        QVERIFY(!m_chat->latestArtifactHTML());
    }

    void attachingTheLogWritesTheBacklogOnce()
    {
        const QDateTime attachedAt(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
        // The store's clock is injected, so every written timestamp is attachedAt.
        DazerorConversationStore store([&] { return attachedAt; });
        DazerorConversationStore emptyCase([&] { return attachedAt; });

        m_chat->attachConversationStore(&emptyCase);
        // Linking a store while the conversation is empty writes nothing.
        QVERIFY(sessionLines(emptyCase).isEmpty());

        m_chat->appendMessage(message(QStringLiteral("first")));
        m_chat->appendMessage(m_chat->makeMessage(QStringLiteral("Designer"), ChatColors::cyan(),
                                                  QStringLiteral("second"), true));
        m_chat->appendMessage(message(QStringLiteral("third")));
        m_chat->setTargetAgent(QStringLiteral("companion"));
        m_chat->toggleLLM(QStringLiteral("mac:qwen2.5:7b"));
        m_chat->toggleLLM(QStringLiteral("mac:llama3"));

        m_chat->attachConversationStore(&store);
        QCOMPARE(m_chat->conversationStore(), &store);
        const QList<QJsonObject> lines = sessionLines(store);
        // All three earlier messages are written on link, in order, with their author and error
        // flag.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).value("body").toString(), QStringLiteral("first"));
        QCOMPARE(lines.at(1).value("author").toString(), QStringLiteral("Designer"));
        QVERIFY(lines.at(1).value("isError").toBool());
        QCOMPARE(lines.at(2).value("body").toString(), QStringLiteral("third"));
        for (const QJsonObject &line : lines) {
            // The agent and LLM targets are the engine's values at link time, not when each
            // message was sent. llmTarget is the first pick of the two toggled.
            QCOMPARE(line.value("agentTarget").toString(), QStringLiteral("companion"));
            QCOMPARE(line.value("llmTarget").toString(), QStringLiteral("mac:qwen2.5:7b"));
            // The timestamp is the store clock's time in ISO form with milliseconds and Z, not the
            // message's own time.
            QCOMPARE(line.value("timestamp").toString(), QStringLiteral("2025-03-04T10:00:00.000Z"));
        }

        // Linking again, as a reopened window does, writes nothing more.
        m_chat->attachConversationStore(&emptyCase);
        m_chat->attachConversationStore(&store);
        QCOMPARE(sessionLines(store).size(), 3);
        // Messages already written once are not written to any store again, not even to emptyCase,
        // which never received them.
        QVERIFY(sessionLines(emptyCase).isEmpty());
        QCOMPARE(store.totalMessages(), 3);
    }

    void absentAndDeletedPartnersSkipTheirSteps()
    {
        m_chat->attachConversationStore(nullptr);
        m_chat->attachVoiceMode(nullptr);
        m_chat->attachGlassesAudio(nullptr);
        m_chat->setVoiceCaptureTags(nullptr);
        QVERIFY(!m_chat->conversationStore() && !m_chat->voiceMode() && !m_chat->glassesAudio());
        QVERIFY(!m_chat->voiceCaptureTags());
        QVERIFY(!m_chat->isVoiceModeActive());

        auto voice = std::make_unique<FakeVoiceModeService>();
        auto live = std::make_unique<FakeGlassesAudioRouter>();
        auto context = std::make_unique<FakeGlassesContextService>();
        voice->currentState = VoiceModeService::State::speaking;
        live->live = true;
        context->recent = true;
        m_chat->attachVoiceMode(voice.get());
        m_chat->attachGlassesAudio(live.get());
        m_chat->attachGlassesContext(context.get());
        // The speaking state counts as voice mode being active.
        QVERIFY(m_chat->isVoiceModeActive());
        // With live glasses audio linked, the capture source is "glasses-live".
        QCOMPARE(m_chat->captureSourceWeight().source, QStringLiteral("glasses-live"));

        voice.reset();
        live.reset();
        context.reset();
        // Deleting a linked partner makes its getter return null with no detach call, and every
        // check that used it falls back.
        QVERIFY(!m_chat->voiceMode());
        QVERIFY(!m_chat->isVoiceModeActive());
        QVERIFY(!m_chat->voiceLatencyOpts());
        // With nothing linked, the source is "dazeror-design-app" with weight 1.0.
        QCOMPARE(m_chat->captureSourceWeight(), (ChatViewModel::CaptureSource{"dazeror-design-app", 1.0}));

        // Messages appended with no log linked are kept, not written anywhere.
        m_chat->appendMessage(message(QStringLiteral("kept")));
        QCOMPARE(m_chat->messages().size(), 1);
    }

    void everyLinkIsKeptWeakly()
    {
        FakeVoiceOutputService voice;
        FakeCaptureService capture;
        FakeToolDispatcher tools;
        FakeDesignLoop loop;
        FakeSkillInvokerService skills;
        FakeWebSearchService web;
        FakeMemoryPressureGuard guard;
        FakeiPhoneComputeService phone;
        FakeHardwareProfiler profiler;
        FakeMemoryBudgetService budget;
        FakeFlowTelemetryService flows;
        FakeBundledKnowledgeService knowledge;
        FakeCameraContextService camera;
        FakeVoiceCaptureTagsService tags;
        // The second argument, nullptr, is why profileStore stays null below.
        m_chat->attachVoiceOutput(&voice, nullptr);
        m_chat->attachCaptureService(&capture);
        m_chat->attachToolDispatcher(&tools);
        m_chat->attachDesignLoop(&loop);
        m_chat->attachSkillInvoker(&skills);
        m_chat->attachWebSearch(&web);
        m_chat->attachMemoryGuard(&guard, &phone);
        m_chat->attachMemoryServices(&profiler, &budget);
        m_chat->attachFlowTelemetry(&flows);
        m_chat->attachKnowledgeService(&knowledge);
        m_chat->attachCameraContext(&camera);
        m_chat->setVoiceCaptureTags(&tags);
        QCOMPARE(m_chat->voiceOutput(), &voice);
        // These locals are destroyed when the test ends, before cleanup resets the engine, so the
        // engine must tolerate partners vanishing first.
        QVERIFY(!m_chat->profileStore());
        QCOMPARE(m_chat->memGuard(), &guard);
        QCOMPARE(m_chat->iphoneCompute(), &phone);
        QCOMPARE(m_chat->hardwareProfiler(), &profiler);
        QCOMPARE(m_chat->memoryBudget(), &budget);
        QCOMPARE(m_chat->voiceCaptureTags(), &tags);
        // Linking never calls a partner.
        QVERIFY(voice.spoken.isEmpty() && capture.turns.isEmpty() && tools.calls.isEmpty());
        QVERIFY(loop.briefs.isEmpty() && skills.invocations.isEmpty() && web.queries.isEmpty());
    }
};

DZ_TEST(ChatViewModelTest)

// The replaceable static functions answer "nothing there" until their
// subsystem installs its own (skill blocks have their real reading, capture
// its own marker phrases, web search its own block), and go back to that
// when it is removed.
class PartnerStaticFunctionsTest : public QObject
{
    Q_OBJECT
private slots:
    void answerNothingUntilInstalled()
    {
        // The built-in tools section still starts with its fixed heading.
        QVERIFY(ToolDispatcher::toolsSection(QStringLiteral("designer")).startsWith("## Available tools\n"));
        // The built-in reading returns only the pdf block from this text, not the deck one.
        QCOMPARE(SkillInvokerService::parseSkillBlocks(QStringLiteral("[skill: deck x] [skill: pdf y]")),
                 (QList<SkillInvokerService::SkillBlock>{{"pdf", "y"}}));
        // Capture's own marker phrases answer while no function is installed.
        QVERIFY(CaptureService::looksLikeCapabilityGap(QStringLiteral("I'm unable to")));
        QVERIFY(!CaptureService::looksLikeCapabilityGap(QStringLiteral("Here it is")));
        // Web search renders its own block while no function is installed.
        QCOMPARE(WebSearchService::contextBlock({{"t", "u", "s"}}, 100),
                 QStringLiteral("Web research results (DuckDuckGo, just now):\n\n1. t — s [u]\n"));
    }

    void answerThroughTheInstalledFunction()
    {
        {
            // Each ScopedStaticFunction installs its function for the length of this block and
            // removes it when the block ends.
            ScopedStaticFunction tools(&ToolDispatcher::setToolsSectionFunction,
                                       ToolDispatcher::ToolsSectionFunction(
                                           [](const QString &agent) { return QStringLiteral("tools for ") + agent; }));
            ScopedStaticFunction skills(&SkillInvokerService::setParseSkillBlocksFunction,
                                        SkillInvokerService::ParseFunction([](const QString &) {
                                            return QList<SkillInvokerService::SkillBlock>{{"deck", "x"}};
                                        }));
            ScopedStaticFunction gaps(&CaptureService::setCapabilityGapFunction,
                                      CaptureService::GapFunction([](const QString &reply) {
                                          return reply.contains(QStringLiteral("unable"));
                                      }));
            QCOMPARE(ToolDispatcher::toolsSection(QStringLiteral("lex")), QStringLiteral("tools for lex"));
            QCOMPARE(SkillInvokerService::parseSkillBlocks(QString()).size(), 1);
            QVERIFY(CaptureService::looksLikeCapabilityGap(QStringLiteral("I'm unable to")));
            // The installed lambda alone decides the answer: this reply lacks "unable", so it is
            // no gap.
            QVERIFY(!CaptureService::looksLikeCapabilityGap(QStringLiteral("I cannot generate that")));
        }
        // This re-runs the uninstalled checks to show that leaving the scope restored every hook.
        answerNothingUntilInstalled();
    }
};

DZ_TEST(PartnerStaticFunctionsTest)
#include "tst_ChatViewModel.moc"
