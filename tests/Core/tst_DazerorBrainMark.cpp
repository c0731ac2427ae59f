/*
 * Tests the brain mark QML item. Clicks inside its circle post an open-brain notification or run a
 * custom tap action, while clicks in the square's corners fall through to what lies beneath.
 * Hovering shows the next thought from a stream in a popover, and leaving clears it. The mark
 * draws a flat disc when 3-D is off and a turning sphere when 3-D is available. Most tests build a
 * scene from markScene with use3D off and drive it with QmlScene clicks and hovers. The no-3-D
 * case reruns this same binary as a child process with an environment variable that removes 3-D,
 * and the last test checks the wire shell's line geometry.
 */
#include "support/TestMain.h"

#include "QmlScene.h"

#include "Core/DazerorSceneSupport.h"
#include "Core/DazerorThoughtStream.h"
#include "Core/DazerorWireSphereGeometry.h"
#include "Platform/NotificationCenter.h"

#include <QProcess>
#include <QTest>

namespace {

// A 100-point mark at (50, 50) over a click counter, in a 200 × 200 window.
QByteArray markScene(const QByteArray &markProperties = {})
{
    // The mark's centre lands at (100, 100) in the window. The caller's properties are spliced
    // into the mark's body, as in 'use3D: false'. Clicks that miss the mark raise clicksBeneath,
    // and taps is there for a custom tapAction to raise.
    return "Item { id: root; width: 200; height: 200; property int clicksBeneath: 0; property int taps: 0\n"
           "  MouseArea { anchors.fill: parent; onClicked: root.clicksBeneath++ }\n"
           "  DazerorBrainMark { objectName: 'mark'; x: 50; y: 50; size: 100; "
           + markProperties + " } }";
}

// Every "dazeror.openOBrain" with its user info, for as long as it lives.
struct OpenBrainPosts : QObject
{
    QList<QVariantMap> posts;
    // Each test declares its own observer, so its count covers only posts made during that test.
    OpenBrainPosts()
    {
        NotificationCenter::shared().addObserver("dazeror.openOBrain", this,
                                                 [this](const QVariantMap &info) { posts << info; });
    }
};

qreal colourDistance(QRgb a, QRgb b)
{
    // Sum of the per-channel absolute differences, from 0 to 765: black against white gives 765,
    // so a threshold of 60 means clearly not the background.
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

} // namespace

class DazerorBrainMarkTest : public QObject
{
    Q_OBJECT

    QQuickItem *mark(const QmlScene &scene) { return scene.find("mark"); }
    QObject *popover(const QmlScene &scene) { return scene.find<QObject>("thoughtPopover"); }
    QString hoverThought(const QmlScene &scene) { return mark(scene)->property("hoverThought").toString(); }

    // Hovers at (10, 10), outside the mark, first, so the move to its centre is always a fresh
    // entry even if the pointer already rested there.
    void enter(QmlScene &scene)
    {
        scene.hover(QPoint(10, 10));
        scene.hover(QmlScene::centreOf(mark(scene)));
    }
    void leave(QmlScene &scene) { scene.hover(QPoint(10, 10)); }

private slots:
    // The second click lands 3 points below the top edge at the horizontal centre, 47 from the
    // centre and inside the radius of 50. Both clicks post with empty user info, and neither
    // reaches the MouseArea beneath.
    void clickInsideTheCirclePostsOpenBrainOnce()
    {
        OpenBrainPosts observed;
        QmlScene scene(markScene("use3D: false"));
        QVERIFY_SCENE(scene);
        scene.click(QmlScene::centreOf(mark(scene)));
        QCOMPARE(observed.posts.size(), 1);
        QVERIFY(observed.posts.first().isEmpty());
        // Near the rim, still inside the circle.
        scene.click(QmlScene::at(mark(scene), 50, 3));
        QCOMPARE(observed.posts.size(), 2);
        QCOMPARE(scene.root()->property("clicksBeneath").toInt(), 0);
    }

