/*
 * Drives the designer's starter strip, both inside a QML scene and through its state object
 * directly, against the chat engine and fake routing daemon held by EmptyCanvasRig. A starter
 * press takes the trimmed topic field, or the kind's default theme when it is blank. It posts one
 * Design Plane message holding the wrapped scaffold in an html fence, retargets the chat to the
 * designer agent, and sends one meditation request; the badge then names the theme. Further tests
 * cover the Return key, themes that need escaping, a daemon that is down or silent, and which
 * agent names make the design plane show the strip.
 */
#include "EmptyCanvasRig.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "Core/ChatColors.h"
#include "DesignCanvas/DesignerScaffolds.h"
#include "DesignCanvas/DesignerWorkflowStripState.h"
#include "Lanes/DazerorRouterClient.h"

#include <QElapsedTimer>
#include <QJsonObject>

#include <QCoro/QCoroTask>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QByteArray stripScene()
{
    // Each scene built from this source is 460 by 320, matching the width set here.
    return "DesignerWorkflowStrip { objectName: 'strip'; width: 460 }";
}

QString wrapped(const QString &scaffold)
{
    // The expected document as the chat carries it: the scaffold placed between a minimal doctype,
    // charset head and body, joined by newlines.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n") + scaffold
           + QStringLiteral("\n</body></html>");
}

QString insertedBody(const QString &label, const QString &document)
{
    // The expected message text: an up arrow, the chat label, a fixed sentence, a blank line, then
    // the document inside an html fence.
    return QStringLiteral("↑ ") + label + QStringLiteral(" inserted into design.\n\n```html\n") + document
           + QStringLiteral("\n```");
}

} // namespace

// The designer's starter card over the real chat engine, with the routing
// daemon as a loopback fake.
class DesignerWorkflowStripTest : public QObject
{
    Q_OBJECT

