/*
 * Drives ChatPaneState, one pane's view state, against a real ChatViewModel, the meeting service
 * and voice loops, checking what each mode choice writes and in what order. WriteLog listens to
 * the shared services during one setMode call, and flagsOf reduces the pane's own flags to a
 * comparable string. Further tests cover the quality and routing badges and the agent picker. They
 * also cover the meeting participant chips and the start of a meeting from the composer, which is
 * delayed through a ManualTimer until the first message has been sent.
 */
#include "HeaderRig.h"

#include "support/TestMain.h"

#include "Core/StandardAgents.h"
#include "Platform/Json.h"

#include <QJsonArray>

namespace {

// Records, in order, which of the writes of a mode change happened.
struct WriteLog
{
    // One entry per observed signal, in emission order; repeated signals give repeated entries.
    QStringList writes;
    // Kept so the destructor can cut exactly these connections and no others on the same objects.
    QList<QMetaObject::Connection> links;

    WriteLog(ChatPaneState &state, ChatViewModel &chat, MeetingService &meeting)
    {
        // Any change of the meeting's active state is logged as "stop"; the rows that use this log
        // never start a meeting during the logged call.
        links << QObject::connect(&meeting, &MeetingService::isActiveChanged, [this] { writes << "stop"; });
        // Workflow and lineage both log "flags", so two "flags" entries mean two flag changes, for
        // example workflow off then lineage on.
        links << QObject::connect(&state, &ChatPaneState::workflowActiveChanged, [this] { writes << "flags"; });
        links << QObject::connect(&state, &ChatPaneState::lineageActiveChanged, [this] { writes << "flags"; });
        links << QObject::connect(&chat, &ChatViewModel::modeChanged, [this] { writes << "chat mode"; });
    }
    // The lambdas capture this; disconnecting keeps later signals, such as the stop at the end of
    // setMode, from writing into a destroyed log.
    ~WriteLog()
    {
        for (const auto &link : links)
            QObject::disconnect(link);
    }
};

// Reads the flags in a fixed order and comma-joins the set ones, e.g. "workflow,meeting", or
// returns "none" when none is set.
QString flagsOf(const ChatPaneState &state)
{
    QStringList on;
    if (state.workflowActive())
        on << "workflow";
    if (state.lineageActive())
        on << "lineage";
    if (state.twinActive())
        on << "twin";
    if (state.meetingArmed())
        on << "meeting";
    return on.isEmpty() ? QStringLiteral("none") : on.join(',');
}

// Builds the compact body of an Ollama /api/tags reply listing one model, so the catalog refresh
// finds the named model.
QByteArray ollamaTags(const QString &name)
{
    const QJsonObject model{{"name", name}, {"modified_at", "2024-05-01T10:00:00Z"}, {"size", 1000}};
    return QJsonDocument(QJsonObject{{"models", QJsonArray{model}}}).toJson(QJsonDocument::Compact);
}

} // namespace

