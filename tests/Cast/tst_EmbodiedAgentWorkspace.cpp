/*
 * Tests the agent figure shown in the canvas's corner, first as plain values and then loaded in a
 * QML scene. EmbodiedAgentFigure is driven through its setters and static helpers: status text,
 * dot, frame size, ring and glow per speaking and working state; names and accents; bob and pulse
 * as functions of time; stage scale for a given room; the delay on agent switches; and the talking
 * clip. EmbodiedAgentWorkspaceView is loaded by QmlScene and read back item by item by objectName.
 * CastTimeline's clock is fixed so its motion can be compared against the same formulas.
 */
#include "support/Contrast.h"
#include "support/TestMain.h"

#include "ClipScene.h"

#include "Cast/CastTimeline.h"
#include "Cast/EmbodiedAgentFigure.h"
#include "Cast/LoopingClip.h"
#include "Core/Colours.h"
#include "Core/StandardAgents.h"
#include "Core/QmlScene.h"

#include <QFont>
#include <QQmlProperty>

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Uses an absolute tolerance, so values that come out at or near zero, such as the bob at t = 0,
// still compare.
bool sameReal(qreal a, qreal b, qreal tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// The corner figure's values: status, measures and motion.
class EmbodiedAgentFigureTest : public QObject
{
    Q_OBJECT
private slots:
    // Working alone gives routing with the accent dot and the ring. Speaking gives the larger 148
    // by 194 frame and the green dot whether or not working, with the ring only when also working.
    // The glow is 0.14 when idle and 0.25 otherwise.
    void statesOfTheDesigner_data()
    {
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("working");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dot");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<qreal>("glow");
        QTest::newRow("ready") << false << false << "Designer ready" << int(EmbodiedAgentFigure::SecondaryDot)
                               << QSizeF(128, 168) << false << 0.14;
        QTest::newRow("routing") << false << true << "Designer routing" << int(EmbodiedAgentFigure::AccentDot)
                                 << QSizeF(128, 168) << true << 0.25;
        QTest::newRow("speaking") << true << false << "Designer speaking" << int(EmbodiedAgentFigure::GreenDot)
                                  << QSizeF(148, 194) << false << 0.25;
        QTest::newRow("speaking while working") << true << true << "Designer speaking"
                                                << int(EmbodiedAgentFigure::GreenDot) << QSizeF(148, 194) << true
                                                << 0.25;
    }
    void statesOfTheDesigner()
    {
        QFETCH(bool, speaking);
        QFETCH(bool, working);
        CastRoots roots;
        EmbodiedAgentFigure figure;
        figure.setAgentID("designer");
        figure.setSpeaking(speaking);
        figure.setWorking(working);
        // QTEST compares against the column of the same name in the current row.
        QTEST(figure.statusText(), "text");
        QTEST(int(figure.dotRole()), "dot");
        QTEST(figure.frameSize(), "frame");
        QTEST(figure.property("showsRing").toBool(), "ring");
        QTEST(figure.glowOpacity(), "glow");
    }

    void namesAndAccents_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cyan");
        QTest::newRow("designer") << "designer" << "Designer" << false;
        // Any id other than designer falls back to the light palette's cyan. Names are title-cased
        // word by word, so 'DESIGNER' becomes 'Designer' but still gets cyan, and an empty id
        // gives an empty name.
        QTest::newRow("two words") << "sage bot" << "Sage Bot" << true;
        QTest::newRow("odd case") << "DESIGNER" << "Designer" << true;
        QTest::newRow("empty") << "" << "" << true;
    }
    void namesAndAccents()
    {
        QFETCH(QString, id);
        QTEST(EmbodiedAgentFigure::nameFor(id), "name");
        QFETCH(bool, cyan);
        // For the designer row, the expected accent comes from StandardAgents and is dereferenced
        // here because that id has one.
        const QColor expected = cyan ? Colours::shared().light()->cyan : *StandardAgents::accentColor(id);
        QCOMPARE(EmbodiedAgentFigure::accentFor(id), expected);
    }

    void motionIsAPureFunctionOfTime()
    {
        // Includes a very large t, so the formulas are checked far from zero as well.
        for (qreal t : {0.0, 0.4, 1.3, 7.9, 7.0e8}) {
            QVERIFY(sameReal(EmbodiedAgentFigure::bob(t, false), 3 * std::sin(0.9 * t)));
            QVERIFY(sameReal(EmbodiedAgentFigure::bob(t, true), 6 * std::sin(2.0 * t)));
            QVERIFY(sameReal(EmbodiedAgentFigure::pulse(t), 1 + 0.05 * std::sin(2.6 * t)));
        }
        // At a quarter of the pulse's period the sine is 1, and at three quarters it is -1, so the
        // pulse swings between 1.05 and 0.95.
        const qreal period = 2 * M_PI / 2.6;
        QVERIFY(sameReal(EmbodiedAgentFigure::pulse(period / 4), 1.05));
        QVERIFY(sameReal(EmbodiedAgentFigure::pulse(3 * period / 4), 0.95));
    }

    // A short room shrinks the 194-point stage, down to two fifths of its size;
    // shorter still, the figure is not shown at all.
    void theStageShrinksToItsRoom_data()
    {
        QTest::addColumn<qreal>("room");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("unbounded") << qreal(qInf()) << 1.0;
        QTest::newRow("more than enough") << 400.0 << 1.0;
        QTest::newRow("exactly the stage") << 194.0 << 1.0;
        // 145.5 over 194 is exactly 0.75: the scale is room over the 194-point stage, capped at 1.
        QTest::newRow("three quarters") << 145.5 << 0.75;
        QTest::newRow("half") << 97.0 << 0.5;
        // 78 over 194 is about 0.402, just above two fifths, so it is kept; 77 over 194 is about
        // 0.397 and drops to zero.
        QTest::newRow("just over two fifths") << 78.0 << 78.0 / 194;
        QTest::newRow("under two fifths") << 77.0 << 0.0;
        QTest::newRow("none") << 0.0 << 0.0;
        QTest::newRow("negative") << -40.0 << 0.0;
    }
    void theStageShrinksToItsRoom()
    {
        QFETCH(qreal, room);
        QFETCH(qreal, scale);
        QVERIFY(sameReal(EmbodiedAgentFigure::stageScale(room), scale));
    }

    // Switching agents steps off stage at once and back 80 ms later; three
    // quick switches end on stage with the last agent.
    void switchesStepOutAndComeBack()
    {
        CastRoots roots;
        // Only the builder gets an image fixture; the designer has none, so it shows the tile.
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar.png", "avatar.png");
        EmbodiedAgentFigure figure;
        figure.setAgentID("designer");
        QVERIFY(!figure.steppedOut());
        // appear puts the figure on stage, which steppedOut reports as true; each agent switch
        // sets it false again at once.
        figure.appear();
        QVERIFY(figure.steppedOut());
        QCOMPARE(figure.avatar(), EmbodiedAgentFigure::TileAvatar);
        figure.setAgentID("reviewer");
        QVERIFY(!figure.steppedOut());
        figure.setAgentID("companion");
        // Three switches in quick succession: the figure stays off stage until the delay after the
        // last one, then shows the builder with its image.
        figure.setAgentID("builder");
        QVERIFY(!figure.steppedOut());
        QTRY_VERIFY_WITH_TIMEOUT(figure.steppedOut(), 2000);
        QCOMPARE(figure.statusText(), QStringLiteral("Builder ready"));
        QCOMPARE(figure.avatar(), EmbodiedAgentFigure::ImageAvatar);
    }

    // The clip shows only while speaking; silent again, it is paused at its start.
    void speakingPlaysTheClipFromItsStart()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        EmbodiedAgentFigure figure;
        figure.setAgentID("designer");
        figure.appear();
        QVERIFY(figure.player());
        QCOMPARE(figure.avatar(), EmbodiedAgentFigure::TileAvatar);
        LoopingClip *player = figure.player();
        // Ten quick on-off toggles must reuse the same player rather than build new ones.
        for (int i = 0; i < 10; ++i) {
            figure.setSpeaking(true);
            figure.setSpeaking(false);
        }
        QCOMPARE(figure.player(), player);
        figure.setSpeaking(true);
        QCOMPARE(figure.avatar(), EmbodiedAgentFigure::ClipAvatar);
        // The long timeouts leave room for the media backend to start playing and to seek back.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 150, 10000);
        figure.setSpeaking(false);
        QVERIFY(!player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 100, 5000);
        QCOMPARE(figure.avatar(), EmbodiedAgentFigure::TileAvatar);
    }

    // An agent switched to while speaking gets a paused clip that starts from
    // its first frame once the figure is back on stage.
    void aSwitchWhileSpeakingStartsTheNewClipOnStage()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/builder/talking-head.mp4", "green.mp4");
        EmbodiedAgentFigure figure;
        figure.setAgentID("designer");
        figure.appear();
        figure.setSpeaking(true);
        // Switching while speaking loads the new agent's clip but holds it paused while the figure
        // is off stage.
        figure.setAgentID("builder");
        QVERIFY(figure.player());
        QVERIFY(!figure.player()->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(figure.steppedOut(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(figure.player()->isPlaying(), 5000);
    }

    void theTimelineCountsFromTheReferenceDate()
    {
        // 00:01:40 is 100 seconds after the timeline's reference moment, so t starts at 100.
        QDateTime now(QDate(2001, 1, 1), QTime(0, 1, 40), QTimeZone::utc());
        CastTimeline::setClock([&] { return now; });
        CastTimeline timeline;
        QCOMPARE(timeline.t(), 100.0);
        QSignalSpy ticks(&timeline, &CastTimeline::tChanged);
        // A 10 ms step does not emit tChanged; after 40 ms in all it does, and t reads 100.04.
        now = now.addMSecs(10);
        timeline.tick();
        QCOMPARE(ticks.count(), 0);
        now = now.addMSecs(30);
        timeline.tick();
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(timeline.t(), 100.04);
        // An empty function clears the fixed clock, so later tests are not tied to it.
        CastTimeline::setClock({});
    }
};


// The figure as the canvas's corner loads it, in a window of its own.
class EmbodiedAgentWorkspaceViewTest : public QObject
{
    Q_OBJECT
private slots:
    // Clears any fixed clock after each test, even one that failed before clearing it itself.
    void cleanup() { CastTimeline::setClock({}); }

    // Given less height than it needs, the figure shrinks its stage into it
    // and keeps its pill's text at full size; given too little, it is not
    // shown and takes no room.
    void aShortRoomShrinksTheStageNotThePill()
    {
        CastRoots roots;
        // QmlScene loads the QML snippet in a 320 by 320 window; each item below is found by its
        // objectName.
        QmlScene scene("EmbodiedAgentWorkspaceView { objectName: 'figure'; agentID: 'designer' }", {320, 320});
        QVERIFY_SCENE(scene);
        auto *figure = scene.find("figure");
        // Height with unlimited room, to compare against once the room is generous again.
        const qreal fullHeight = figure->implicitHeight();
        auto *pill = scene.find("embodiedPill");
        const qreal pillHeight = pill->height();

        figure->setProperty("availableHeight", 180);
        QTRY_VERIFY(figure->implicitHeight() <= 180 && figure->implicitHeight() > 170);
        // The stage gets what is left after the pill and an 8-point gap, divided by its 194-point
        // full height. The figure's height then comes to at most 180 and more than 170.
        const qreal scale = (180 - pillHeight - 8) / 194;
        QVERIFY(sameReal(figure->property("stageScale").toReal(), scale));
        QVERIFY(sameReal(scene.find("embodiedStage")->scale(), scale));
        QCOMPARE(pill->height(), pillHeight);
        QCOMPARE(scene.find("embodiedStatus")->property("font").value<QFont>().pixelSize(), 11);
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("embodiedColumn")->opacity() > 0.99, 5000);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("EmbodiedFigureShort.png")));

        // 80 leaves too little for two fifths of the stage, so the figure hides and takes no room.
        figure->setProperty("availableHeight", 80);
        QTRY_VERIFY(!figure->isVisible());
        QCOMPARE(figure->implicitWidth(), 0.0);
        QCOMPARE(figure->implicitHeight(), 0.0);

        figure->setProperty("availableHeight", 1000);
        QTRY_VERIFY(figure->isVisible());
        QTRY_COMPARE(figure->implicitHeight(), fullHeight);
    }

    // The floor glow tints the floor beneath the figure in its accent and
    // fades out within a few points past its ends.
    void theFloorGlowTintsTheFloorBeneath()
    {
        CastRoots roots;
        // A mid-grey backdrop, so any hue in a pixel comes from the glow.
        QmlScene scene("EmbodiedAgentWorkspaceView { objectName: 'figure'; agentID: 'designer' }", {320, 320},
                       QColor(128, 128, 128));
        QVERIFY_SCENE(scene);
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("embodiedColumn")->opacity() > 0.99, 5000);
        auto *glow = scene.find("embodiedFloorGlow");
        QTRY_VERIFY(glow->opacity() > 0.1);
        // Grey and its shadow have no hue: how far a pixel leans towards the
        // accent, along the accent's widest pair of channels.
        const QColor accent = *StandardAgents::accentColor("designer");
        // These are the indices of the accent's largest and smallest channels. Their difference in
        // a grabbed pixel measures the tint, and is zero on pure grey.
        const int channels[3] = {accent.red(), accent.green(), accent.blue()};
        const int high = int(std::max_element(channels, channels + 3) - channels);
        const int low = int(std::min_element(channels, channels + 3) - channels);
        const auto tintAt = [&](QPointF point) {
            const QColor shown = scene.window().grabWindow().pixelColor(glow->mapToScene(point).toPoint());
            const int shownChannels[3] = {shown.red(), shown.green(), shown.blue()};
            return shownChannels[high] - shownChannels[low];
        };
        // 10 points inside the glow's left end must lean at least 8 towards the accent; 14 points
        // past either end must lean no more than 2 either way.
        QTRY_VERIFY2(tintAt({10, glow->height() / 2}) >= 8, "no accent at the glow's end");
        QVERIFY(std::abs(tintAt({-14, glow->height() / 2})) <= 2);
        QVERIFY(std::abs(tintAt({glow->width() + 14, glow->height() / 2})) <= 2);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("EmbodiedFloorGlow.png")));
    }

    void measuresAndStates()
    {
        CastRoots roots;
        // The clock is fixed at 2 seconds past the reference moment, so t is 2 and the bob and
        // pulse stand still.
        QDateTime now(QDate(2001, 1, 1), QTime(0, 0, 2), QTimeZone::utc());
        CastTimeline::setClock([&] { return now; });
        QmlScene scene("EmbodiedAgentWorkspaceView { objectName: 'figure'; agentID: 'designer' }", {320, 320});
        QVERIFY_SCENE(scene);
        auto *figure = scene.find("figure");
        QVERIFY(figure->implicitWidth() > 0 && figure->implicitHeight() > 0);
        auto *column = scene.find("embodiedColumn");
        QTRY_VERIFY_WITH_TIMEOUT(column->opacity() > 0.99, 5000);

        auto *glow = scene.find("embodiedFloorGlow");
        QCOMPARE(glow->width(), 118.0);
        QCOMPARE(glow->height(), 30.0);
        auto *stage = scene.find("embodiedStage");
        // The glow's bottom edge sits 20 below the stage's bottom.
        QCOMPARE(glow->y() + glow->height() - stage->height(), 20.0);
        QVERIFY(sameReal(glow->opacity(), 0.14, 0.01));
        // The tile's shadow: drawn directly, under the frame and 10 lower.
        auto *shadow = scene.find("embodiedAvatarShadow");
        QVERIFY(shadow->isVisible());
        QVERIFY(sameReal(shadow->property("color").value<QColor>().alphaF(), 0.24, 0.01));

        // The bob at the chosen time, downwards when positive.
        auto *frame = scene.find("embodiedAvatarFrame");
        QTRY_COMPARE_WITH_TIMEOUT(frame->width(), 128.0, 5000);
        QCOMPARE(frame->height(), 168.0);
        QVERIFY(!frame->property("layer").value<QObject *>()->property("enabled").toBool());
        // With no picture, the avatar frame has no layer, and the shadow is a separate item at the
        // frame's size, 10 lower.
        QCOMPARE(shadow->y() - frame->y(), 10.0);
        QCOMPARE(shadow->size(), frame->size());
        // The resting bob at t = 2 is 3 sin 1.8, about 2.92 points downward.
        QVERIFY(sameReal(frame->y() + frame->height() - stage->height(), 3 * std::sin(0.9 * 2.0), 1e-3));

        auto *text = scene.find("embodiedStatus");
        QCOMPARE(text->property("text").toString(), QStringLiteral("Designer ready"));
        QCOMPARE(text->property("font").value<QFont>().pixelSize(), 11);
        QCOMPARE(text->property("font").value<QFont>().weight(), QFont::DemiBold);
        QVERIFY(sameReal(text->opacity(), 0.78));
        auto *dot = scene.find("embodiedDot");
        QCOMPARE(dot->width(), 6.0);
        QCOMPARE(dot->height(), 6.0);
        auto *pill = scene.find("embodiedPill");
        const QColor accent = *StandardAgents::accentColor("designer");
        const QColor outline = QQmlProperty::read(pill, "border.color").value<QColor>();
        QCOMPARE(outline.rgb(), accent.rgb());
        QVERIFY(sameReal(outline.alphaF(), 0.2, 0.01));
        auto *ring = scene.find("embodiedRing");
        QVERIFY(!ring->isVisible());
        QVERIFY(scene.find("embodiedTile"));
        QCOMPARE(scene.find("embodiedInitial")->property("text").toString(), QStringLiteral("D"));

        // Working alone shows the 176 by 176 ring and makes it pulse; at t = 2 its scale is 1 +
        // 0.05 sin 5.2, about 0.956.
        figure->setProperty("isWorking", true);
        QCOMPARE(text->property("text").toString(), QStringLiteral("Designer routing"));
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->width(), 176.0);
        QCOMPARE(ring->height(), 176.0);
        QVERIFY(sameReal(ring->scale(), 1 + 0.05 * std::sin(2.6 * 2.0), 1e-4));
        // The dot's colour and the glow's opacity animate, so the test waits for them.
        QTRY_COMPARE_WITH_TIMEOUT(dot->property("color").value<QColor>(), accent, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(sameReal(glow->opacity(), 0.25, 0.01), 2000);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("EmbodiedRouting.png")));

        figure->setProperty("isSpeaking", true);
        QCOMPARE(text->property("text").toString(), QStringLiteral("Designer speaking"));
        QTRY_COMPARE_WITH_TIMEOUT(frame->width(), 148.0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(frame->height(), 194.0, 3000);
        // Moving the clock one second on gives t = 3. The speaking bob is then 6 sin 6, about
        // -1.68, so the frame rises above the stage's bottom.
        now = now.addSecs(1);
        QTRY_VERIFY_WITH_TIMEOUT(sameReal(frame->y() + frame->height() - stage->height(), 6 * std::sin(2.0 * 3.0), 1e-3),
                                 3000);
    }

    // A picture keeps the shadow of its own shape, made offscreen; the
    // shadow drawn for the rounded tile stays hidden.
    void aPictureKeepsTheShadowOfItsShape()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar.png", "avatar.png");
        QmlScene scene("EmbodiedAgentWorkspaceView { objectName: 'figure'; agentID: 'builder' }", {320, 320});
        QVERIFY_SCENE(scene);
        // The still appears only once loaded, so the test waits for it; then the frame's layer is
        // enabled and the tile's shadow item is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("embodiedStill"), 5000);
        QVERIFY(scene.find("embodiedAvatarFrame")->property("layer").value<QObject *>()->property("enabled").toBool());
        QVERIFY(!scene.find("embodiedAvatarShadow")->isVisible());
    }

    // The pill and the initial read on a light canvas and on the dark chat landing.
    void readableOnLightAndDark_data()
    {
        QTest::addColumn<QColor>("behind");
        QTest::newRow("light") << QColor(242, 242, 247);
        QTest::newRow("dark") << QColor(16, 16, 28);
    }
    void readableOnLightAndDark()
    {
        QFETCH(QColor, behind);
        CastRoots roots;
        QmlScene scene("EmbodiedAgentWorkspaceView { objectName: 'figure'; agentID: 'designer' }", {320, 320}, behind);
        QVERIFY_SCENE(scene);
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("embodiedColumn")->opacity() > 0.99, 5000);
        // Both texts must meet the contrast Contrast::required asks of them against the worst
        // pixel behind them.
        for (const char *name : {"embodiedStatus", "embodiedInitial"}) {
            QQuickItem *text = scene.find(name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2").arg(name).arg(worst)));
        }
    }

    // First display: from 92 across and 16 down, transparent, to its place.
    void firstDisplaySpringsIn()
    {
        CastRoots roots;
        // An id not among the standard agents: the name is title-cased and the initial is its
        // first letter.
        QmlScene scene("EmbodiedAgentWorkspaceView { objectName: 'figure'; agentID: 'sage bot' }", {320, 320});
        QVERIFY_SCENE(scene);
        auto *column = scene.find("embodiedColumn");
        QTRY_VERIFY_WITH_TIMEOUT(column->opacity() > 0.99, 5000);
        QCOMPARE(scene.find("embodiedStatus")->property("text").toString(), QStringLiteral("Sage Bot ready"));
        QCOMPARE(scene.find("embodiedInitial")->property("text").toString(), QStringLiteral("S"));
    }
};

DZ_TEST(EmbodiedAgentFigureTest)
DZ_TEST(EmbodiedAgentWorkspaceViewTest)
#include "tst_EmbodiedAgentWorkspace.moc"
