/*
 * Qt Quick tests that load a ChatPane into a 760 by 560 QmlScene over a HeaderRig, then check the
 * header's mode label, quality badge, mode menu, agent picker, meeting strip and participant chips
 * against the rig's engine and meeting service. Each test builds its rig before its scene, so
 * anything set on the rig, such as the cast or the fake model replies, is in place when the pane
 * loads. The helpers at the top search both the scene's own tree and the window's content item,
 * read text properties, and pull prompts out of recorded generate requests. tapParticipant waits
 * out the chip row's rebuild after each tap, so taps can be chained.
 */
#include "HeaderRig.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

namespace {

QByteArray headerPaneScene()
{
    // A plain root sized like the scene, with the pane filling it under the object name 'pane'.
    return "Item { width: 760; height: 560\n"
           "  ChatPane { objectName: 'pane'; anchors.fill: parent } }";
}

// Popups draw in the window's overlay, outside the scene's own item tree.
QQuickItem *findAnywhere(QmlScene &scene, const QString &name)
{
    if (QQuickItem *found = scene.find(name))
        return found;
    // Returns null when neither search finds the name, which callers test through QVERIFY or QTRY.
    return QmlScene::itemBelow(scene.window().contentItem(), name);
}

QString textOf(QmlScene &scene, const char *name)
{
    return findAnywhere(scene, name)->property("text").toString();
}

// The prompts this machine's Ollama was asked to answer, in order.
QStringList generatePrompts(HeaderRig &rig)
{
    QStringList prompts;
    for (const FakeHttpServer::Request &request : rig.ollama.generated(*rig.ollama.mac))
        prompts << QJsonDocument::fromJson(request.body).object().value(QStringLiteral("prompt")).toString();
    return prompts;
}

// Taps a participant chip once it is laid out; the row is rebuilt after
// every tap, so the next tap waits for the new chips.
bool tapParticipant(QmlScene &scene, const QString &id)
{
    const QString name = QStringLiteral("participantChip-") + id;
    // qWaitFor gives up after its default timeout of about five seconds. The caller then reports
    // the id through QVERIFY2.
    if (!QTest::qWaitFor([&] {
            QQuickItem *chip = scene.find(name);
            return chip && chip->isVisible() && chip->width() > 0;
        }))
        return false;
    // The rebuilt row places its chips when it is next polished.
    scene.find("meetingParticipantChips")->ensurePolished();
    // A QPointer turns null when the tapped chip is deleted by the rebuild, so the final wait ends
    // only once the old chip is gone and never touches a dangling pointer.
    QPointer<QQuickItem> chip = scene.find(name);
    scene.click(QmlScene::centreOf(chip));
    return QTest::qWaitFor([&] { return chip.isNull(); });
}

} // namespace

// The loaded pane's header, meeting strip and participant chips.
class ChatHeaderViewTest : public QObject
{
    Q_OBJECT
private slots:
    void headerBeforeAndAfterTheFirstTurn()
    {
        HeaderRig rig;
        QmlScene scene(headerPaneScene(), {760, 560});
        QVERIFY_SCENE(scene);
        // Before any turn, the mode reads "Chat", both badges are hidden and the picker targets
        // designer.
        QCOMPARE(textOf(scene, "modeLabelText"), "Chat");
        QVERIFY(!scene.find("qualityBadge")->isVisible());
        QVERIFY(!scene.find("routingBadge")->isVisible());
        QCOMPARE(textOf(scene, "agentPickerText"), "→ designer");
        QCOMPARE(scene.find("modeMenu")->property("help").toString(),
                 "Switch interaction mode. Plan = structured plan output. Chat = conversational replies with inline "
                 "artifacts. Conversation = continuous voice loop, mic auto-rearms after each reply.");

        // One submitted turn is enough for the quality badge to appear with its "trained · "
        // prefix and its shield.
        paneStateOf(scene)->setComposer(QStringLiteral("hello"));
        paneStateOf(scene)->submit();
        QVERIFY(rig.waitForTurn());
        QTRY_VERIFY(scene.find("qualityBadge")->isVisible());
        QVERIFY(textOf(scene, "qualityBadgeText").startsWith("trained · "));
        QVERIFY(scene.find("qualityBadgeShield")->isVisible());
    }