// The interaction modes of one pane against the real engine and meeting service.
class ChatPaneModeTest : public QObject
{
    Q_OBJECT
private slots:
    void setMode_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<ChatMode>("chatMode");
        // Every row except the conversation row expects continuous to become false, so choosing
        // any other mode turns the loop's continuous listening off.
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<QString>("label");
        // The loop starts continuous and the engine in design mode.
        QTest::newRow("meeting kept") << "meeting" << "meeting" << QStringList{} << "meeting" << ChatMode::design
                                      << false << "Meeting";
        // Leaving a running meeting ends it. The only write is the stop, because the engine is
        // already in design mode.
        QTest::newRow("meeting stopped first") << "meeting" << "chat" << QStringList{"stop"} << "none"
                                               << ChatMode::design << false << "Chat";
        // Arming a meeting starts nothing and changes no logged flag; the armed state shows only
        // in flagsOf.
        QTest::newRow("meeting armed") << "" << "meeting" << QStringList{} << "meeting" << ChatMode::design << false
                                       << "Meeting";
        // Disarming is not logged; only the engine's switch to plan is.
        QTest::newRow("armed meeting left") << "armed" << "plan" << QStringList{"chat mode"} << "none"
                                            << ChatMode::plan << false << "Plan";
        // Conversation writes nothing logged here: the engine is already in design and the loop's
        // flag is not watched by WriteLog.
        QTest::newRow("conversation") << "" << "conversation" << QStringList{} << "none" << ChatMode::design << true
                                      << "Conversation";
        // The order matters: the workflow flag is cleared before the engine is told plan.
        QTest::newRow("plan from workflow") << "workflow" << "plan" << QStringList{"flags", "chat mode"} << "none"
                                            << ChatMode::plan << false << "Plan";
        // Both flag writes happen, workflow cleared and lineage set, while the engine stays in
        // design.
        QTest::newRow("lineage from workflow") << "workflow" << "lineage" << QStringList{"flags", "flags"}
                                               << "lineage" << ChatMode::design << false << "Lineage";
    }
    void setMode()
    {
        QFETCH(QString, before);
        QFETCH(QString, choice);
        QFETCH(QStringList, writes);
        QFETCH(QString, flags);
        QFETCH(ChatMode, chatMode);
        QFETCH(bool, continuous);
        QFETCH(QString, label);
        HeaderRig rig;
        WritableVoiceMode voice;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setMeeting(rig.meeting);
        state.setVoiceMode(&voice);
        // Sets up the starting state before the log exists, so these writes are not recorded.
        if (before == QLatin1String("meeting")) {
            rig.meetingService.startSustained("t", {"designer", "companion"}, 600, false);
            QVERIFY(rig.meetingService.isActive());
        } else if (before == QLatin1String("workflow")) {
            state.setMode(QStringLiteral("workflow"));
        } else if (before == QLatin1String("armed")) {
            state.setMode(QStringLiteral("meeting"));
        }
        // Counted after setup, so the final check covers only what setMode(choice) added.
        const int messages = rig.chat->messages().size();

        {
            // The inner scope limits the log to this one call and disconnects it before the later
            // checks.
            WriteLog log(state, *rig.chat, rig.meetingService);
            state.setMode(choice);
            QCOMPARE(log.writes, writes);
        }
        QCOMPARE(flagsOf(state), flags);
        QCOMPARE(rig.chat->mode(), chatMode);
        QCOMPARE(voice.continuous, continuous);
        QCOMPARE(state.currentChatMode().label(), label);
        // Nothing is started, stopped or sent besides.
        QCOMPARE(voice.toggles, 0);
        // The meeting may survive only when it was running and Meeting was chosen again.
        QCOMPARE(rig.meetingService.isActive(), before == QLatin1String("meeting") && choice == QLatin1String("meeting"));
        QCOMPARE(rig.chat->messages().size(), messages);
        // Ends the meeting kept by the "meeting kept" row before the rig is destroyed.
        rig.meetingService.stop();
    }

    // The studio's own loop takes the choice: "Conversation" turns continuous
    // listening on and any other row off, read back from the loop.
    void conversationRowReachesTheStudiosLoop()
    {
        ChatPaneRig rig;
        VoiceModeService loop;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setVoiceMode(&loop);
        // The real loop starts out continuous before the pane writes to it.
        QVERIFY(loop.continuousMode());
        for (const QString &row : {QStringLiteral("chat"), QStringLiteral("conversation"), QStringLiteral("plan"),
                                   QStringLiteral("conversation"), QStringLiteral("meeting")}) {
            state.setMode(row);
            QCOMPARE(loop.continuousMode(), row == QLatin1String("conversation"));
            // The pane's label reads Conversation exactly when the loop reports continuous
            // listening.
            QCOMPARE(state.currentChatMode().label() == QLatin1String("Conversation"), loop.continuousMode());
        }
    }

    void unknownChoiceChangesNothing()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        // setMode takes raw values; the capitalised label "Lineage" is not one, so nothing is set
        // and the pane still derives Chat.
        state.setMode(QStringLiteral("Lineage"));
        QCOMPARE(flagsOf(state), "none");
        QCOMPARE(state.currentChatMode(), ChatModeChoice::chat);
    }

    // The chat mode, the loop's flag and the meeting are shared; the pane
    // flags belong to each pane.
    void twoPanesShareTheServicesNotTheFlags()
    {
        HeaderRig rig;
        WritableVoiceMode voice;
        // Not continuous, so both panes start at Chat rather than Conversation.
        voice.continuous = false;
        ChatPaneState canvas, overlay;
        for (ChatPaneState *pane : {&canvas, &overlay}) {
            pane->setChat(rig.chat.get());
            pane->setMeeting(rig.meeting);
            pane->setVoiceMode(&voice);
        }
        // The spy is on the canvas while only the overlay is changed, so any emission comes
        // through the shared engine mode.
        QSignalSpy canvasMode(&canvas, &ChatPaneState::currentChatModeChanged);
        overlay.setMode(QStringLiteral("plan"));
        // The overlay's plan write changes the shared chat mode, and the canvas re-derives its own
        // label from it.
        QVERIFY(canvasMode.count() > 0);
        QCOMPARE(canvas.currentChatMode().label(), "Plan");
        QCOMPARE(flagsOf(canvas), "none");

        overlay.setMode(QStringLiteral("workflow"));
        QCOMPARE(overlay.currentChatMode().label(), "Workflow");
        // Choosing Workflow also puts the shared chat mode back to design. The canvas, which has
        // no workflow flag of its own, therefore reads Chat instead of Plan.
        QCOMPARE(canvas.currentChatMode().label(), "Chat");
        QCOMPARE(flagsOf(canvas), "none");

        // The same row again repeats the writes and changes nothing visible.
        overlay.setMode(QStringLiteral("workflow"));
        QCOMPARE(overlay.currentChatMode().label(), "Workflow");
        QCOMPARE(flagsOf(overlay), "workflow");
    }

    void meetingEndingByItselfReturnsTheLabel()
    {
        HeaderRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setMeeting(rig.meeting);
        QSignalSpy modeChanges(&state, &ChatPaneState::currentChatModeChanged);
        // The pane derives Meeting from the service as soon as the dialogue runs, without any
        // setMode call.
        rig.startDialogue("short", 1);
        QCOMPARE(state.currentChatMode().label(), "Meeting");
        // Waits up to ten seconds for the meeting to finish on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.meetingService.isActive(), 10000);
        QCOMPARE(state.currentChatMode().label(), "Chat");
        // At least one change into Meeting and one back out.
        QVERIFY(modeChanges.count() >= 2);
    }

    // The loop starts continuous; the start-up step copies the profile's
    // setting into it when there is a profile.
    void startLabelFollowsTheLoop_data()
    {
        QTest::addColumn<bool>("linkLoop");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<QString>("label");
        // Linking a continuous loop makes the first derived label Conversation.
        QTest::newRow("first run, no profile") << true << true << "Conversation";
        QTest::newRow("profile without continuous voice") << true << false << "Chat";
        // With no loop linked, continuous is never read and the label stays Chat.
        QTest::newRow("no voice loop") << false << true << "Chat";
    }
    void startLabelFollowsTheLoop()
    {
        QFETCH(bool, linkLoop);
        QFETCH(bool, continuous);
        QFETCH(QString, label);
        ChatPaneRig rig;
        WritableVoiceMode voice;
        voice.continuous = continuous;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        if (linkLoop)
            state.setVoiceMode(&voice);
        QCOMPARE(state.currentChatMode().label(), label);
    }

    // Without a voice loop Conversation sets only the design chat mode;
    // without a meeting service Meeting never reads.
    void missingPartners()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        rig.chat->setMode(ChatMode::plan);
        // Without a voice loop Conversation still switches the engine to design, but nothing is
        // continuous, so the pane derives Chat.
        state.setMode(QStringLiteral("conversation"));
        QCOMPARE(rig.chat->mode(), ChatMode::design);
        QCOMPARE(state.currentChatMode(), ChatModeChoice::chat);
        // Without a meeting service the choice does not arm anything and the label stays Chat.
        state.setMode(QStringLiteral("meeting"));
        QCOMPARE(state.currentChatMode(), ChatModeChoice::chat);
        // With no meeting to stop, the call leaves the chips hidden.
        state.stopMeeting();
        QVERIFY(!state.showsParticipantChips());
    }
};
DZ_TEST(ChatPaneModeTest)