    static void press(QmlScene &scene, const QString &name)
    {
        // The item must exist and be visible before the click lands on its centre; the name is
        // printed when it is not.
        QQuickItem *button = scene.find(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        scene.click(QmlScene::centreOf(button));
    }

private slots:
    void websiteWithAnEmptyTopic()
    {
        EmptyCanvasRig rig;
        // Starting from a different agent shows that the starter press itself switches the target
        // to designer.
        rig.chat->setTargetAgent(QStringLiteral("lex"));
        QmlScene scene(stripScene(), {460, 320});
        QVERIFY_SCENE(scene);
        QVERIFY(!scene.find("meditationBadge")->isVisible());

        press(scene, QStringLiteral("starter_website"));

        QTRY_COMPARE(rig.chat->messages().size(), 1);
        const ChatMessage &message = rig.chat->messages().first();
        // An empty topic field falls back to website's default theme, which also fills the label
        // and the meditation topic.
        const QString theme = QStringLiteral("a calm modern brand");
        QCOMPARE(message.author(), QStringLiteral("Design Plane"));
        QCOMPARE(message.accent(), ChatColors::cyan());
        QCOMPARE(message.body(),
                 insertedBody(QStringLiteral("Website · a calm modern brand"),
                              wrapped(DesignerScaffolds::scaffoldWebsite(theme))));
        QVERIFY(message.body().startsWith(QStringLiteral("↑ Website · a calm modern brand inserted into design.")));
        const QString document = *rig.chat->latestArtifactHTML();
        // The artifact is the wrapped website page, so it holds the escaped title, the upper-cased
        // mark "A" and the footer line built from the theme.
        QVERIFY(document.contains(QStringLiteral("<title>a calm modern brand</title>")));
        QVERIFY(document.contains(QStringLiteral("<strong class=\"accent\">A</strong>")));
        QVERIFY(document.contains(QStringLiteral("a calm modern brand · scaffold by Designer · refine in chat")));
        QCOMPARE(rig.chat->targetAgent(), QStringLiteral("designer"));

        // The meditation request reaches the daemon asynchronously, so the test waits up to ten
        // seconds before reading what was posted.
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        QCOMPARE(rig.meditations().size(), 1);
        const FakeHttpServer::Request meditation = rig.meditations().first();
        QCOMPARE(meditation.headers.value("content-type"), QByteArray("application/json"));
        // QJsonObject equality means the body has exactly these four keys: the designer agent, the
        // kind's topic phrase with the theme, three rounds and the slow flag.
        QCOMPARE(meditation.json(), (QJsonObject{{"agent", "designer"},
                                                 {"topic", "current web design patterns for a calm modern brand"},
                                                 {"rounds", 3},
                                                 {"slow", true}}));
        // Polled, because the badge becomes visible some time after the press.
        QTRY_VERIFY(scene.find("meditationBadge")->isVisible());
        QCOMPARE(scene.find("meditationBadgeText")->property("text").toString(),
                 QStringLiteral("meditating on a calm modern brand"));
        QVERIFY(rig.routed().isEmpty()); // no model was asked
    }

    void everyStarterWithAnAwkwardTopic_data()
    {
        QTest::addColumn<QString>("starter");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("topic");
        QTest::newRow("website") << "website" << "Website · " << "current web design patterns for ";
        QTest::newRow("presentation") << "presentation" << "Presentation · "
                                      << "narrative structure + slide design for ";
        QTest::newRow("landing") << "landing" << "Landing · " << "high-conversion landing-page patterns for ";
    }
    void everyStarterWithAnAwkwardTopic()
    {
        QFETCH(QString, starter);
        QFETCH(QString, label);
        QFETCH(QString, topic);
        EmptyCanvasRig rig;
        QmlScene scene(stripScene(), {460, 320});
        QVERIFY_SCENE(scene);
        const QString theme = QStringLiteral("Tom & <Jerry> \"quoted\"");
        QQuickItem *field = scene.find("topicField");
        // The surrounding spaces and newline must be trimmed from the theme everywhere it is used,
        // while the field itself is left as typed.
        field->setProperty("text", QStringLiteral("  ") + theme + QStringLiteral(" \n"));

        press(scene, QStringLiteral("starter_") + starter);

        QTRY_COMPARE(rig.chat->messages().size(), 1);
        // kindFromRawValue maps the starter's name to its kind; every row names a valid kind, so
        // the optional is dereferenced directly.
        const auto kind = *DesignerScaffolds::kindFromRawValue(starter);
        // One body carries both forms of the theme: raw in the label, escaped inside the scaffold.
        QCOMPARE(rig.chat->messages().first().body(),
                 insertedBody(label + theme, wrapped(DesignerScaffolds::scaffold(kind, theme))));
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        QCOMPARE(rig.meditations().first().json().value("topic").toString(), topic + theme);
        QTRY_COMPARE(scene.find("meditationBadgeText")->property("text").toString(),
                     QStringLiteral("meditating on ") + theme);
        // The field keeps what was typed.
        QCOMPARE(field->property("text").toString(), QStringLiteral("  ") + theme + QStringLiteral(" \n"));
        QCOMPARE(rig.chat->targetAgent(), QStringLiteral("designer"));
    }

    // Return in the topic field runs the website starter, and only it.
    void returnRunsWebsite()
    {
        EmptyCanvasRig rig;
        QmlScene scene(stripScene(), {460, 320});
        QVERIFY_SCENE(scene);
        // The window must be active before key clicks reach the focused text field.
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        QQuickItem *field = scene.find("topicField");
        scene.click(QmlScene::centreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        // toLatin1 is enough because the typed text is plain ASCII.
        for (const QChar c : QStringLiteral("warm coffee shop"))
            QTest::keyClick(&scene.window(), c.toLatin1());
        // Return submits the field as the website starter, with no button press.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE(rig.chat->messages().size(), 1);
        QVERIFY(rig.chat->messages().first().body().startsWith(
            QStringLiteral("↑ Website · warm coffee shop inserted into design.")));
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        QCOMPARE(rig.meditations().size(), 1);
        // Focus leaves the field once the starter has run.
        QTRY_VERIFY(!field->hasActiveFocus());
        // A second starter inserts another design on top of the first.
        press(scene, QStringLiteral("starter_landing"));
        QTRY_COMPARE(rig.chat->messages().size(), 2);
        QVERIFY(rig.chat->messages().last().body().startsWith(
            QStringLiteral("↑ Landing · warm coffee shop inserted into design.")));
    }

    void brandMarksOfOtherScripts_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("mark");
        QTest::newRow("éclair") << "éclair" << "É";
        QTest::newRow("ß") << "ßtraße" << "SS";
    }
    void brandMarksOfOtherScripts()
    {
        QFETCH(QString, topic);
        QFETCH(QString, mark);
        EmptyCanvasRig rig;
        // The state object runs with no QML scene. The artifact is checked without waiting, so the
        // insertion must be complete when kick returns.
        DesignerWorkflowStripState state;
        state.setChat(rig.chat.get());
        state.setTopic(topic);
        state.kick(QStringLiteral("website"));
        QVERIFY(rig.chat->latestArtifactHTML()->contains(QStringLiteral("<strong class=\"accent\">") + mark
                                                         + QStringLiteral("</strong>")));
    }

    // The meditation is the daemon's business: down, or silent past its
    // 8 s limit, the card goes on as if it had answered.
    void aDaemonDownOrSilentChangesNothing()
    {
        {
            EmptyCanvasRig rig;
            // A loopback port where nothing is expected to listen, so the meditation call cannot
            // connect.
            TempHome::overrideEndpoint(Endpoints::routerDaemon, QStringLiteral("http://127.0.0.1:9"));
            DesignerWorkflowStripState state;
            state.setChat(rig.chat.get());
            state.kick(QStringLiteral("presentation"));
            // The badge and the single message are checked straight after kick, so neither waits
            // on the daemon.
            QCOMPARE(state.badge(), QStringLiteral("meditating on a tight executive narrative"));
            QCOMPARE(rig.chat->messages().size(), 1);
        }
        EmptyCanvasRig rig;
        // The handler takes the request but never replies.
        rig.daemon.on("POST", "/meditate").neverAnswer();
        QmlScene scene(stripScene(), {460, 320});
        QVERIFY_SCENE(scene);
        press(scene, QStringLiteral("starter_landing"));
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        QTRY_COMPARE(scene.find("meditationBadgeText")->property("text").toString(),
                     QStringLiteral("meditating on a single-product hero"));
        // The call the starter made ends at its limit with nothing to report.
        QElapsedTimer clock;
        clock.start();
        // A direct call to the client, waited on synchronously, must end with an empty result.
        QVERIFY(!QCoro::waitFor(DazerorRouterClient::meditate(QStringLiteral("designer"), QStringLiteral("t"), 3)));
        // The bounds bracket the limit loosely: at least 7.5 s shows the call did not give up
        // early, and under 40 s shows it did end.
        QVERIFY(clock.elapsed() >= 7500 && clock.elapsed() < 40000);
        QCOMPARE(scene.find("meditationBadgeText")->property("text").toString(),
                 QStringLiteral("meditating on a single-product hero"));
        QCOMPARE(rig.chat->messages().size(), 1);
        // Badge, message count and starter buttons are unchanged once the silent call has ended.
        QVERIFY(scene.find("starter_website")->isEnabled());
    }

    // The plane shows the card for the designer alone, exactly so named.
    void theCardIsTheDesignersAlone_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("shown");
        QTest::newRow("designer") << "designer" << true;
        // The name check is case sensitive, so "Designer" hides the strip just as another agent
        // does.
        QTest::newRow("Designer") << "Designer" << false;
        QTest::newRow("companion") << "companion" << false;
    }
    void theCardIsTheDesignersAlone()
    {
        QFETCH(QString, agent);
        QFETCH(bool, shown);
        EmptyCanvasRig rig;
        rig.chat->setTargetAgent(agent);
        QmlScene scene("DesignPlane { width: 640; height: 420 }", {640, 420});
        QVERIFY_SCENE(scene);
        QQuickItem *placeholder = scene.find("designPlaceholder");
        // Both placeholders show for every agent, since the rig's plane holds no design.
        QVERIFY(placeholder && placeholder->isVisible());
        QVERIFY(scene.find("thinkingBrainPlaceholder")->isVisible());
        QTRY_COMPARE(scene.find("designerWorkflowStrip")->isVisible(), shown);
        rig.chat->setTargetAgent(QStringLiteral("designer"));
        QTRY_VERIFY(scene.find("designerWorkflowStrip")->isVisible());
        // Opacity must reach exactly 1.0, so any fade-in has to run to its end.
        QTRY_COMPARE(scene.find("designerWorkflowStrip")->opacity(), 1.0);
        // Writes one screenshot per agent into the artifacts directory, and the save must succeed.
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/EmptyPlane-") + agent
                                                 + QStringLiteral(".png")));
    }
};

DZ_TEST(DesignerWorkflowStripTest)
#include "tst_DesignerWorkflowStrip.moc"
