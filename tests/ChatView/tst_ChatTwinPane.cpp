/*
 * Opens the chat pane's Twin mode through the header's mode menu and checks that the twin page
 * loads from a temporary resource bundle, takes focus and is painted in the window. A HeaderRig
 * supplies the chat whose target agent the twin view must receive. The bundle root points at a
 * temporary directory holding a painted page, and a scope guard resets it when the test returns,
 * whether it passes or fails. The final checks sample pixels from a window grab and measure the
 * contrast of the header texts against what lies behind them.
 */
#include "HeaderRig.h"

#include "support/Contrast.h"
#include "support/PageProbe.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Platform/ResourceBundle.h"

#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// Looks the name up with find first, and falls back to itemBelow from the window's content item
// when find returns null.
QQuickItem *twinSceneItem(QmlScene &scene, const QString &name)
{
    if (QQuickItem *found = scene.find(name))
        return found;
    return QmlScene::itemBelow(scene.window().contentItem(), name);
}

// A twin page that paints something, so the screenshot shows the page.
constexpr char paintedTwinPage[] =
    "<html><head><title>bundled twin</title><style>"
    "html,body{margin:0;height:100%;background:transparent}"
    "#orb{position:absolute;left:50%;top:50%;width:160px;height:160px;margin:-80px;border-radius:50%;"
    "background:#3366cc}"
    "</style></head><body><div id='orb'></div></body></html>";

} // namespace

// The chat pane's Twin mode, chosen in its header's mode menu, shows the
// twin pane with the chat's agent.
class ChatTwinPaneTest : public QObject
{
    Q_OBJECT

private slots:
    void twinModeShowsTheTwinPage()
    {
        QTemporaryDir bundle;
        // The page is written to Brain/twin.html under the bundle, which is the path the URL check
        // below expects.
        writeFile(bundle.filePath("Brain/twin.html"), paintedTwinPage);
        ResourceBundle::setRoot(bundle.path());
        // Resets the bundle root when the test ends, including when a failed check returns early.
        const auto restore = qScopeGuard([] { ResourceBundle::setRoot({}); });
        HeaderRig rig;
        QmlScene scene("Rectangle { width: 760; height: 560; color: Surface.colours.window\n"
                       "  ChatPane { objectName: 'pane'; anchors.fill: parent } }",
                       {760, 560});
        QVERIFY_SCENE(scene);

        // Opens the menu, waits for the popup to open and for layout, and then clicks the Twin
        // row. The row is looked up again on each use because it exists only once the popup has
        // opened.
        scene.click(QmlScene::centreOf(scene.find("modeMenuLabel")));
        QTRY_VERIFY(scene.find<QObject>("modeMenuPopup")->property("opened").toBool());
        QVERIFY(scene.waitForLayout());
        QTRY_VERIFY(twinSceneItem(scene, "modeRow-twin") && twinSceneItem(scene, "modeRow-twin")->isVisible());
        scene.click(QmlScene::centreOf(twinSceneItem(scene, "modeRow-twin")));

        QTRY_VERIFY(scene.find("twinPane"));
        QCOMPARE(twinSceneItem(scene, "modeLabelText")->property("text").toString(), QStringLiteral("Twin"));
        // Twin mode replaces the message list rather than covering it.
        QVERIFY(!scene.find("messagesList"));
        QVERIFY(!scene.find("missingPaneNote")->isVisible());
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = scene.find("twinPage")));
        // The page must finish loading, on the bundled file's URL, within the page timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool()
                                     && page->property("url").toUrl()
                                            == QUrl::fromLocalFile(bundle.filePath("Brain/twin.html")),
                                 PageProbe::pageTimeoutMs);
        QTRY_VERIFY(page->property("activeFocus").toBool());
        QVERIFY(page->width() > 600 && page->height() > 400);
        // The pane is handed the chat's agent.
        QQuickItem *twin = scene.find("twinView");
        QVERIFY(twin);
        QCOMPARE(twin->property("agent").toString(), rig.chat->targetAgent());
        QVERIFY(!twin->property("agent").toString().isEmpty());

        // What the window shows is the page itself, on the dark ground it is drawn for.
        const QPoint middle = QmlScene::centreOf(page);
        QImage shot;
        // Grabs repeat for up to 30 seconds until the pixel at the page's centre matches the orb's
        // colour. The point is scaled by grab width over window width, so it stays correct at
        // device pixel ratios other than 1.
        QTRY_VERIFY_WITH_TIMEOUT((shot = scene.window().grabWindow(),
                                  shot.pixelColor(middle * shot.width() / scene.window().width()) == QColor(0x33, 0x66, 0xcc)),
                                 30000);
        // Near the bottom-left corner, outside the centred orb, the transparent page shows the
        // twinBackdrop colour.
        QCOMPARE(shot.pixelColor(QmlScene::at(page, 10, page->height() - 10) * shot.width() / scene.window().width()),
                 scene.find("twinBackdrop")->property("color").value<QColor>());
        QVERIFY(shot.save(screenshotPath("ChatPane-twin.png")));
        // Each header text must meet its required contrast against the worst colour behind it; the
        // name labels any failure.
        for (const char *name : {"chatCaption", "modeLabelText", "agentPickerText"}) {
            QQuickItem *text = scene.find(name);
            QVERIFY2(Contrast::worstBehind(scene.window(), text) >= Contrast::required(text), name);
        }
    }
};

DZ_TEST(ChatTwinPaneTest)
#include "tst_ChatTwinPane.moc"