// The quality and routing badges and the agent picker as the pane publishes them.
class ChatPaneBadgesTest : public QObject
{
    Q_OBJECT
private slots:
    // A turn answered by this machine's Ollama with the hand-picked model.
    void qualityBadgeAppearsAfterATurn()
    {
        FakeHttpServer ollama;
        // Points the local Ollama endpoint at the fake server, so model listing and generation
        // never leave the test.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        ollama.on("GET", "/api/tags").respond(200, ollamaTags("qwen3-coder:30b"));
        ollama.on("POST", "/api/generate")
            .respond(200, R"({"model": "qwen3-coder:30b", "response": "done", "done": true})");
        FakeHttpServer daemon;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        // The routing daemon refuses with 503; the turn still ends in exactly one generate call to
        // Ollama, as checked below.
        daemon.on("POST", "/route").respond(503, "{}");
        ClusterClient cluster;
        SoulLoader souls;
        ChatViewModel chat(cluster);
        chat.setSoulLoader(&souls);
        OllamaCatalogService catalog;
        chat.attachOllamaCatalog(&catalog);
        // The catalog must have read /api/tags before the send, so the selected model is known to
        // it.
        QCoro::waitFor(catalog.refresh());
        const LLM coder("mac:qwen3-coder:30b", "qwen3-coder:30b", LLMLane::local, LLMHost::mac, "ollama_local");
        cluster.setLlms({coder});
        ChatPaneState state;
        state.setChat(&chat);
        state.setCluster(&cluster);
        // No badge exists before any turn has been answered.
        QVERIFY(!state.qualityBadge());

        QSignalSpy badgeChanges(&state, &ChatPaneState::qualityBadgeChanged);
        chat.setSelectedLLMID(coder.id);
        QCoro::waitFor(chat.sendAndWait(QStringLiteral("hello")));
        QCOMPARE(ollama.requestsTo("/api/generate").size(), 1);
        QVERIFY(badgeChanges.count() > 0);
        const auto badge = state.qualityBadge();
        QVERIFY(badge);
        // The text is "manual" and the model name without its tag: "qwen3-coder:30b" shows as
        // "qwen3-coder".
        QCOMPARE(badge->text, "manual · qwen3-coder");
        QCOMPARE(badge->symbol, "lock.fill");
        QVERIFY(badge->showsShield); // the engine starts with the critic on

        // Pinning changes the badge symbol from lock.fill to pin.fill and puts a check mark on the
        // menu entry.
        state.togglePinManualOnly();
        QVERIFY(chat.pinManualOnly());
        QCOMPARE(state.qualityBadge()->symbol, "pin.fill");
        QCOMPARE(state.qualityBadge()->pinMenuTitle, "✓ Unpin manual lane");
        // The critic starts on, so this toggle turns it off; the shield and the menu title both
        // follow.
        state.toggleAutoCritic();
        QVERIFY(!chat.autoCriticEnabled());
        QVERIFY(!state.qualityBadge()->showsShield);
        QCOMPARE(state.qualityBadge()->criticMenuTitle, "Enable auto-critic");
        // A second toggle of each restores the engine's defaults.
        state.togglePinManualOnly();
        state.toggleAutoCritic();
        QVERIFY(!chat.pinManualOnly() && chat.autoCriticEnabled());

        // The routing badge describes the same pick, on this machine.
        QCOMPARE(state.routingBadge()->text, "mac · qwen3-coder:30b");
    }