    // (8, 8) lies about 59 from the centre and (95, 92) about 62, both past the radius of 50, so
    // both clicks pass to the MouseArea and nothing is posted.
    void clickInTheSquaresCornerFallsThrough()
    {
        OpenBrainPosts observed;
        QmlScene scene(markScene("use3D: false"));
        QVERIFY_SCENE(scene);
        scene.click(QmlScene::at(mark(scene), 8, 8));
        scene.click(QmlScene::at(mark(scene), 95, 92));
        QCOMPARE(observed.posts.size(), 0);
        QCOMPARE(scene.root()->property("clicksBeneath").toInt(), 2);
    }

    void tapActionRunsInsteadOfPosting()
    {
        OpenBrainPosts observed;
        QmlScene scene(markScene("use3D: false; tapAction: function() { root.taps++ }"));
        QVERIFY_SCENE(scene);
        scene.click(QmlScene::centreOf(mark(scene)));
        QCOMPARE(scene.root()->property("taps").toInt(), 1);
        QCOMPARE(observed.posts.size(), 0);
    }

    // A fresh stream starts at cursor 0 and holds five thoughts, so five entries walk through them
    // and the sixth wraps to the first. Each leave must set hoverThought to null and hide the
    // popover.
    void eachHoverShowsTheNextThoughtAndLeavingClearsIt()
    {
        DazerorThoughtStream fresh;
        QmlScene scene(markScene("use3D: false"));
        QVERIFY_SCENE(scene);
        mark(scene)->setProperty("thoughtStream", QVariant::fromValue<QObject *>(&fresh));

        const QStringList expected{"the team is listening", "Designer just baked a new skill",
                                   "fresh brief ready for Companion", "saving you tokens",
                                   "routing local-first…", "the team is listening"};
        for (const QString &thought : expected) {
            enter(scene);
            QCOMPARE(hoverThought(scene), thought);
            QTRY_VERIFY(popover(scene)->property("visible").toBool());
            QCOMPARE(scene.find("thoughtLabel")->property("text").toString(), thought);
            leave(scene);
            QVERIFY(mark(scene)->property("hoverThought").isNull());
            QTRY_VERIFY(!popover(scene)->property("visible").toBool());
        }
        // Moving about inside the mark asks for nothing new.
        enter(scene);
        // The seventh entry shows the second thought and leaves the cursor at 2; moving within the
        // mark must not advance it.
        scene.hover(QmlScene::at(mark(scene), 40, 60));
        QCOMPARE(hoverThought(scene), QStringLiteral("Designer just baked a new skill"));
        QCOMPARE(fresh.cursor(), 2);
    }

    void hoverOutsideTheCircleOrWithThoughtsOffShowsNothing()
    {
        DazerorThoughtStream fresh;
        QmlScene scene(markScene("use3D: false"));
        QVERIFY_SCENE(scene);
        mark(scene)->setProperty("thoughtStream", QVariant::fromValue<QObject *>(&fresh));

        // (6, 6) is inside the square but outside the circle, so the mark is not hovered and the
        // stream isn't touched.
        scene.hover(QmlScene::at(mark(scene), 6, 6));
        QVERIFY(!mark(scene)->property("isHovering").toBool());
        QCOMPARE(fresh.cursor(), 0);

        // With showHoverThought off, the mark still counts as hovered but asks the stream for
        // nothing. The 100 ms wait gives the popover time to appear before its absence is checked.
        mark(scene)->setProperty("showHoverThought", false);
        enter(scene);
        QVERIFY(mark(scene)->property("isHovering").toBool());
        QVERIFY(mark(scene)->property("hoverThought").isNull());
        QTest::qWait(100);
        QVERIFY(!popover(scene)->property("visible").toBool());
        QCOMPARE(fresh.cursor(), 0);
    }

    void marksShareTheProcessWideStream()
    {
        QmlScene scene(markScene("use3D: false"));
        QVERIFY_SCENE(scene);
        // No stream is set here, so the mark uses the shared one. The cursor is read first because
        // other tests may have moved it; one entry moves it by one, modulo five.
        const int before = DazerorThoughtStream::shared().cursor();
        enter(scene);
        QCOMPARE(DazerorThoughtStream::shared().cursor(), (before + 1) % 5);
    }