    void modeMenuSwitchesTheBody()
    {
        HeaderRig rig;
        QmlScene scene(headerPaneScene(), {760, 560});
        QVERIFY_SCENE(scene);
        scene.click(QmlScene::centreOf(scene.find("modeMenuLabel")));
        QTRY_VERIFY(scene.find<QObject>("modeMenuPopup")->property("opened").toBool());
        // Row positions are read only after the popup's layout has settled.
        QVERIFY(scene.waitForLayout());

        // The rows' tops, once the menu's column has placed every row; empty before.
        const QStringList rows{"plan", "chat", "conversation", "meeting", "workflow", "lineage", "twin"};
        const auto rowTops = [&] {
            QList<qreal> tops;
            for (const QString &raw : rows) {
                QQuickItem *row = findAnywhere(scene, "modeRow-" + raw);
                // Any row that is missing, hidden or of zero height gives an empty list, so the
                // retry below keeps polling until all seven rows are placed.
                if (!row || !row->isVisible() || row->height() <= 0)
                    return QList<qreal>();
                tops << row->mapToScene({0, 0}).y();
            }
            return tops;
        };
        QList<qreal> tops;
        // The comma expression recomputes the tops on each poll. Requiring row 1 below row 0 rules
        // out a column whose rows all still sit at one y, and the wait runs for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT((tops = rowTops(), tops.size() == rows.size() && tops.at(1) > tops.at(0)), 10000);
        QVERIFY(std::is_sorted(tops.cbegin(), tops.cend()));
        // The divider is the only gap: between Meeting and Workflow.
        const qreal step = tops.at(1) - tops.at(0);
        // Indices 3 and 4 are meeting and workflow. With a step of 32 px, for example, their gap
        // must exceed 36 px, while lineage to twin (5 to 6) must equal the step exactly.
        QVERIFY(tops.at(4) - tops.at(3) > step + 4);
        QCOMPARE(tops.at(6) - tops.at(5), step);
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatHeader-mode-menu.png")));

        // Lineage replaces the message list with the lineage pane, but the header stays shown so
        // the mode can be changed back.
        scene.click(QmlScene::centreOf(findAnywhere(scene, "modeRow-lineage")));
        QTRY_VERIFY(scene.find("lineagePane"));
        QCOMPARE(textOf(scene, "modeLabelText"), "Lineage");
        QVERIFY(!scene.find("messagesList"));
        QVERIFY(scene.find("chatHeader")->isVisible());

        scene.click(QmlScene::centreOf(scene.find("modeMenuLabel")));
        QTRY_VERIFY(scene.find<QObject>("modeMenuPopup")->property("opened").toBool());
        QVERIFY(scene.waitForLayout());
        // Returning to Plan rebuilds the message list and also sets the engine's mode, not just
        // the label.
        scene.click(QmlScene::centreOf(findAnywhere(scene, "modeRow-plan")));
        QTRY_VERIFY(scene.find("messagesList"));
        QCOMPARE(textOf(scene, "modeLabelText"), "Plan");
        QCOMPARE(rig.chat->mode(), ChatMode::plan);
    }

    void pickerChoosesTheTarget()
    {
        HeaderRig rig;
        QmlScene scene(headerPaneScene(), {760, 560});
        QVERIFY_SCENE(scene);
        scene.click(QmlScene::centreOf(scene.find("agentPickerLabel")));
        QTRY_VERIFY(scene.find<QObject>("agentPickerPopup")->property("opened").toBool());
        // The overlord row never appears in the picker, while lex may need a moment to load, hence
        // the QTRY.
        QVERIFY(!findAnywhere(scene, "agentRow-overlord"));
        QTRY_VERIFY(findAnywhere(scene, "agentRow-lex"));
        scene.click(QmlScene::centreOf(findAnywhere(scene, "agentRow-lex")));
        // The choice reaches the engine and the label at once; only the popup's closing is
        // awaited.
        QCOMPARE(rig.chat->targetAgent(), "lex");
        QCOMPARE(textOf(scene, "agentPickerText"), "→ lex");
        QTRY_VERIFY(!scene.find<QObject>("agentPickerPopup")->property("opened").toBool());
    }

