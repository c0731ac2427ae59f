/*
 * Tests the AgentCardView QML item in real scenes with real pointer events. QmlScene loads either
 * one card on a window-coloured rectangle (built by cardScene) or a row of cards. The tests check
 * layout, text contrast, which face shows (monogram, still or clip), clip playback against the
 * pixels drawn, and the order of the tap signals. The card's AgentCardModel is found by the object
 * name cardModel so its clip can be compared with what is on screen. Fixture media are placed
 * through CastRoots before each scene is built, and some tests save screenshots for a person to
 * look at.
 */
#include "support/Contrast.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "ClipScene.h"

#include "Cast/AgentCardModel.h"
#include "Core/DazerorIconProvider.h"
#include "Core/StandardAgents.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a 184 × 300 rectangle holding a card 184 wide with four skills. The agentID is placed
// inside single quotes, and extra is inserted inside the card's braces so a caller can set further
// card properties.
QByteArray cardScene(const QByteArray &agentID, const QByteArray &extra = {})
{
    return "Rectangle {\n width: 184; height: 300; color: Surface.colours.window\n"
           " AgentCardView { objectName: 'card'; width: 184; agentID: '"
           + agentID + "'; displayName: 'Designer'; role: 'All-knowing partner'\n"
           "  accentColor: '#05b5d4'; skills: ['plan', 'design', 'build', 'research']\n"
           + extra + " }\n}\n";
}

AgentCardModel *modelOf(QmlScene &scene)
{
    return scene.find<AgentCardModel>("cardModel");
}

} // namespace

// The card's two click signals, in the order they came.
class ClickOrder : public QObject
{
    Q_OBJECT
public:
    // The card's tap and welcomeRequested signals are declared on the QML object, so they are
    // connected by name with SIGNAL/SLOT strings.
    explicit ClickOrder(QObject *card)
    {
        connect(card, SIGNAL(tap()), this, SLOT(tapped()));
        connect(card, SIGNAL(welcomeRequested()), this, SLOT(welcomed()));
    }
    // Each slot appends its name, so a test can compare the whole sequence.
    QStringList order;
public slots:
    void tapped() { order << QStringLiteral("tap"); }
    void welcomed() { order << QStringLiteral("welcomeRequested"); }
};

// The card as the rail shows it, with real pointer events and real media.
class AgentCardViewTest : public QObject
{
    Q_OBJECT
private slots:
    void nameRoleAndTheFirstThreeSkills()
    {
        CastRoots roots;
        // The scene size and background match the rectangle that cardScene builds.
        QmlScene scene(cardScene("designer"), {184, 300}, QColor("#ececee"));
        QVERIFY_SCENE(scene);
        // Waiting for layout comes first, because the sizes and positions below are read from it.
        QVERIFY(scene.waitForLayout());
        QCOMPARE(scene.find("cardName")->property("text").toString(), QStringLiteral("Designer"));
        QCOMPARE(scene.find("cardRole")->property("text").toString(), QStringLiteral("All-knowing partner"));
        QStringList skills;
        for (QQuickItem *skill : itemsNamed(scene.root(), "cardSkill"))
            skills << skill->property("text").toString();
        // Four skills are given but only the first three are shown.
        QCOMPARE(skills, QStringList({"plan", "design", "build"}));
        // The card keeps its width and centres itself in the room it is given.
        QQuickItem *portrait = scene.find("portraitArea");
        // The portrait is the card's 110 plus 24. Its centre lands at x 92, half of the 184 the
        // card is given.
        QCOMPARE(portrait->width(), 110.0 + 24);
        QCOMPARE(portrait->mapToScene(QPointF(portrait->width() / 2, 0)).x(), 92.0);
        // 110 / 0.743 is about 148.05, the same height AgentCardLook gives the portrait.
        QCOMPARE(scene.find("cardFrame")->height(), 110.0 / 0.743);
        // The progress meter's place, 20 wider than the card, holds the
        // agent's compact meter, which takes no room while the growth daemon
        // does not answer.
        QQuickItem *meter = scene.find("progressMeter");
        // 130 is the card's 110 plus 20.
        QCOMPARE(meter->width(), 130.0);
        // The meter's item property holds the growth meter, which is checked for the card's agent
        // and compact mode.
        auto *growthMeter = meter->property("item").value<QQuickItem *>();
        QVERIFY(growthMeter);
        QCOMPARE(growthMeter->property("agentID").toString(), QStringLiteral("designer"));
        QCOMPARE(growthMeter->property("compact").toBool(), true);
        QCOMPARE(growthMeter->width(), 130.0);
        QCOMPARE(meter->height(), 0.0);
        // No skills, no column.
        scene.find("card")->setProperty("skills", QStringList());
        QVERIFY(!scene.find("cardSkills")->isVisible());
        // Text reads on the rail in both tones.
        for (const char *name : {"cardName", "cardRole"}) {
            QQuickItem *text = scene.find(name);
            // Each text must meet its required contrast against the darkest case behind it, and a
            // screenshot is saved under the text's name.
            QVERIFY2(Contrast::worstBehind(scene.window(), text, screenshotPath(QString("CardText-%1.png").arg(name)))
                         >= Contrast::required(text),
                     name);
        }
    }

