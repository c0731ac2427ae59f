/*
 * Builds MainCanvasV2 in a QmlScene over a CanvasRig and checks its layout, the corner figure, the
 * sheets it hosts, the header's chip row and the brand mark. canvasScene writes the QML for the
 * canvas at a given size, and slot writes a Component for one of its view properties, so each test
 * fills in or nulls out just the views it needs. Tests find items by objectName, compare their
 * scene rectangles, drive input through the window and save screenshots into the rig's artifacts
 * directory. A fresh rig is built before every test and dropped after it, and a test that needs a
 * different chat reply replaces the rig before it builds the scene.
 */
#include "CanvasRig.h"

#include "support/TestMain.h"

#include "App/MainCanvasState.h"
#include "Core/DazerorThoughtStream.h"
#include "Platform/NotificationCenter.h"

#include "support/Contrast.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace std::chrono_literals;

namespace {

// Stand-ins for the partner views this build does not have yet, each with
// the properties the canvas hands them and a colour to be seen by.
const QByteArray growthToast = "Rectangle { objectName: 'toast'; width: 220; height: 44; color: 'orange' }";
// Writes a Rectangle of the given size carrying the agentID, isSpeaking and isWorking properties
// the canvas sets on its embodied agent view.
QByteArray embodiedAgent(int width, int height)
{
    return "Rectangle { objectName: 'avatar'; property string agentID; property bool isSpeaking;"
           " property bool isWorking; width: " + QByteArray::number(width) + "; height: "
           + QByteArray::number(height) + "; color: '#8000c0ff' }";
}
// A console filling a 1280 by 800 canvas and painted green, so a pixel read can tell it apart from
// anything drawn over it.
const QByteArray brainConsole = "Rectangle { objectName: 'console'; property bool isOpen; property QtObject chat;"
                                " implicitWidth: 1280; implicitHeight: 800; color: 'green' }";
// Writes a modal, focused Popup centred in the overlay with every property the canvas may set on a
// sheet, and a Done button named closeButton that closes it, so a test can close the sheet by
// clicking.
QByteArray sheetStandIn(const QByteArray &name)
{
    return "Popup { objectName: '" + name + "'; property string agentID; property string url; property var server;"
           " property string kind; width: 320; height: 200; anchors.centerIn: Overlay.overlay; modal: true;"
           " focus: true; Button { objectName: 'closeButton'; text: 'Done'; onClicked: close() } }";
}

// The size goes into the QML and the extra lines are written inside the object, so they set or
// override the canvas's own properties.
QByteArray canvasScene(const QByteArray &extra = {}, const QSize &size = {1280, 800})
{
    return "MainCanvasV2 { width: " + QByteArray::number(size.width()) + "; height: "
           + QByteArray::number(size.height()) + "\n" + extra + "\n}";
}

// What the item and everything under it paint, in scene coordinates: the
// rectangles of the items that draw (not of those that only hold others),
// cut to those of the items that clip.
QRectF drawnRect(const QQuickItem *item)
{
    // A hidden or fully transparent item paints nothing, and neither do its children.
    if (!item->isVisible() || item->opacity() <= 0)
        return {};
    // Only items with contents count their own rectangle; an item that only holds others adds just
    // what its children paint.
    QRectF drawn = item->flags().testFlag(QQuickItem::ItemHasContents) ? sceneRect(item) : QRectF();
    for (const QQuickItem *child : item->childItems())
        drawn |= drawnRect(child);
    // A clipping item cuts the union to its own rectangle: a 100 by 100 clipping holder with a
    // child reaching 20 past its right edge reports only its 100 by 100.
    return item->clip() ? drawn & sceneRect(item) : drawn;
}

// Writes "name: Component { view }" on a line of its own, which fills the canvas property of that
// name with the view.
QByteArray slot(const QByteArray &name, const QByteArray &view)
{
    return name + ": Component { " + view + " }\n";
}

// Escape goes to the active window's focus.
bool activate(QmlScene &scene)
{
    // Asked again until granted: a window another test shows may take the
    // focus meanwhile, and a loaded machine can take seconds to hand it over.
    return QTest::qWaitFor([&] {
        // Activation is only requested again while the window is inactive; each try waits up to
        // 500 ms, and the whole wait gives up after 25 seconds.
        if (!scene.window().isActive())
            scene.window().requestActivate();
        return QTest::qWaitForWindowActive(&scene.window(), 500);
    }, 25000);
}

// The voice output as the canvas reads it: one published flag.
class SpeechStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking MEMBER speaking NOTIFY isSpeakingChanged)
public:
    // Published as isSpeaking through MEMBER, so QML reads the field directly; change it through
    // setSpeaking, as writing the field alone emits no change signal.
    bool speaking = false;
    void setSpeaking(bool on)
    {
        speaking = on;
        emit isSpeakingChanged();
    }