    void routingBadgeFollowsSelectionModelsAndTarget()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setCluster(&rig.cluster);
        QSignalSpy routing(&state, &ChatPaneState::routingBadgeChanged);
        // The id is selected before the cluster lists it, so no routing badge can be built yet.
        rig.chat->setSelectedLLMID(QStringLiteral("d:qwen3:14b"));
        QVERIFY(!state.routingBadge()); // not among the models
        // No target agent is set here, and the caller reads "designer".
        QCOMPARE(state.callerLabel(), "designer");
        rig.cluster.setLlms(
            {LLM("d:qwen3:14b", "qwen3:14b", LLMLane::local, LLMHost::ollamaDera2, "ollama_dera2")});
        // Once the cluster lists the model, the badge shows the dera2 host and the full tagged
        // model name.
        QCOMPARE(state.routingBadge()->text, "dera2 · qwen3:14b");
        rig.chat->setTargetAgent(QStringLiteral("de-vev"));
        // A target agent replaces the model name in the badge with the text shown.
        QCOMPARE(state.routingBadge()->text, "O · dera2");
        // At least one emission each for the selection, the model list and the target.
        QVERIFY(routing.count() >= 3);
    }

    void pickerOffersTheCastWithoutHiddenIDs()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setCluster(&rig.cluster);
        QVERIFY(!rig.cluster.agents().isEmpty());
        const QStringList offered = state.selectableAgentSlugs();
        // Hidden ids are filtered out of whatever cast the cluster reports.
        QVERIFY(!offered.contains("overlord") && !offered.contains("videdi"));
        QVERIFY(offered.contains("designer"));

        QSignalSpy slugs(&state, &ChatPaneState::selectableAgentSlugsChanged);
        // An empty cast emits one change and falls back to the standard public ids.
        rig.cluster.setAgents({});
        QCOMPARE(slugs.count(), 1);
        QCOMPARE(state.selectableAgentSlugs(), StandardAgents::publicIDs());
        // A cast of only hidden ids falls back the same way.
        rig.cluster.setAgents({Agent("overlord", "M", "t"), Agent("videdi", "V", "t")});
        QCOMPARE(state.selectableAgentSlugs(), StandardAgents::publicIDs());
        // The hidden videdi is dropped and the rest keep the cluster's order: zeta before alpha,
        // not sorted.
        rig.cluster.setAgents({Agent("videdi", "V", "t"), Agent("zeta", "Z", "t"), Agent("alpha", "A", "t")});
        QCOMPARE(state.selectableAgentSlugs(), (QStringList{"zeta", "alpha"}));
    }

    void choosingAnAgentAddressesTheNextMessage()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        rig.chat->setMode(ChatMode::plan);
        QSignalSpy label(&state, &ChatPaneState::agentPickerLabelChanged);
        // Choosing an agent emits one label change and does not touch the engine's plan mode.
        state.chooseAgent(QStringLiteral("lex"));
        QCOMPARE(label.count(), 1);
        QCOMPARE(state.agentPickerLabel(), "→ lex");
        QCOMPARE(rig.chat->mode(), ChatMode::plan);

        state.setComposer(QStringLiteral("hi lex"));
        state.submit();
        QVERIFY(rig.waitForTurn());
        // The daemon's routing request carries the chosen agent as "current".
        QCOMPARE(rig.daemon.requests().first().json().value("current").toString(), "lex");
        QFile log(rig.conversations.sessionURL().toLocalFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The first line of the session log is the user's message, stamped with the chosen target.
        const QJsonObject first = QJsonDocument::fromJson(log.readLine()).object();
        QCOMPARE(first.value("author").toString(), "You");
        QCOMPARE(first.value("agentTarget").toString(), "lex");
    }
};
DZ_TEST(ChatPaneBadgesTest)