    // Neither clip nor still: the first character of the name on the accent.
    void monogramWithoutMedia()
    {
        CastRoots roots;
        QmlScene scene(cardScene("designer"), {184, 300}, QColor("#ececee"));
        QVERIFY_SCENE(scene);
        // With no media, the monogram shows, the still exists but is hidden, and no clip view is
        // created at all.
        QVERIFY(scene.find("faceMonogram")->isVisible());
        QVERIFY(!scene.find("faceStill")->isVisible());
        QVERIFY(!scene.find("faceClip"));
        QQuickItem *monogram = scene.find("monogram");
        QCOMPARE(monogram->property("text").toString(), QStringLiteral("D"));
        QVERIFY(Contrast::worstBehind(scene.window(), monogram, screenshotPath("CardMonogram.png"))
                >= Contrast::required(monogram));
        // An empty displayName gives an empty monogram, as AgentCardLook::monogram("") does.
        scene.find("card")->setProperty("displayName", QString());
        QCOMPARE(monogram->property("text").toString(), QString());
        // The light grey of O takes the dark ink, which reads on it.
        scene.find("card")->setProperty("displayName", QStringLiteral("O"));
        scene.find("card")->setProperty("accentColor", StandardAgents::accentColor("o").value());
        // The wait lets the new name and accent be drawn before the contrast is measured.
        QVERIFY(scene.waitForLayout());
        QVERIFY(Contrast::worstBehind(scene.window(), monogram, screenshotPath("CardMonogramO.png"))
                >= Contrast::required(monogram));
    }

