#include "ChatPaneRig.h"

#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChatView/ChatPaneState.h"
#include "DesignCanvas/DesignPlaneState.h"

#include <QMimeData>
#include <QQuickItem>

namespace {

QByteArray listScene(bool previews)
{
    return QByteArray("ChatMessagesList { width: 720; height: 760; artifactPreviewEnabled: ")
           + (previews ? "true" : "false") + "\n  paneState: ChatPaneState {} }";
}

void append(ChatPaneRig &rig, const QString &body)
{
    rig.chat->appendMessage(rig.chat->makeMessage(QStringLiteral("Designer"), Qt::cyan, body));
}

} // namespace

// The empty canvas at the foot of the transcript: the brief block over the
// empty plane, standing where the artifact card will, until the first design.
class EmptyCanvasViewTest : public QObject
{
    Q_OBJECT

private slots:
    void shownUntilTheFirstDesign_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("card");
        QTest::newRow("no messages") << "design" << QStringList{} << true << false;
        QTest::newRow("prose replies only") << "design" << QStringList{"hello", "how can I help?"} << true << false;
        QTest::newRow("a blank block") << "design" << QStringList{"```html\n  \n```"} << true << false;
        QTest::newRow("plan mode") << "plan" << QStringList{} << false << false;
        QTest::newRow("a design") << "design" << QStringList{"```html\n<p>a</p>\n```"} << false << true;
        QTest::newRow("a design, then prose") << "design" << QStringList{"```html\n<p>a</p>\n```", "nice"} << false
                                             << true;
    }
    void shownUntilTheFirstDesign()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, bodies);
        QFETCH(bool, empty);
        QFETCH(bool, card);
        ChatPaneRig rig;
        rig.chat->setProperty("mode", mode);
        QmlScene scene(listScene(false), {720, 760});
        QVERIFY_SCENE(scene);
        for (const QString &body : bodies)
            append(rig, body);
        QTRY_COMPARE(scene.find("empty-canvas")->isVisible(), empty);
        // Built with the first design only.
        QTRY_COMPARE(visibleItem(scene.root(), "inline-artifact") != nullptr, card);
        if (empty) {
            QVERIFY(scene.find("defineBlock")->isVisible());
            // Without previews the plane, which would start a web engine, stays out.
            QVERIFY(!scene.find("emptyCanvasPlane")->isVisible());
        }
        // Switching modes shows or hides it at once.
        if (!card) {
            rig.chat->setProperty("mode", mode == QLatin1String("plan") ? QStringLiteral("design") : QStringLiteral("plan"));
            QTRY_COMPARE(scene.find("empty-canvas")->isVisible(), !empty);
        }
    }

    // A new user's first steps: the brain and the starters on the empty
    // canvas; a starter puts its scaffold in the card in its place.
    void theFirstStarterBringsTheCard()
    {
        ChatPaneRig rig;
        QmlScene scene(listScene(true), {720, 760});
        QVERIFY_SCENE(scene);
        QQuickItem *emptyCanvas = scene.find("empty-canvas");
        QTRY_VERIFY(emptyCanvas->isVisible());
        QQuickItem *starter = nullptr;
        QTRY_VERIFY((starter = QmlScene::itemBelow(emptyCanvas, QStringLiteral("starter_website")))
                    && starter->isVisible());
        QVERIFY(QmlScene::itemBelow(emptyCanvas, QStringLiteral("thinkingBrainPlaceholder"))->isVisible());
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/EmptyCanvas-in-list.png")));

        scene.click(QmlScene::centreOf(starter));

        QTRY_VERIFY(scene.find("inline-artifact")->isVisible());
        QTRY_VERIFY(!scene.find("empty-canvas")->isVisible());
        QVERIFY(scene.find("inline-artifact")->property("html").toString().contains(
            QStringLiteral("<title>a calm modern brand</title>")));
        QCOMPARE(rig.chat->messages().size(), 1);
        QCOMPARE(rig.chat->messages().first().author(), QStringLiteral("Design Plane"));
    }

    // A short pane with a long reply above: the plane keeps room for the whole
    // starter card (the list scrolls instead), so no starter is cut off.
    void aShortPaneKeepsTheStartersWhole()
    {
        ChatPaneRig rig;
        QmlScene scene("ChatMessagesList { width: 720; height: 380; paneState: ChatPaneState {} }", {720, 380});
        QVERIFY_SCENE(scene);
        append(rig, QStringLiteral("I need a connected lane to actually design. ").repeated(6));
        QQuickItem *plane = nullptr;
        QTRY_VERIFY((plane = QmlScene::itemBelow(scene.find("empty-canvas"), QStringLiteral("designPlane"))));
        QQuickItem *strip = QmlScene::itemBelow(plane, QStringLiteral("designerWorkflowStrip"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible() && strip->height() > 40);
        QTRY_VERIFY2(strip->mapToItem(plane, QPointF(0, 0)).y() >= 0,
                     qPrintable(QStringLiteral("strip %1 tall in a plane %2 tall").arg(strip->height()).arg(plane->height())));
        QVERIFY(strip->mapToItem(plane, QPointF(0, strip->height())).y() <= plane->height());
        // What does not fit is scrolled to: the reply's top and the brief stay in view.
        QQuickItem *list = scene.find("messagesList");
        QQuickItem *brief = scene.find("defineBlock");
        QTRY_VERIFY(brief->mapToItem(list, QPointF(0, 0)).y() >= 0);
        QVERIFY(brief->mapToItem(list, QPointF(0, 0)).y() < list->height());
        QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal() - list->property("topMargin").toReal());
    }

    // HTML dropped on the empty plane becomes the first design the same way.
    void aDroppedPageBecomesTheFirstDesign()
    {
        ChatPaneRig rig;
        QmlScene scene(listScene(true), {720, 760});
        QVERIFY_SCENE(scene);
        QQuickItem *plane = nullptr;
        QTRY_VERIFY((plane = QmlScene::itemBelow(scene.find("empty-canvas"), QStringLiteral("designPlane"))));
        auto *planeState = plane->property("planeState").value<DesignPlaneState *>();
        QVERIFY(planeState);
        QMimeData data;
        data.setHtml(QStringLiteral("<section id='dropped'>Dropped</section>"));
        planeState->handleDrop(data);
        QTRY_VERIFY(scene.find("inline-artifact")->isVisible());
        QTRY_VERIFY(!scene.find("empty-canvas")->isVisible());
        QVERIFY(rig.chat->latestArtifactHTML()->contains(QStringLiteral("<section id='dropped'>Dropped</section>")));
    }
};

DZ_TEST(EmptyCanvasViewTest)
#include "tst_EmptyCanvasView.moc"