// The participant chips and the meeting start, reached through the pane's state.
class MeetingParticipantsTest : public QObject
{
    Q_OBJECT
private slots:
    // Built without an engine: the chips come from the standard public cast alone.
    void chipsListThePublicCast()
    {
        ChatPaneState state;
        const QVariantList chips = state.participantChips();
        // All seven public agents start selected, and the count text reflects that.
        QCOMPARE(chips.size(), 7);
        QStringList ids, titles;
        for (const QVariant &chip : chips) {
            ids << chip.toMap().value("id").toString();
            titles << chip.toMap().value("title").toString();
            QVERIFY(chip.toMap().value("selected").toBool());
        }
        QCOMPARE(ids, StandardAgents::publicIDs());
        QCOMPARE(titles.first(), "M");
        QCOMPARE(state.participantCountText(), "7 participants");
        // Chip 3 is the designer, whose help text uses its display name "Designer".
        QCOMPARE(chips.at(3).toMap().value("help").toString(), "Tap to drop Designer from the meeting");
    }

    void tapsKeepAtLeastTwo()
    {
        ChatPaneState state;
        const QStringList ids = StandardAgents::publicIDs();
        // Taps drop agents one by one until two remain; after that the pane refuses to drop any
        // more.
        for (const QString &id : ids)
            state.toggleParticipant(id);
        QCOMPARE(state.meetingParticipants(), (QStringList{"videdi", "lex"}));
        QCOMPARE(state.participantCountText(), "2 participants");
        // Tapping an unselected chip adds it back: two participants become three.
        state.toggleParticipant(QStringLiteral("designer"));
        QCOMPARE(state.participantCountText(), "3 participants");
        QCOMPARE(state.participantChips().at(3).toMap().value("selected").toBool(), true);
        // Chip 1 is zoruviz, dropped above, so its help offers to add it.
        const QVariantMap zoruviz = state.participantChips().at(1).toMap();
        QVERIFY(!zoruviz.value("selected").toBool());
        QCOMPARE(zoruviz.value("help").toString(), "Tap to add Zoruviz to the meeting");
        // Setting the list directly is not held to the two-participant floor, and one participant
        // gives the singular text.
        state.setMeetingParticipants({QStringLiteral("lex")});
        QCOMPARE(state.participantCountText(), "1 participant");
    }