    void aLongThoughtWrapsInsideThePopover()
    {
        DazerorThoughtStream stream;
        // 240 repeats of a 22-character phrase make 5,280 characters. The popover must stay within
        // 280 wide and the label within 260, and the label must wrap onto several lines and stay
        // shorter than the 400-point window.
        stream.push(QString("a fairly long thought ").repeated(240));  // about 5 KB
        QmlScene scene(markScene("use3D: false"), {400, 400});
        QVERIFY_SCENE(scene);
        mark(scene)->setProperty("thoughtStream", QVariant::fromValue<QObject *>(&stream));
        enter(scene);
        QTRY_VERIFY(popover(scene)->property("visible").toBool());
        auto *label = scene.find("thoughtLabel");
        QVERIFY(popover(scene)->property("width").toReal() <= 280);
        QVERIFY(label->width() <= 260);
        QVERIFY(label->property("lineCount").toInt() > 1);
        QVERIFY(label->height() < 400);
    }

    // With 3-D off, the scene host loads no source and no scene object exists. In the grab, the
    // centre must differ clearly from the black window while the corner at (4, 4) stays exactly
    // black, and a click must still post.
    void theFlatDiscStandsInWithoutThreeD()
    {
        OpenBrainPosts observed;
        QmlScene scene(markScene("use3D: false"), {200, 200}, Qt::black);
        QVERIFY_SCENE(scene);
        QVERIFY(scene.find("brainMarkFlatDisc")->isVisible());
        QVERIFY(scene.find("brainMarkSceneHost")->property("source").toUrl().isEmpty());
        QVERIFY(!scene.find<QObject>("brainMarkScene"));
        const QImage grab = scene.window().grabWindow();
        QVERIFY(colourDistance(grab.pixel(QmlScene::centreOf(mark(scene))), qRgb(0, 0, 0)) > 60);
        QCOMPARE(grab.pixel(QmlScene::at(mark(scene), 4, 4)), qRgb(0, 0, 0));
        scene.click(QmlScene::centreOf(mark(scene)));
        QCOMPARE(observed.posts.size(), 1);
    }

    // The window shows first, with the flat disc in the sphere's place; the
    // scene follows once a frame is on screen, and takes the disc's place.
    void theSphereFollowsTheWindowRendersAndTurns()
    {
        // Fails rather than skips when 3-D is unavailable, since this run expects a machine that
        // draws 3-D.
        QVERIFY2(DazerorSceneSupport::shared().threeDAvailable(), "this machine should draw 3-D under Xvfb");
        const QRgb background = qRgb(128, 128, 128);
        // The mark sits in an inactive Loader so the window is shown before the mark exists.
        // Activating the Loader then shows the disc first, while the scene is still to come.
        QmlScene scene("Loader { objectName: 'later'; anchors.fill: parent; active: false\n"
                       "  sourceComponent: " + markScene() + " }",
                       {240, 240}, QColor::fromRgb(background));
        QVERIFY_SCENE(scene);
        scene.find("later")->setProperty("active", true);
        QVERIFY(mark(scene));
        QVERIFY(scene.find("brainMarkFlatDisc")->isVisible());
        QVERIFY(!scene.find<QObject>("brainMarkScene"));

        // Waits up to 20 seconds for the scene object, after which the disc must be hidden.
        QTRY_VERIFY_WITH_TIMEOUT(scene.find<QObject>("brainMarkScene"), 20000);
        QVERIFY(!scene.find("brainMarkFlatDisc")->isVisible());

        const QPoint centre = QmlScene::centreOf(mark(scene));
        QImage first;
        // Grabs repeatedly, for up to 10 seconds, until the centre differs from the grey
        // background by more than 30; the last grab becomes the first frame.
        QTRY_VERIFY_WITH_TIMEOUT((first = scene.window().grabWindow(),
                                  colourDistance(first.pixel(centre), background) > 30), 10000);
        // Outside the sphere's disc the window shows through.
        QCOMPARE(first.pixel(QmlScene::at(mark(scene), 2, 2)), background);

        // One second apart, the mark's 100 × 100 square must differ somewhere, which shows the
        // sphere turning.
        QTest::qWait(1000);
        const QImage second = scene.window().grabWindow();
        const QRect area(QmlScene::at(mark(scene), 0, 0), QSize(100, 100));
        QVERIFY(first.copy(area) != second.copy(area));
    }