    void longCastScrolls()
    {
        HeaderRig rig;
        QList<Agent> cast;
        // Builds a cast of 200 agents with ids agent-0 to agent-199, set before the scene is
        // created.
        for (int i = 0; i < 200; ++i)
            cast << Agent(QStringLiteral("agent-%1").arg(i), QStringLiteral("A%1").arg(i), QStringLiteral("t"));
        rig.cluster.setAgents(cast);
        QmlScene scene(headerPaneScene(), {760, 560});
        QVERIFY_SCENE(scene);
        scene.click(QmlScene::centreOf(scene.find("agentPickerLabel")));
        QTRY_VERIFY(scene.find<QObject>("agentPickerPopup")->property("opened").toBool());
        auto *list = findAnywhere(scene, "agentPickerList");
        QCOMPARE(list->property("count").toInt(), 200);
        // The list holds all 200 entries, but its height stays at or below 320 while its content
        // is taller, so it scrolls.
        QVERIFY(list->height() <= 320);
        QVERIFY(list->property("contentHeight").toReal() > list->height());
    }

    void meetingStripFollowsTheDialogue()
    {
        HeaderRig rig;
        QmlScene scene(headerPaneScene(), {760, 560});
        QVERIFY_SCENE(scene);
        // Out of sight until the first dialogue, so not built before it.
        QVERIFY(!scene.find("meeting-status"));

        // A 5000-character topic must stay on one line, narrower than the 760 px pane.
        const QString topic = QString(5000, QLatin1Char('w'));
        rig.startDialogue(topic, 600);
        QTRY_VERIFY(scene.find("meeting-status")->isVisible());
        QCOMPARE(textOf(scene, "meetingTopicText"), "Topic: " + topic);
        QCOMPARE(scene.find("meetingTopicText")->property("lineCount").toInt(), 1);
        QVERIFY(scene.find("meetingTopicText")->width() < 760);
        QCOMPARE(textOf(scene, "modeLabelText"), "Meeting");
        // The status follows the service: the placeholder while it is empty.
        QCOMPARE(textOf(scene, "meetingStatusText"), "Meeting in progress…");
        // The first turn starts after the kick-off's pause of about a second
        // and is answered at once; a loaded machine has taken many times that.
        QTRY_VERIFY2_WITH_TIMEOUT(rig.meetingService.statusLine().contains("speaking…"),
                                  qPrintable(rig.meetingProgress()), 20000);
        // The strip's status text mirrors the service's status line once a participant is
        // speaking.
        QTRY_COMPARE(textOf(scene, "meetingStatusText"), rig.meetingService.statusLine());
        QTRY_VERIFY2_WITH_TIMEOUT(rig.chat->messages().size() >= 2, qPrintable(rig.meetingProgress()), 20000);

        // The message count is kept so the test can show that Stop posts nothing further.
        const int posted = rig.chat->messages().size();
        QMetaObject::invokeMethod(scene.find("messagesList"), "positionViewAtEnd");
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatHeader-meeting-strip.png")));
        auto *stop = scene.find("meetingStopButton");
        // Stop acts synchronously: the service is inactive, the strip is hidden and the mode is
        // back to Chat without waiting.
        scene.click(QmlScene::centreOf(stop));
        QVERIFY(!rig.meetingService.isActive());
        QVERIFY(!scene.find("meeting-status")->isVisible());
        QCOMPARE(rig.chat->messages().size(), posted);
        QCOMPARE(textOf(scene, "modeLabelText"), "Chat");
        paneStateOf(scene)->stopMeeting(); // a second Stop is harmless
        QVERIFY(!rig.meetingService.isActive());
    }

