/*
 * Tests the presence figure, both the ActiveAgentPresence object and its QML view, against a
 * ChatPaneRig's real chat engine. Each test first puts cast media fixtures under CastRoots'
 * throw-away bundle root, so the medium chosen (clip, still or disc) depends only on which files
 * exist and whether they decode. It then sets the chat's target agent and attaches the presence.
 * The presence follows nothing until appear() is called, and after that its name, initial, accent
 * and medium track the target. Sending a message moves the mode to Thinking until the turn ends,
 * and the view test also checks the ring, the caption and its contrast.
 */
#include "support/Contrast.h"
#include "support/TestMain.h"

#include "CastRoots.h"
#include "ChatView/ChatPaneRig.h"

#include "Cast/ActiveAgentPresence.h"
#include "Cast/LoopingClip.h"
#include "Core/Colours.h"
#include "Core/QmlScene.h"
#include "Core/StandardAgents.h"

#include <QQuickItem>
#include <QTest>

// The presence figure's values, following a real chat engine.
class ActiveAgentPresenceTest : public QObject
{
    Q_OBJECT
private slots:
    // Name, accent, initial and medium for each kind of target.
    void followsTheTargetAgent_data()
    {
        // Medium "clip" expects both a player and an image URL, "still" only an image URL, and
        // "disc" neither.
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("standardAccent");
        QTest::addColumn<QString>("medium");
        QTest::newRow("clip and still") << "designer" << "Designer" << "D" << true << "clip";
        QTest::newRow("still only") << "builder" << "Builder" << "B" << true << "still";
        // The reviewer's avatar.png is the truncated fixture, so the still cannot be read and the
        // figure falls back to the disc.
        QTest::newRow("unreadable still") << "reviewer" << "Reviewer" << "R" << true << "disc";
        // Nothing is laid down for lex, so it has no cast folder. Its name comes from
        // StandardAgents with "Lex" as the fallback, and its initial is the first letter of that
        // name.
        QTest::newRow("no cast folder") << "lex" << StandardAgents::displayTitle("lex").value_or("Lex")
                                        << StandardAgents::displayTitle("lex").value_or("Lex").left(1) << true
                                        << "disc";
        QTest::newRow("outside the cast") << "sage bot" << "Sage Bot" << "S" << false << "disc";
        // An empty id expects an empty name and initial, the fallback accent and the disc.
        QTest::newRow("empty id") << "" << "" << "" << false << "disc";
    }
    void followsTheTargetAgent()
    {
        QFETCH(QString, agent);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(bool, standardAccent);
        QFETCH(QString, medium);
        // Declared before the rig and the presence, so C++ destroys it after both of them: the
        // lookup roots and portrait cache are reset only once nothing uses them.
        CastRoots roots;
        // Designer gets a clip and a still, builder a still only, and reviewer a still that cannot
        // be decoded. Every other id finds no folder.
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar.png", "avatar.png");
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar.png", "avatar.png");
        roots.putFixture(CastRoots::bundle, "Cast/reviewer/avatar.png", "truncated.png");
        ChatPaneRig rig;
        // The target is set before the presence is attached, which checks that attaching alone
        // starts nothing.
        rig.chat->setTargetAgent(agent);
        ActiveAgentPresence presence;
        presence.setChat(rig.chat.get());
        // Nothing is followed until it is shown.
        QVERIFY(presence.currentAgentID().isEmpty());
        presence.appear();
        QCOMPARE(presence.currentAgentID(), agent);
        QCOMPARE(presence.agentName(), name);
        QCOMPARE(presence.initial(), initial);
        QCOMPARE(presence.routingText(), name + " routing");
        // The optional is dereferenced only on rows marked standardAccent, which are all standard
        // agents.
        const QColor accent = standardAccent ? *StandardAgents::accentColor(agent) : Colours::shared().light()->purple;
        QCOMPARE(presence.accent(), accent);
        // The expression holds in both directions: a player exists for "clip" rows and is null for
        // every other row.
        QCOMPARE(presence.player() != nullptr, medium == "clip");
        QCOMPARE(!presence.imageURL().isEmpty(), medium == "clip" || medium == "still");
        if (medium == "clip") {
            QVERIFY(presence.player()->isMuted());
            QVERIFY(presence.player()->isLooping());
            // A position past 150 ms shows the clip is actually advancing, not just loaded;
            // decoding may take up to 10 s.
            QTRY_VERIFY_WITH_TIMEOUT(presence.player()->position() > 150, 10000);
        }
    }