    void research_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("research");
        // Comparisons, question marks, "explain" in any case and "latest" each ask for research; a
        // plain request does not.
        QTest::newRow("compare") << "Compare two nav patterns" << true;
        QTest::newRow("question") << "why so dark?" << true;
        QTest::newRow("plain") << "Make the hero warmer" << false;
        QTest::newRow("upper-case cue") << "EXPLAIN the grid" << true;
        QTest::newRow("latest") << "what's the latest in forms" << true;
    }
    void research()
    {
        QFETCH(QString, topic);
        QFETCH(bool, research);
        QCOMPARE(ChatPaneState::wantsResearch(topic), research);
    }

    void startSendsThenStartsTheMeetingLater()
    {
        HeaderRig rig;
        // Collects scheduled callbacks instead of running them, so the test chooses when the
        // delayed start fires.
        ManualTimer timer;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setMeeting(rig.meeting);
        state.setMeetingParticipants({"lex", "designer", "companion"});
        state.handleFileDrop({QUrl::fromLocalFile(QDir::homePath() + "/notes.md")});
        state.setComposer(QStringLiteral("  Make the hero warmer \n"));

        // Both composer text and attachments are cleared on the spot, and exactly one start is
        // scheduled 600 ms ahead.
        QVERIFY(state.startMeetingFromComposer());
        QCOMPARE(state.composer(), QString());
        QVERIFY(state.attachedFiles().isEmpty());
        QCOMPARE(timer.pending.size(), 1);
        QCOMPARE(timer.pending.first().first, std::chrono::milliseconds(600));
        QVERIFY(rig.waitForTurn());
        // The topic is trimmed of its surrounding blanks and line break before it is logged as the
        // user's message.
        QCOMPARE(rig.loggedBodies("You"), QStringList{"Make the hero warmer"});
        // The meeting waits for the timer, even after the first turn has finished.
        QVERIFY(!rig.meetingService.isActive());

        timer.fireAll();
        QVERIFY(rig.meetingService.isActive());
        QCOMPARE(rig.meetingService.topic(), "Make the hero warmer");
        // The participants are handed over sorted: lex, designer, companion become companion,
        // designer, lex.
        QCOMPARE(rig.meetingService.participants(), (QStringList{"companion", "designer", "lex"}));
        QCOMPARE(rig.meetingService.maxRounds(), 3);
        rig.meetingService.stop();
    }

    void startNeedsATopicAndTwoParticipants()
    {
        HeaderRig rig;
        ManualTimer timer;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setMeeting(rig.meeting);
        state.setComposer(QStringLiteral(" \n "));
        // A topic of only blanks and line breaks is refused, and the composer keeps its text.
        QVERIFY(!state.startMeetingFromComposer());
        QCOMPARE(state.composer(), " \n ");

        state.setMeetingParticipants({"lex"});
        state.setComposer(QStringLiteral("topic"));
        // A single participant is refused too, and no start is scheduled.
        QVERIFY(!state.startMeetingFromComposer());
        QCOMPARE(state.composer(), "topic");
        QVERIFY(timer.pending.isEmpty());
        // Gives any stray send time to appear before confirming nothing was sent.
        QTest::qWait(50);
        QVERIFY(rig.chat->messages().isEmpty());
    }

    // Choosing Meeting arms the composer: chips show and the next submit
    // starts a meeting; another mode sends ordinarily again.
    void armedPaneStartsAMeetingOnSubmit()
    {
        HeaderRig rig;
        ManualTimer timer;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setMeeting(rig.meeting);
        QSignalSpy chipsShown(&state, &ChatPaneState::showsParticipantChipsChanged);
        // Choosing Meeting shows the chips and emits their change.
        state.setMode(QStringLiteral("meeting"));
        QVERIFY(state.showsParticipantChips());
        QVERIFY(!chipsShown.isEmpty());
        state.setComposer(QStringLiteral("Make the hero warmer"));
        // In an armed pane submit takes the meeting path: the composer is cleared and one delayed
        // start is queued.
        state.submit();
        QCOMPARE(state.composer(), QString());
        QCOMPARE(timer.pending.size(), 1);
        QVERIFY(rig.waitForTurn());
        timer.fireAll();
        QVERIFY(rig.meetingService.isActive());
        // The chips hide while the meeting runs.
        QVERIFY(!state.showsParticipantChips());
        rig.meetingService.stop();
        // Still armed once the meeting is over.
        QVERIFY(state.showsParticipantChips());

        // Choosing Chat disarms: the chips hide, and submit sends plainly without scheduling a
        // start.
        state.setMode(QStringLiteral("chat"));
        QVERIFY(!state.showsParticipantChips());
        state.setComposer(QStringLiteral("hello"));
        state.submit();
        QTRY_VERIFY(rig.loggedBodies("You").contains("hello"));
        QCOMPARE(timer.pending.size(), 0);
    }

    // A running meeting is not touched by the composer: submit sends as usual.
    void submitDuringAMeetingTakesTheOrdinaryPath()
    {
        HeaderRig rig;
        ManualTimer timer;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setMeeting(rig.meeting);
        rig.meetingService.startSustained("t", {"designer", "companion"}, 600, false);
        // A meeting the pane did not start still derives Meeting, but the chips stay hidden since
        // the pane is not armed.
        QCOMPARE(state.currentChatMode(), ChatModeChoice::meeting);
        QVERIFY(!state.showsParticipantChips());
        state.setComposer(QStringLiteral("hello"));
        state.submit();
        QVERIFY(timer.pending.isEmpty());
        QTRY_VERIFY(rig.loggedBodies("You").contains("hello"));
        // The ordinary send does not change the running meeting's topic.
        QCOMPARE(rig.meetingService.topic(), "t");
        rig.meetingService.stop();
        QVERIFY(!state.showsParticipantChips());
    }
};
DZ_TEST(MeetingParticipantsTest)

#include "tst_ChatPaneHeader.moc"