    // Tried as a new user would: Meeting from the menu, two participants,
    // a topic and Return.
    void meetingChosenInTheMenuStartsFromTheComposer()
    {
        HeaderRig rig;
        // The fake machine lists one model and answers every generate request with "Agreed.", so
        // the meeting's turns complete.
        rig.ollama.list(rig.catalog, {{"mac", {"qwen2.5:7b"}}});
        rig.ollama.mac->on("POST", "/api/generate").respond(200, generateReply("Agreed."));
        QmlScene scene(headerPaneScene(), {760, 560});
        QVERIFY_SCENE(scene);
        // The participant chips stay hidden until Meeting is chosen.
        QVERIFY(!scene.find("meetingParticipantChips")->isVisible());
        scene.click(QmlScene::centreOf(scene.find("modeMenuLabel")));
        QTRY_VERIFY(scene.find<QObject>("modeMenuPopup")->property("opened").toBool());
        QTRY_VERIFY(findAnywhere(scene, "modeRow-meeting")->isVisible());
        scene.click(QmlScene::centreOf(findAnywhere(scene, "modeRow-meeting")));
        // Waits on "visible" rather than "opened", so the popup has fully closed before the chips
        // are checked.
        QTRY_VERIFY(!scene.find<QObject>("modeMenuPopup")->property("visible").toBool());
        QCOMPARE(textOf(scene, "modeLabelText"), "Meeting");
        QTRY_VERIFY(scene.find("meetingParticipantChips")->isVisible());

        // The default seven participants lose these five, leaving companion and designer (7 − 5 =
        // 2). Each tap waits for the rebuilt row before the next one.
        for (const char *id : {"overlord", "zoruviz-claude", "o", "videdi", "lex"})
            QVERIFY2(tapParticipant(scene, QString::fromLatin1(id)), id);
        QCOMPARE(paneStateOf(scene)->meetingParticipants(), (QStringList{"companion", "designer"}));
        QTRY_COMPARE(textOf(scene, "participantCount"), "2 participants");

        auto *editor = scene.find("composerEditor");
        scene.click(QmlScene::centreOf(editor));
        QTRY_VERIFY(editor->hasActiveFocus());
        paneStateOf(scene)->setComposer(QStringLiteral("Make the hero warmer"));
        // In Meeting mode, Return starts the meeting with the composer text as the topic and
        // clears the composer.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QCOMPARE(paneStateOf(scene)->composer(), QString());

        QTRY_VERIFY_WITH_TIMEOUT(scene.find("meeting-status") && scene.find("meeting-status")->isVisible(), 10000);
        QVERIFY(!scene.find("meetingParticipantChips")->isVisible());
        QCOMPARE(textOf(scene, "meetingTopicText"), "Topic: Make the hero warmer");
        QCOMPARE(rig.meetingService.participants(), (QStringList{"companion", "designer"}));
        // The meeting runs at most three rounds.
        QCOMPARE(rig.meetingService.maxRounds(), 3);
        // The first two prompts follow the participant order: Companion speaks first, then
        // Designer.
        QTRY_VERIFY_WITH_TIMEOUT(generatePrompts(rig).size() >= 2, 10000);
        const QStringList prompts = generatePrompts(rig);
        QVERIFY2(prompts.at(0).startsWith("You are Companion"), qPrintable(prompts.at(0).left(80)));
        QVERIFY2(prompts.at(1).startsWith("You are Designer"), qPrintable(prompts.at(1).left(80)));
        // The topic is logged once, under "You".
        QCOMPARE(rig.loggedBodies("You"), QStringList{"Make the hero warmer"});
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatHeader-meeting-armed.png")));
        // Stops the meeting so its turns do not run past the end of the test.
        rig.meetingService.stop();
    }

    void participantChipsToggleThroughTheState()
    {
        HeaderRig rig;
        // The chip row alone, bound to its own ChatPaneState, in a 700 by 60 scene.
        QmlScene scene("Item { width: 700; height: 60\n"
                       "  ChatPaneState { id: pane; objectName: 'state' }\n"
                       "  MeetingParticipantChips { width: parent.width; paneState: pane } }",
                       {700, 60});
        QVERIFY_SCENE(scene);
        auto *state = scene.find<ChatPaneState>("state");
        // A fresh state starts with seven participants.
        QCOMPARE(textOf(scene, "participantCount"), "7 participants");
        QTRY_VERIFY(scene.find("participantChip-designer"));
        QPointer<QQuickItem> chip = scene.find("participantChip-designer");
        // The rebuilt chip must come back at this same point, so the second click at this point
        // lands on the new chip.
        const QPoint at = QmlScene::centreOf(chip);
        scene.click(at);
        QVERIFY(!state->meetingParticipants().contains("designer"));
        QCOMPARE(textOf(scene, "participantCount"), "6 participants");
        // The row is rebuilt from the new list: tap the new chip once it is in place.
        QTRY_VERIFY(chip.isNull());
        QTRY_VERIFY(scene.find("participantChip-designer")
                    && QmlScene::centreOf(scene.find("participantChip-designer")) == at);
        scene.click(at);
        // Tapping the rebuilt chip adds designer back.
        QVERIFY(state->meetingParticipants().contains("designer"));
    }
};
DZ_TEST(ChatHeaderViewTest)

#include "tst_ChatHeaderView.moc"