    // A new target shows its own medium at once and leaves the mode alone;
    // the sending flag sets the mode.
    void switchesAndSending()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar.png", "avatar.png");
        // The checks between send() and waitForTurn() rely on the chat still sending, so the rig
        // is given a canned reply and a 3000 ms duration.
        ChatPaneRig rig(R"({"text": "ok"})", std::chrono::milliseconds(3000));
        rig.chat->setTargetAgent("designer");
        ActiveAgentPresence presence;
        presence.setChat(rig.chat.get());
        presence.appear();
        QVERIFY(presence.player());
        // Before any send, the mode is Idle.
        QCOMPARE(presence.mode(), ActiveAgentPresence::Idle);

        rig.chat->send(QStringLiteral("make a login page"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat->isSending(), 5000);
        QCOMPARE(presence.mode(), ActiveAgentPresence::Thinking);
        // Switching mid-send: builder has only a still, so the player goes away and the image URL
        // is set at once. The mode is driven by the sending flag alone, so it stays Thinking.
        rig.chat->setTargetAgent("builder");
        QCOMPARE(presence.currentAgentID(), QStringLiteral("builder"));
        QVERIFY(!presence.player());
        QVERIFY(!presence.imageURL().isEmpty());
        QCOMPARE(presence.mode(), ActiveAgentPresence::Thinking);
        // Once the turn completes within 20 s, sending ends and the mode returns to Idle.
        QVERIFY(rig.waitForTurn(20000));
        QCOMPARE(presence.mode(), ActiveAgentPresence::Idle);
    }
};

// The view in a harness window, with the real chat engine in its environment.
class ActiveAgentPresenceViewTest : public QObject
{
    Q_OBJECT
private slots:
    void playsAtOnceAndPulsesWhileSending()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        ChatPaneRig rig(R"({"text": "ok"})", std::chrono::milliseconds(4000));
        rig.chat->setTargetAgent("designer");
        // The view is offset to 80,60 in a 320 × 300 window, so there is background on every side
        // for the contrast check.
        QmlScene scene("ActiveAgentPresenceView { objectName: 'view'; x: 80; y: 60 }", {320, 300});
        QVERIFY_SCENE(scene);
        auto *view = scene.find("view");
        // Its implicit width and the figure's square are both 160.
        QCOMPARE(view->implicitWidth(), 160.0);
        QCOMPARE(scene.find("presenceFigure")->size(), QSizeF(160, 160));
        auto *presence = view->property("presence").value<ActiveAgentPresence *>();
        QVERIFY(presence->player());
        // The clip item is created asynchronously, so it is polled for rather than expected at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("presenceClip"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(presence->player()->position() > 150, 10000);
        auto *ring = scene.find("presenceThinkingRing");
        auto *caption = scene.find("presenceCaption");
        // While idle, neither the thinking ring nor the caption shows.
        QVERIFY(!ring->isVisible());
        QVERIFY(!caption->isVisible());

        rig.chat->send(QStringLiteral("make a login page"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat->isSending(), 5000);
        QTRY_VERIFY(ring->isVisible());
        // The caption fades in, and an opacity above 0.99 is taken as fully shown.
        QTRY_VERIFY_WITH_TIMEOUT(caption->opacity() > 0.99, 5000);
        QCOMPARE(scene.find("presenceCaptionText")->property("text").toString(), QStringLiteral("Designer routing"));
        // Growing past the figure while it fades: scale and opacity add to 2.
        QTRY_VERIFY_WITH_TIMEOUT(ring->scale() > 1.2, 5000);
        QVERIFY(ring->scale() <= 1.4);
        // For example, scale 1.3 pairs with opacity 0.7. With the 1.4 upper bound, the opacity
        // never falls below 0.6 in this window.
        QVERIFY(qAbs(ring->scale() + ring->opacity() - 2) < 1e-6);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("PresenceSending.png")));
        auto *captionText = scene.find("presenceCaptionText");
        // Measures the worst contrast between the caption text and whatever the window draws
        // behind it, which must meet the level required for that text.
        const double worst = Contrast::worstBehind(scene.window(), captionText);
        QVERIFY2(worst >= Contrast::required(captionText), qPrintable(QString::number(worst)));

        // "nobody" has no cast folder, so the disc appears with "N" as its initial. The ring stays
        // visible because the chat is still sending.
        rig.chat->setTargetAgent("nobody");
        QTRY_VERIFY(scene.find("presenceDisc"));
        QCOMPARE(scene.find("presenceInitial")->property("text").toString(), QStringLiteral("N"));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("PresenceDisc.png")));
        QVERIFY(ring->isVisible());

        QVERIFY(rig.waitForTurn(20000));
        QTRY_VERIFY(!ring->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!caption->isVisible(), 5000);
        // After the turn, the pulse property settles back to exactly 1.0.
        QCOMPARE(view->property("thinkingPulse").toReal(), 1.0);
    }
};

DZ_TEST(ActiveAgentPresenceTest)
DZ_TEST(ActiveAgentPresenceViewTest)
#include "tst_ActiveAgentPresence.moc"