    // Only a still: it fills the portrait and is cropped.
    void aStillFillsThePortrait()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar.png", "avatar.png");
        QmlScene scene(cardScene("designer"), {184, 300}, QColor("#ececee"));
        QVERIFY_SCENE(scene);
        QQuickItem *still = scene.find("faceStill");
        QVERIFY(still->isVisible());
        QVERIFY(!scene.find("faceMonogram")->isVisible());
        QCOMPARE(still->property("fillMode").toInt(), 2); // Image.PreserveAspectCrop
        QQuickItem *frame = scene.find("cardFrame");
        // Points at x 55, half the frame's width, near the top (6) and near the bottom (142 of
        // about 148) both show the still's colour within 30. So the cropped still covers the
        // frame's height. QTRY allows for the image being drawn late.
        QTRY_VERIFY(looksLike(shownAt(scene.window(), frame, 55, 6), QColor("#3366cc"), 30));
        QVERIFY(looksLike(shownAt(scene.window(), frame, 55, 142), QColor("#3366cc"), 30));
    }

    // A clip and a still: the clip. Idle stands on its first frame; thinking plays it.
    void aClipWinsAndFollowsTheState()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar.png", "avatar.png");
        QmlScene scene(cardScene("designer"), {184, 300}, QColor("#ececee"));
        QVERIFY_SCENE(scene);
        QQuickItem *clipView = scene.find("faceClip");
        QVERIFY(clipView->isVisible());
        QVERIFY(!scene.find("faceStill")->isVisible());
        LoopingClip *clip = modelOf(scene)->clip();
        QVERIFY(clip);
        // The model's clip draws into the card's faceClip view.
        QCOMPARE(clip->videoOutput(), clipView);
        QQuickItem *frame = scene.find("cardFrame");
        // The clip's first frame is red, and the centre point (55, 74) waits up to 15 s for it.
        // Still being red after 800 ms shows idle does not play.
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(shownAt(scene.window(), frame, 55, 74), ClipColours::red), 15000);
        QTest::qWait(800);
        QVERIFY(looksLike(shownAt(scene.window(), frame, 55, 74), ClipColours::red));
        QCOMPARE(clip->rate(), 0.0);

        scene.find("card")->setProperty("interactionState", "thinking");
        // Setting the state property changes the clip's rate at once. Playing then reaches the
        // blue frames.
        QCOMPARE(clip->rate(), 0.6);
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(shownAt(scene.window(), frame, 55, 74), ClipColours::blue), 15000);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("AgentCardClipThinking.png")));
        scene.find("card")->setProperty("interactionState", "idle");
        // Back in idle, the view returns to the red first frame.
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(shownAt(scene.window(), frame, 55, 74), ClipColours::red), 15000);
    }

    // A tap: the portrait springs up and back, then tap(), then welcomeRequested().
    void aTapWakesThenSignalsInOrder()
    {
        CastRoots roots;
        QmlScene scene(cardScene("designer"), {184, 300}, QColor("#ececee"));
        QVERIFY_SCENE(scene);
        // The recorder connects before the click, so both signals are captured.
        ClickOrder clicks(scene.find<QObject>("card"));
        const QStringList &order = clicks.order;
        AgentCardModel *model = modelOf(scene);
        double peak = 1.0;
        // Keeps the highest wakeUpScale seen on each change, to measure the spring's overshoot.
        connect(model, &AgentCardModel::wakeUpScaleChanged, this,
                [&] { peak = std::max(peak, model->property("wakeUpScale").toDouble()); });
        QQuickItem *portrait = scene.find("portraitArea");
        scene.click(QmlScene::centreOf(portrait));
        // Both signals arrive during the click itself, tap first.
        QCOMPARE(order, QStringList({"tap", "welcomeRequested"}));
        // The wake-up peak lies between 1.04 and 1.1, and the scale settles back to 1.0 within 3
        // s.
        QTRY_VERIFY(peak > 1.04);
        QVERIFY(peak < 1.1);
        QTRY_COMPARE_WITH_TIMEOUT(model->property("wakeUpScale").toDouble(), 1.0, 3000);
        // The portrait's rounded corner takes no tap.
        scene.click(portrait->mapToScene(QPointF(1, 1)).toPoint());
        QCOMPARE(order.size(), 2);
    }

    // The listening and thinking badges' symbols are in the icon set.
    void theBadgeSymbolsDraw()
    {
        // The sheet fits two 96-pixel icons placed 100 apart.
        QImage sheet(200, 96, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int x = 0;
        for (const char *symbol : {"ear.fill", "gearshape.fill"}) {
            QVERIFY2(!DazerorIconProvider::iconPath(symbol).isEmpty(), symbol);
            const QImage icon = DazerorIconProvider::render(symbol, QColor("#6a3de8"), QSize(96, 96));
            int inked = 0;
            for (int py = 0; py < icon.height(); ++py)
                for (int px = 0; px < icon.width(); ++px)
                    inked += qAlpha(icon.pixel(px, py)) > 200;
            // More than an eighth of 96 × 96, that is 1152 pixels, must be inked, and the top-left
            // corner must stay fully transparent.
            QVERIFY2(inked > 96 * 96 / 8, symbol);
            QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
            painter.drawImage(x, 0, icon);
            x += 100;
        }
        painter.end();
        QVERIFY(sheet.save(screenshotPath("CardBadgeSymbols.png")));
    }

    // One card in each state, selected, for a person to look at.
    void screenshotOfTheStates()
    {
        CastRoots roots;
        // Five cards, each 150 wide with 10 between them and x 10, fill exactly 10 + 5 × 150 + 4 ×
        // 10 = 800. Each card's role text is its state name.
        QmlScene scene(R"(
Rectangle {
    width: 800; height: 290; color: Surface.colours.window
    Row {
        x: 10; y: 20; spacing: 10
        Repeater {
            model: ["idle", "wakingUp", "listening", "thinking", "speaking"]
            AgentCardView {
                required property string modelData
                objectName: "card_" + modelData
                width: 150
                agentID: "companion"; displayName: "Companion"; role: modelData
                accentColor: "#9c70f0"; skills: ["guide", "recall", "voice-first", "hardware-recommend"]
                isSelected: true; interactionState: modelData
            }
        }
    }
}
)",
                       {800, 290});
        QVERIFY_SCENE(scene);
        QVERIFY(scene.find("card_listening"));
        // QTRY waits until the overlays have appeared before checking the thinking and speaking
        // ones.
        QTRY_VERIFY(visibleItem(scene.root(), "listeningBadge"));
        QVERIFY(visibleItem(scene.root(), "thinkingOverlay"));
        QVERIFY(visibleItem(scene.root(), "speakingOverlay"));
        // The 400 ms pause lets the animations move before the window is grabbed.
        QTest::qWait(400);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("AgentCardStates.png")));
    }
};

DZ_TEST(AgentCardViewTest)
#include "tst_AgentCardView.moc"