signals:
    void isSpeakingChanged();
};

void wheelAt(QmlScene &scene, const QPoint &at, int delta)
{
    // The delta goes in y only with no pixel delta, as a mouse wheel sends it, and sendEvent
    // delivers it to the window at once rather than through the event queue.
    QWheelEvent event(at, scene.window().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&scene.window(), &event);
}

// The host's current property holds the sheet it has built; null means no sheet exists at the
// moment.
QObject *sheetOf(const QmlScene &scene, const char *host)
{
    return scene.find<QObject>(host)->property("current").value<QObject *>();
}

} // namespace

class MainCanvasViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CanvasRig> m_rig;

private slots:
    void init() { m_rig = std::make_unique<CanvasRig>(); }
    void cleanup() { m_rig.reset(); }

    void layoutAt1280By800()
    {
        QmlScene scene(canvasScene(slot("growthToastView", growthToast) + slot("embodiedAgentView", embodiedAgent(120, 160))),
                       {1280, 800});
        QVERIFY_SCENE(scene);
        const QRectF brand = sceneRect(scene.find("brandFrame"));
        QCOMPARE(brand.size(), QSizeF(214, 38));
        QCOMPARE(brand.topLeft(), QPointF(24, 12));
        QCOMPARE(scene.find("canvasHeader")->height(), 62.0);
        const QRectF rail = sceneRect(scene.find("railRegion"));
        QCOMPARE(rail.width(), 220.0);
        QCOMPARE(rail.top(), 62.0);
        QCOMPARE(rail.bottom(), 800.0);
        // Starting at 221, one past the rail's 220, leaves a one-pixel line between the rail and
        // the chat column.
        QCOMPARE(sceneRect(scene.find("chatColumnRegion")).left(), 221.0);

        // The toast stands in the header's free stretch, between the brand and the chips.
        const QRectF toast = sceneRect(scene.find("toast"));
        // Centred in the 62-high header: (62 − 44) / 2 = 9 from its top.
        QCOMPARE(toast.top(), (62.0 - 44) / 2);
        QVERIFY(toast.left() >= brand.right());
        // Its right edge is held 12 short of the chip scroller's left.
        QCOMPARE(toast.right(), sceneRect(scene.find("chipScroller")).left() - 12);
        QQuickItem *avatar = scene.find("avatar");
        const QRectF avatarRect = sceneRect(avatar);
        // 34 in from the window's right edge, the same margin the message list adds to the
        // figure's width as its trailing inset.
        QCOMPARE(avatarRect.right(), 1280.0 - 34);
        // It stands 28 above what the chat column holds at its foot.
        const qreal foot = scene.find("chatColumn")->property("footHeight").toReal();
        QVERIFY(foot > 0);
        // With a foot of 120, for instance, the avatar's bottom would be 800 − 120 − 28 = 652.
        QCOMPARE(avatarRect.bottom(), 800.0 - foot - 28);
        QVERIFY(avatarRect.bottom() <= sceneRect(scene.find("composerEditor")).top());
        QCOMPARE(avatar->property("agentID").toString(), QStringLiteral("designer"));
        QCOMPARE(avatar->property("isWorking").toBool(), false);
        // The avatar's agentID follows the chat's target without the scene being rebuilt.
        m_rig->chat->setTargetAgent(QStringLiteral("lex"));
        QCOMPARE(avatar->property("agentID").toString(), QStringLiteral("lex"));

        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/main-canvas-1280x800.png"));
    }

    // The cast's own figure in the corner: the chat's agent, ready or
    // routing while a turn runs, over the message list and clear of the composer.
    void theCornerShowsTheChatsAgent()
    {
        // Replaced before the scene exists, so the canvas binds this rig's chat, built with a
        // reply and a time of 3000 ms.
        m_rig = std::make_unique<CanvasRig>(R"({"text": "ok"})", std::chrono::milliseconds(3000));
        QmlScene scene(canvasScene(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *status = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((status = scene.find("embodiedStatus")) != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Designer ready"), 10000);
        QQuickItem *column = scene.find("embodiedColumn");
        QTRY_VERIFY_WITH_TIMEOUT(column->opacity() > 0.99, 5000);
        QQuickItem *layer = scene.find("embodiedAgentLayer");
        const QRectF figure = sceneRect(layer);
        QCOMPARE(figure.right(), 1280.0 - 34);
        QVERIFY(figure.bottom() <= sceneRect(scene.find("composerEditor")).top());
        // The figure's layer is disabled, so presses over it fall through to the list beneath.
        QVERIFY(!layer->isEnabled());
        QQuickItem *list = scene.find("messagesList");
        // The list reserves the layer's width plus the 34 margin at its trailing side: a 200-wide
        // layer would give an inset of 234.
        QCOMPARE(list->property("trailingInset").toReal(), layer->width() + 34);
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/corner-figure-ready.png"));

        // The figure stands over the list, which keeps its clicks: a press there
        // finds no enabled item of the figure.
        QVERIFY(sceneRect(list).contains(figure.center()));

        m_rig->chat->send(QStringLiteral("make a login page"));
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->chat->isSending(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Designer routing"), 5000);
        QVERIFY(scene.find("embodiedRing")->isVisible());
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/corner-figure-routing.png"));
        // Waits up to 20 seconds for the turn to end before the status must return to ready.
        QVERIFY(m_rig->waitForTurn(20000));
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Designer ready"), 5000);

        // A click on the rail's overlord card brings the overlord's own figure,
        // shown though the turn's stage banner has made the list short.
        QQuickItem *overlordCard = nullptr;
        // The card's item property is polled until the card has been built.
        QTRY_VERIFY_WITH_TIMEOUT((overlordCard = scene.find("railCard_overlord")->property("item").value<QQuickItem *>()),
                                 5000);
        scene.click(QmlScene::centreOf(overlordCard));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->chat->targetAgent(), QStringLiteral("overlord"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("agentOverlordFigure"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(column->opacity() > 0.99, 5000);
        QVERIFY(layer->property("item").value<QQuickItem *>()->isVisible());
        // drawnRect takes in everything the overlord's figure paints, so any overlap with the
        // agent picker is caught, not just that of the layer's own rectangle.
        QVERIFY(!drawnRect(layer).intersects(sceneRect(scene.find("agentPicker"))));
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/corner-figure-overlord.png"));
    }

    // While the voice output speaks the figure says so, larger; and over a
    // long conversation the wheel and a drag on the figure move the list
    // beneath it.
    void theSpeakingFigureLeavesTheListItsInput()
    {
        // Fourteen wrapping greetings make the list far taller than its view, so it can scroll
        // beneath the figure.
        for (int i = 0; i < 14; ++i)
            m_rig->chat->appendAgentGreeting(QStringLiteral("Greeting number %1, long enough to wrap over a line or two "
                                                            "of the message list.").arg(i),
                                             QStringLiteral("designer"), QColor(94, 92, 230));
        QmlScene scene(canvasScene(), {1280, 800});
        QVERIFY_SCENE(scene);
        SpeechStandIn speech;
        // The state is given the voice output, from which the figure reads isSpeaking.
        stateOf(scene)->setVoiceOutput(&speech);
        QQuickItem *status = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((status = scene.find("embodiedStatus")) != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("embodiedColumn")->opacity() > 0.99, 5000);
        speech.setSpeaking(true);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Designer speaking"), 5000);
        // Speaking grows the avatar frame to 194 high.
        QTRY_COMPARE_WITH_TIMEOUT(scene.find("embodiedAvatarFrame")->height(), 194.0, 5000);
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/corner-figure-speaking.png"));
        const double worst = Contrast::worstBehind(scene.window(), status);
        // The status text must reach the contrast Contrast::required asks of it against the worst
        // pixel behind it; the measured value is printed on failure.
        QVERIFY2(worst >= Contrast::required(status), qPrintable(QString::number(worst)));
        QQuickItem *layer = scene.find("embodiedAgentLayer");
        const QRectF figure = drawnRect(layer);
        auto *bubbles = scene.find("messagesList")->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *bubble : bubbles->childItems()) {
            // Only visible items with a shownText property are taken as message bubbles; none of
            // them may lie under anything the figure paints.
            if (bubble->isVisible() && bubble->property("shownText").isValid())
                QVERIFY2(!figure.intersects(sceneRect(bubble)), qPrintable(QDebug::toString(sceneRect(bubble))));
        }

        QQuickItem *list = scene.find("messagesList");
        // At least 200 of content beyond the view's height leaves the wheel and the drag room to
        // move the list.
        QTRY_VERIFY_WITH_TIMEOUT(list->property("contentHeight").toReal() > list->height() + 200, 10000);
        // The list has followed the conversation down to its newest message.
        QTRY_VERIFY_WITH_TIMEOUT(list->property("contentY").toReal() - list->property("originY").toReal() > 400, 10000);
        const QPoint overFigure = sceneRect(scene.find("embodiedAvatarFrame")).center().toPoint();
        QVERIFY(sceneRect(list).contains(overFigure));
        const qreal atEnd = list->property("contentY").toReal();
        // A positive delta of 360, three standard notches of 120, scrolls towards the top,
        // lowering contentY by more than 40.
        wheelAt(scene, overFigure, 360);
        QTRY_VERIFY_WITH_TIMEOUT(list->property("contentY").toReal() < atEnd - 40, 5000);
        // A drag upwards from the figure pulls the list back down.
        const qreal before = list->property("contentY").toReal();
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, overFigure);
        // Eight steps of 15 pixels, 16 ms apart, move the pointer 120 up; the list follows the
        // drag and contentY rises.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(&scene.window(), overFigure - QPoint(0, step * 15), 16);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, overFigure - QPoint(0, 120), 16);
        QTRY_VERIFY_WITH_TIMEOUT(list->property("contentY").toReal() > before + 40, 5000);
        speech.setSpeaking(false);
        QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(), QStringLiteral("Designer ready"), 5000);
    }

    // The figure keeps below the chat header, whose agent picker it would
    // hide, and above the composer and the build bar, in either mode; on a
    // short canvas it shrinks its stage into the room between them, or, with
    // too little room, is not shown and the list takes its width back.
    void theFigureStaysOffTheChatHeader_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("agent");
        QTest::newRow("plan, 1280 by 800") << "plan" << QSize(1280, 800) << true << "designer";
        QTest::newRow("design, 1280 by 800") << "design" << QSize(1280, 800) << true << "designer";
        // The tallest figure: the overlord's body and its mind sphere.
        QTest::newRow("design, 1280 by 800, overlord") << "design" << QSize(1280, 800) << true << "overlord";
        QTest::newRow("plan, 1280 by 560") << "plan" << QSize(1280, 560) << true << "designer";
        // In design mode 560 high leaves too little room between the chat header and the composer,
        // so the figure is not shown.
        QTest::newRow("design, 1280 by 560") << "design" << QSize(1280, 560) << false << "designer";
    }
    void theFigureStaysOffTheChatHeader()
    {
        QFETCH(QString, mode);
        QFETCH(QSize, size);
        QFETCH(bool, shown);
        QFETCH(QString, agent);
        // value() takes the mode as recognised, so each row must name a mode
        // ChatModes::fromRawValue accepts.
        m_rig->chat->setMode(ChatModes::fromRawValue(mode).value());
        m_rig->chat->setTargetAgent(agent);
        QmlScene scene(canvasScene({}, size), size);
        QVERIFY_SCENE(scene);
        QQuickItem *figureView = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((figureView = scene.find("embodiedAgentLayer")->property("item").value<QQuickItem *>()),
                                 10000);
        QQuickItem *list = scene.find("messagesList");
        QQuickItem *layer = scene.find("embodiedAgentLayer");
        // Whether the figure shows is settled by layout, so it is polled against the row's
        // expectation.
        QTRY_COMPARE_WITH_TIMEOUT(figureView->isVisible(), shown, 5000);
        const QString screenshot = CanvasRig::artifactsDir() + "/corner-figure-" + agent + "-" + mode + "-"
                                   + QString::number(size.height()) + ".png";
        if (!shown) {
            // A hidden figure gives its width back: the layer is zero wide and the list reserves
            // nothing at its trailing side.
            QCOMPARE(layer->width(), 0.0);
            QTRY_COMPARE(list->property("trailingInset").toReal(), 0.0);
            QVERIFY(scene.window().grabWindow().save(screenshot));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("embodiedColumn")->opacity() > 0.99, 5000);
        if (agent == QLatin1String("overlord"))
            QTRY_VERIFY_WITH_TIMEOUT(scene.find("agentOverlordFigure"), 10000);
        QTRY_COMPARE(list->property("trailingInset").toReal(), layer->width() + 34);
        // Everything it draws, the figure and its floor glow included.
        const QRectF figure = drawnRect(layer);
        QVERIFY(scene.window().grabWindow().save(screenshot));
        QVERIFY2(!figure.intersects(sceneRect(scene.find("agentPicker"))), qPrintable(QDebug::toString(figure)));
        // Checked on what the figure draws, not on the layer, so a glow spilling above the layer
        // is caught too.
        QVERIFY(figure.top() >= sceneRect(scene.find("chatHeader")).bottom());
        const QRectF stand = sceneRect(layer);
        QVERIFY(stand.bottom() <= sceneRect(scene.find("composerEditor")).top());
        if (QQuickItem *build = scene.find("buildButton"))
            QVERIFY(!figure.intersects(sceneRect(build)));
        // The stand lies wholly inside the list, which keeps the area the figure stands on.
        QVERIFY(sceneRect(list).contains(stand));
    }

    // Nine wide chips at the smallest window: the row scrolls, the brand
    // mark keeps its frame and nothing covers it.
    void chipsNeverCoverTheBrandMark()
    {
        QmlScene scene(canvasScene(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *chips = scene.find("statusChips");
        // Nine 150-wide chips need 1350, more than the whole 1280 canvas, so the row has to
        // scroll.
        for (int chip = 0; chip < 9; ++chip) {
            // Given the row as both parent object and parent item, so the chips are owned by it
            // and laid out in it.
            auto *item = new QQuickItem(chips);
            item->setParentItem(chips);
            item->setSize({150, 28});
        }
        QQuickItem *scroller = scene.find("chipScroller");
        QTRY_VERIFY(scroller->property("interactive").toBool());
        const QRectF brand = sceneRect(scene.find("brandFrame"));
        QCOMPARE(brand.size(), QSizeF(214, 38));
        // The scroller keeps at least 14 clear of the brand's right edge and ends 24 in from the
        // window's right.
        QVERIFY(sceneRect(scroller).left() >= brand.right() + 14);
        QCOMPARE(sceneRect(scroller).right(), 1280.0 - 24);
        QVERIFY(scroller->property("clip").toBool());
    }

    // Without partners every layer is empty and nothing fails.
    void missingPartnersLeaveTheirPlacesEmpty()
    {
        // The sheets in this build are taken out as lacking ones.
        QmlScene scene(canvasScene("briefingSheet: null\nmobileInstallSheet: null\nglassesConnectSheet: null"), {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(!scene.find("toast") && !scene.find("avatar"));
        MainCanvasState *state = stateOf(scene);
        QVERIFY(!state->mobileAppServer());
        state->setBrainConsoleOpen(true);
        state->setShowingMobileInstall(true);
        // A brief presented with an agent would build the briefing sheet if the canvas had a view
        // for it.
        m_rig->briefing.present(QStringLiteral("file:///brief.mp4"), QStringLiteral("designer"));
        QTest::qWait(50);
        QVERIFY(!sheetOf(scene, "mobileInstallSheetHost") && !sheetOf(scene, "briefingSheetHost"));
        // After a short wait neither host has built a sheet, and the briefing was never dismissed.
        QCOMPARE(m_rig->briefing.dismissals, 0);
    }

    void clicksGoThroughTheAvatarToTheComposerAndTheDrawer()
    {
        QmlScene scene(canvasScene(slot("embodiedAgentView", embodiedAgent(1000, 770))), {1280, 800});
        QVERIFY_SCENE(scene);
        // The figure stands clear of the composer, which takes its clicks.
        QQuickItem *editor = scene.find("composerEditor");
        // The 1000 by 770 avatar still leaves the editor clear, so clicking the editor gives it
        // focus.
        QVERIFY(!sceneRect(scene.find("avatar")).intersects(sceneRect(editor)));
        scene.click(QmlScene::centreOf(editor));
        QTRY_VERIFY(editor->hasActiveFocus());

        MainCanvasState *state = stateOf(scene);
        state->setShowTopology(true);
        QQuickItem *close = scene.find("topologyClose");
        QTRY_COMPARE(sceneRect(close).right(), 1280.0 - 16);
        // The topology close button lies inside the avatar's rectangle, yet the click reaches it
        // and clears showTopology.
        QVERIFY(sceneRect(scene.find("avatar")).contains(QmlScene::centreOf(close)));
        scene.click(QmlScene::centreOf(close));
        QVERIFY(!state->showTopology());
    }

    void briefPreparingPillStaysAboveTheBrainConsole()
    {
        QmlScene scene(canvasScene(slot("brainConsoleView", brainConsole)), {1280, 800});
        QVERIFY_SCENE(scene);
        MainCanvasState *state = stateOf(scene);
        // Out of sight until a brief is first prepared, so not built before.
        QVERIFY(!scene.find("briefPreparingPill"));
        state->setBrainConsoleOpen(true);
        QQuickItem *console = nullptr;
        QTRY_VERIFY((console = scene.find("console")));
        QCOMPARE(console->property("chat").value<QObject *>(), m_rig->chat.get());

        // prepare(true, text) shows the pill with that status; prepare(false) hides it again.
        m_rig->briefing.prepare(true, QStringLiteral("Preparing Designer's brief…"));
        QQuickItem *pill = nullptr;
        QTRY_VERIFY((pill = scene.find("briefPreparingPill")));
        // It slides in from above the canvas, the first time too.
        QVERIFY(sceneRect(pill).top() < 16.0);
        QTRY_COMPARE(sceneRect(pill).top(), 16.0);
        QTRY_COMPARE(pill->opacity(), 1.0);
        QCOMPARE(scene.find("briefPreparingStatus")->property("text").toString(), QStringLiteral("Preparing Designer's brief…"));
        QVERIFY(sceneRect(console).contains(QmlScene::centreOf(pill)));
        // The pixel at the pill's centre is not the console's green, so the pill is drawn over the
        // console.
        QVERIFY(scene.window().grabWindow().pixelColor(QmlScene::centreOf(pill)) != QColor(Qt::green));

        // A long status stays one line inside the canvas.
        m_rig->briefing.prepare(true, QString(500, QLatin1Char('w')));
        QQuickItem *status = scene.find("briefPreparingStatus");
        QVERIFY(status->property("truncated").toBool());
        // 500 characters overflow the line: the status reports truncation and the pill stays no
        // wider than the canvas less 48.
        QVERIFY(sceneRect(pill).width() <= 1280 - 48);

        m_rig->briefing.prepare(false);
        QTRY_VERIFY(!pill->isVisible());
        // The console closes itself through its binding.
        console->setProperty("isOpen", false);
        // Writing isOpen on the console flows back into the state's brainConsoleOpen.
        QVERIFY(!state->brainConsoleOpen());
    }

    // The real soul dashboard sheet: its own close forgets the tab, the
    // window's dismissals keep it.
    void soulDashboardSheet()
    {
        // Opening and closing a sheet leaves nothing in the log.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
        QmlScene scene(canvasScene(), {1280, 800});
        QVERIFY_SCENE(scene);
        // The Escape presses below need the window active.
        QVERIFY(activate(scene));
        MainCanvasState *state = stateOf(scene);
        state->setSoulDashboardInitialTab(QStringLiteral("briefs"));
        state->setSoulDashboardAgent(QStringLiteral("designer"));
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = sheetOf(scene, "soulDashboardSheetHost")) && sheet->property("opened").toBool());
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("designer"));
        QCOMPARE(sheet->property("initialTab").toString(), QStringLiteral("briefs"));

        auto *closeButton = sheet->findChild<QQuickItem *>(QStringLiteral("closeButton"));
        QVERIFY(closeButton);
        scene.click(QmlScene::centreOf(closeButton));
        // The sheet's own Done button clears both the agent and the tab.
        QTRY_VERIFY(!sheetOf(scene, "soulDashboardSheetHost"));
        QVERIFY(state->soulDashboardAgent().isNull());
        QCOMPARE(state->soulDashboardInitialTab(), QString());

        state->setSoulDashboardInitialTab(QStringLiteral("briefs"));
        state->setSoulDashboardAgent(QStringLiteral("designer"));
        QTRY_VERIFY((sheet = sheetOf(scene, "soulDashboardSheetHost")) && sheet->property("opened").toBool());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        // Escape is the window's dismissal: the agent clears and the tab stays for the next
        // opening.
        QTRY_VERIFY(!sheetOf(scene, "soulDashboardSheetHost"));
        QVERIFY(state->soulDashboardAgent().isNull());
        QCOMPARE(state->soulDashboardInitialTab(), QStringLiteral("briefs"));

        state->openSoulsAndTraining();
        QTRY_VERIFY((sheet = sheetOf(scene, "soulDashboardSheetHost")) && sheet->property("opened").toBool());
        // Reopening through souls and training shows the tab that was kept.
        QCOMPARE(sheet->property("initialTab").toString(), QStringLiteral("briefs"));
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(state->soulDashboardAgent().isNull());
    }

    void briefVideoSheet()
    {
        // Opening and closing a sheet leaves nothing in the log.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
        QmlScene scene(canvasScene(slot("briefingSheet", sheetStandIn("briefSheet"))), {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(activate(scene));
        BriefingStandIn &briefing = m_rig->briefing;

        // A URL without its agent builds no sheet.
        briefing.present(QStringLiteral("file:///brief.mp4"), QString());
        // The pause gives a sheet time to appear before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!sheetOf(scene, "briefingSheetHost"));

        briefing.present(QStringLiteral("file:///brief.mp4"), QStringLiteral("designer"));
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = sheetOf(scene, "briefingSheetHost")) && sheet->property("opened").toBool());
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("designer"));
        QCOMPARE(sheet->property("url").toString(), QStringLiteral("file:///brief.mp4"));
        scene.click(QmlScene::centreOf(sheet->findChild<QQuickItem *>(QStringLiteral("closeButton"))));
        QTRY_VERIFY(!sheetOf(scene, "briefingSheetHost"));
        // Counted after a pause, so a second, late dismissal from the same close would be seen.
        QTest::qWait(50);
        QCOMPARE(briefing.dismissals, 1);

        briefing.present(QStringLiteral("file:///other.mp4"), QStringLiteral("companion"));
        QTRY_VERIFY((sheet = sheetOf(scene, "briefingSheetHost")) && sheet->property("opened").toBool());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheetOf(scene, "briefingSheetHost"));
        QTest::qWait(50);
        // Escape dismisses the brief once more, so the count reaches two and no sheet is rebuilt.
        QCOMPARE(briefing.dismissals, 2);
        QVERIFY(!sheetOf(scene, "briefingSheetHost"));
    }

    void flagSheetsCloseEitherWay_data()
    {
        QTest::addColumn<QByteArray>("slotName");
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("byEscape");
        // Each flag sheet is closed once by Escape and once by a click outside it.
        QTest::newRow("phone web app, Escape") << QByteArray("mobileInstallSheet") << QByteArray("showingMobileInstall") << true;
        QTest::newRow("phone web app, outside") << QByteArray("mobileInstallSheet") << QByteArray("showingMobileInstall") << false;
        QTest::newRow("glasses, Escape") << QByteArray("glassesConnectSheet") << QByteArray("showingGlassesConnect") << true;
        QTest::newRow("glasses, outside") << QByteArray("glassesConnectSheet") << QByteArray("showingGlassesConnect") << false;
    }

    void flagSheetsCloseEitherWay()
    {
        // Opening and closing a sheet leaves nothing in the log.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
        QFETCH(QByteArray, slotName);
        QFETCH(QByteArray, flag);
        QFETCH(bool, byEscape);
        QmlScene scene(canvasScene(slot(slotName, sheetStandIn("flagSheet"))), {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(activate(scene));
        MainCanvasState *state = stateOf(scene);
        // The flag is set by property name, so one test drives both sheets.
        state->setProperty(flag, true);
        QObject *sheet = nullptr;
        // Maps the slot to the host the canvas keeps for that sheet.
        const char *host = slotName == "mobileInstallSheet" ? "mobileInstallSheetHost" : "glassesConnectSheetHost";
        QTRY_VERIFY((sheet = sheetOf(scene, host)) && sheet->property("opened").toBool());
        if (byEscape)
            QTest::keyClick(&scene.window(), Qt::Key_Escape);
        else
            scene.click({20, 780});
        // Either way of closing must clear the state's flag.
        QTRY_VERIFY(!state->property(flag).toBool());
    }

    void brandMarkHoverAndClick()
    {
        // A full ContentView scene, whose root carries the oBrainOpen flag the mark's click sets.
        QmlScene scene("ContentView { width: 1280; height: 800 }", {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *mark = nullptr;
        QTRY_VERIFY((mark = scene.find("brandMark")));
        const QPoint centre = QmlScene::centreOf(mark);
        const QStringList phrases{"the team is listening", "Designer just baked a new skill",
                                  "fresh brief ready for Companion", "saving you tokens", "routing local-first…"};
        // The shared thought stream's cursor carries over from earlier use, so the phrases are
        // read from its current position.
        const int first = DazerorThoughtStream::shared().cursor();
        for (int hover = 0; hover < 6; ++hover) {
            // Moving away first makes every pass a fresh hover.
            scene.hover({5, 700});
            scene.hover(centre);
            QTRY_VERIFY(mark->findChild<QObject *>("thoughtPopover")->property("visible").toBool());
            // Each hover shows the next phrase; six hovers over five phrases wrap round, so from
            // cursor 3 the sixth shows phrase (3 + 5) % 5 = 3.
            QCOMPARE(mark->property("hoverThought").toString(), phrases.at((first + hover) % phrases.size()));
            scene.hover({640, 500});
            QTRY_VERIFY(!mark->findChild<QObject *>("thoughtPopover")->property("visible").toBool());
        }
        QCOMPARE(scene.find("brandFrame")->property("tooltip").toString(),
                 QStringLiteral("Dazeror — click to open the brain · hover for live thoughts"));

        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        scene.click(QmlScene::centreOf(scene.find("wordMark")));
        scene.click(QmlScene::centreOf(scene.find("tagLine")));
        // Only the mark itself opens the brain: clicks on the word mark and the tag line post
        // nothing.
        QCOMPARE(posts.count(), 0);
        QVERIFY(!scene.root()->property("oBrainOpen").toBool());
        scene.click(centre);
        QCOMPARE(posts.count(), 1);
        QCOMPARE(posts.at(0).at(0).toString(), QStringLiteral("dazeror.openOBrain"));
        QCOMPARE(posts.at(0).at(1).toMap(), QVariantMap());
        // The mark posts dazeror.openOBrain with an empty payload, and the root's oBrainOpen turns
        // on.
        QVERIFY(scene.root()->property("oBrainOpen").toBool());
    }

    void brandColoursInLightAndDark_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void brandColoursInLightAndDark()
    {
        QFETCH(QString, scheme);
        // The scheme is set by name on the canvas.
        QmlScene scene(canvasScene("colorScheme: '" + scheme.toLatin1() + "'"), {1280, 800});
        QVERIFY_SCENE(scene);
        // The brand dot and the glow's border keep one colour in both schemes, the glow's alpha
        // rounding to 24 percent.
        QCOMPARE(scene.find("brandDot")->property("color").value<QColor>(), QColor::fromRgbF(0.02f, 0.71f, 0.83f));
        const QColor glow = scene.find("brandGlow")->property("border").value<QObject *>()->property("color").value<QColor>();
        QCOMPARE(glow.name(), QColor::fromRgbF(0.196f, 0.678f, 0.902f).name());
        QCOMPARE(qRound(glow.alphaF() * 100), 24);
        const QColor word = scene.find("wordMark")->property("color").value<QColor>();
        // The word mark alone follows the scheme: light text in dark mode, dark text in light.
        QCOMPARE(word.lightness() > 128, scheme == QLatin1String("dark"));
    }
};

DZ_TEST(MainCanvasViewTest)
#include "tst_MainCanvasView.moc"