    // Each row runs once more as a child process in an environment without
    // 3-D: the window still opens (Qt Quick in software), the mark is the
    // flat disc and behaves as ever.
    void withoutThreeDTheWindowStillOpensWithTheFlatDisc_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("no OpenGL at all") << "QT_XCB_GL_INTEGRATION" << "none"
                                          << "[BrainMark] no OpenGL context; Qt Quick draws in software";
        QTest::newRow("software renderer chosen") << "QT_QUICK_BACKEND" << "software"
                                                  << "[BrainMark] no 3-D rendering here; drawing the flat mark";
    }

    void withoutThreeDTheWindowStillOpensWithTheFlatDisc()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, diagnostic);
        // In the parent run, starts this binary on just this row, with the row's variable set and
        // DZ_FLAT_MARK_CHILD marking it as the child. The parent passes only if the child exits
        // normally with code 0 and its merged output holds the row's diagnostic line.
        if (!qEnvironmentVariableIsSet("DZ_FLAT_MARK_CHILD")) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(variable, value);
            environment.insert("DZ_FLAT_MARK_CHILD", "1");
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--class", "DazerorBrainMarkTest",
                         QStringLiteral("withoutThreeDTheWindowStillOpensWithTheFlatDisc:") + QTest::currentDataTag()});
            // Allows the child up to 60 seconds, and uses its whole output as the failure message.
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromUtf8(child.readAll());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
            QVERIFY2(output.contains(diagnostic), qPrintable(output));
            return;
        }
        // Child side: the default markScene leaves use3D unset, so the mark must switch 3-D off by
        // itself, and Qt Quick must be drawing in software.
        OpenBrainPosts observed;
        QmlScene scene(markScene(), {200, 200}, Qt::black);
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.window().rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        QVERIFY(!mark(scene)->property("use3D").toBool());
        QVERIFY(scene.find("brainMarkFlatDisc")->isVisible());
        QVERIFY(!scene.find<QObject>("brainMarkScene"));
        const QImage grab = scene.window().grabWindow();
        QVERIFY(colourDistance(grab.pixel(QmlScene::centreOf(mark(scene))), qRgb(0, 0, 0)) > 60);
        scene.click(QmlScene::centreOf(mark(scene)));
        QCOMPARE(observed.posts.size(), 1);
    }

    void wireShellGeometry()
    {
        DazerorWireSphereGeometry shell;
        // Every point is then checked to lie on the sphere of the default radius, within 1e-5.
        QCOMPARE(shell.radius(), 1.005f);
        QCOMPARE(shell.segments(), 18);
        // 18 meridians of 9 bands, and 8 parallels of 18 pieces.
        QCOMPARE(shell.lineCount(), 18 * 9 + 8 * 18);
        QCOMPARE(shell.primitiveType(), QQuick3DGeometry::PrimitiveType::Lines);
        // Each line is two vertices of three floats: 306 lines give 306 × 2 × 3 × 4 = 7,344 bytes.
        QCOMPARE(shell.vertexData().size(), qsizetype(shell.lineCount() * 2 * 3 * sizeof(float)));
        for (const QVector3D &point : DazerorWireSphereGeometry::linePoints(1.005f, 18))
            QVERIFY(qAbs(point.length() - 1.005f) < 1e-5f);

        // A segment count below 4 is raised to 4. That gives 4 meridians of 2 bands and 1 parallel
        // of 4 pieces, 12 lines.
        shell.setSegments(1);
        QCOMPARE(shell.segments(), 4);
        QCOMPARE(shell.lineCount(), 4 * 2 + 1 * 4);
    }
};

DZ_TEST(DazerorBrainMarkTest)
#include "tst_DazerorBrainMark.moc"
