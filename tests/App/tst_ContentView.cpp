/*
 * Exercises the ContentView layout in isolated QML scenes. Notifications posted on the shared
 * NotificationCenter set its open flags, each flag and its view's `isOpen` are bound both ways,
 * overlays stack by index, and its DesignReviewHandoff passes a chat's html blocks to a critic.
 * initTestCase registers the app's QML types and exposes one ChatViewModel and one CountingCritic
 * to QML for the whole run. The hand-off tests that need a clean conversation build their own
 * cluster, chat and handoff. openFlags reads the eight names in `flags`, and colourAtCentre
 * samples the centre pixel to see which layer is on top.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"

#include "App/AppQmlTypes.h"
#include "App/DesignReviewHandoff.h"
#include "Core/QmlEnvironment.h"
#include "App/VoiceModeCommands.h"
#include "Chat/ChatViewModel.h"
#include "Core/NotificationNames.h"
#include "DesignProjects/DesignCritic.h"
#include "Lanes/ClusterClient.h"
#include "Models/ModelsQmlTypes.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Records every design it is handed, in order, so tests can compare the exact sequence of calls.
class CountingCritic : public DesignCritic
{
public:
    QStringList designs;
    void onDesignChanged(const QString &html) override { designs << html; }
};

// Small stand-ins for the views, filling the layers through the slots the
// real views use; each has the two-way `isOpen` and a colour to be seen by.
const QByteArray layoutWithTestViews = R"(
ContentView {
    width: 800; height: 600
    mainCanvas: Component { Rectangle { objectName: "canvas"; color: "white" } }
    recentHandleTab: Component { Rectangle { objectName: "handleTab"; property bool isOpen
        implicitWidth: 20; implicitHeight: 60; color: "black" } }
    recentPanel: Component { Item { objectName: "recentPanel"; property bool isOpen } }
    setupDrawer: Component { Item { objectName: "setupDrawer"; property bool isOpen } }
    osBrainView: Component { Rectangle { objectName: "oBrain"; property bool isOpen; color: "yellow" } }
    lineageView: Component { Rectangle { objectName: "lineage"; property bool isOpen; color: "red" } }
    brainGrowingView: Component { Rectangle { objectName: "knowledgeBrain"; property bool isOpen; color: "green" } }
    moshiVoiceView: Component { Rectangle { objectName: "moshiVoice"; property bool isOpen; color: "blue" } }
}
)";

// The layout's eight open flags, in the order openFlags reports them.
const QStringList flags = {"recentOpen",         "setupDrawerOpen", "oBrainOpen",       "lineageOpen",
                           "knowledgeBrainOpen", "moshiVoiceOpen",  "modelBrowserOpen", "criticDrawerOpen"};

QString fenced(const QString &marker, const QString &content)
{
    // Wraps content in a tagged fence: fenced("html", "<p>x</p>") gives three backticks, "html", a
    // newline, "<p>x</p>", and three backticks. Any newline before the closing fence must come
    // from the content itself.
    return "```" + marker + "\n" + content + "```";
}

} // namespace

class ContentViewTest : public QObject
{
    Q_OBJECT

    ClusterClient m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<CountingCritic> m_critic;

    QStringList openFlags(const QQuickItem *layout) const
    {
        QStringList open;
        for (const QString &flag : flags) {
            if (layout->property(qPrintable(flag)).toBool())
                open << flag;
        }
        return open;
    }

    // 400, 300 is the centre of the 800×600 scenes this helper is used with.
    QColor colourAtCentre(QmlScene &scene)
    {
        return scene.window().grabWindow().pixelColor(400, 300);
    }

    // Appends a message from the "designer" author with a white accent, so the hand-off sees a new
    // message.
    void say(ChatViewModel &chat, const QString &body)
    {
        chat.appendMessage(chat.makeMessage(QStringLiteral("designer"), Qt::white, body));
    }

private slots:
    void initTestCase()
    {
        // Registration and exposure happen once for the run. Every scene below resolves
        // ChatViewModel and DesignCritic to these two objects.
        registerAppQmlTypes();
        registerModelsQmlTypes();
        m_chat = std::make_unique<ChatViewModel>(m_cluster);
        m_critic = std::make_unique<CountingCritic>();
        // As the application exposes them.
        QmlEnvironment::expose(*m_chat, "ChatViewModel");
        // The explicit template argument exposes the counting critic under its base type
        // DesignCritic.
        QmlEnvironment::expose<DesignCritic>(*m_critic, "DesignCritic");
    }

    // One row per notification, with the one flag it must raise. The names come from two tables,
    // and both feed the same layout.
    void notificationsOpenTheirFlag_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flag");
        QTest::newRow("setup drawer") << NotificationNames::dazerorReopenSetup << "setupDrawerOpen";
        QTest::newRow("local brain") << NotificationNames::dazerorOpenOBrain << "oBrainOpen";
        QTest::newRow("lineage") << VoiceModeCommands::dazerorOpenLineage << "lineageOpen";
        QTest::newRow("knowledge brain") << VoiceModeCommands::dazerorOpenKnowledgeBrain << "knowledgeBrainOpen";
        QTest::newRow("full-duplex voice") << VoiceModeCommands::dazerorOpenMoshiVoice << "moshiVoiceOpen";
        QTest::newRow("model browser") << NotificationNames::dazerorOpenModelBrowser << "modelBrowserOpen";
        QTest::newRow("critic drawer") << NotificationNames::dazerorOpenCriticDrawer << "criticDrawerOpen";
    }

    // One sheet however often it is asked for; Escape or its close button
    // dismiss it, and the next request opens it again.
    void modelBrowserOpensOnceOverTheWindow()
    {
        // The real layout at 1000×800, with no test views supplied.
        QmlScene scene("ContentView { width: 1000; height: 800 }", {1000, 800});
        QVERIFY_SCENE(scene);
        // The sheet lives in the window's overlay, among the items drawn.
        auto sheets = [&] {
            QList<QQuickItem *> found;
            QList<QQuickItem *> pending{scene.window().contentItem()};
            while (!pending.isEmpty()) {
                QQuickItem *item = pending.takeFirst();
                if (item->objectName() == QLatin1String("modelBrowserSheet"))
                    found << item;
                pending << item->childItems();
            }
            return found;
        };
        // A hundred posts must still leave exactly one sheet.
        for (int i = 0; i < 100; ++i)
            NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QTRY_COMPARE(sheets().size(), 1);
        // The sheet also takes active focus, which is what lets the Escape below reach it.
        QTRY_VERIFY(sheets().first()->isVisible() && sheets().first()->hasActiveFocus());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("ModelBrowserOverMainWindow.png")));
        // Escape clears the flag first and the sheet item goes afterwards, so both checks are
        // polled.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!scene.root()->property("modelBrowserOpen").toBool());
        QTRY_COMPARE(sheets().size(), 0);

        NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QTRY_COMPARE(sheets().size(), 1);
        // Invokes closeRequested as the close button would, which is the second way of dismissing
        // the sheet.
        QMetaObject::invokeMethod(sheets().first(), "closeRequested");
        QTRY_VERIFY(!scene.root()->property("modelBrowserOpen").toBool());
        // Either dismissal leaves the sheet able to open again on the next request.
        NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QTRY_VERIFY(scene.root()->property("modelBrowserOpen").toBool());
        QTRY_COMPARE(sheets().size(), 1);
    }

    // An empty layout: no view in any layer, and the flags work all the same.
    void notificationsOpenTheirFlag()
    {
        QFETCH(QString, name);
        QFETCH(QString, flag);
        QmlScene scene("ContentView { width: 800; height: 600 }", {800, 600});
        QVERIFY_SCENE(scene);
        QCOMPARE(openFlags(scene.root()), QStringList());

        // The extra payload is ignored, and the name alone selects the flag, checked at once with
        // no wait.
        NotificationCenter::shared().post(name, {{"ignored", true}});
        QCOMPARE(openFlags(scene.root()), QStringList{flag});
        // A hundred repeats neither toggle the flag back off nor raise another one.
        for (int i = 0; i < 100; ++i)
            NotificationCenter::shared().post(name);
        QCOMPARE(openFlags(scene.root()), QStringList{flag});
        // Names that are not the layout's, even close ones, change nothing.
        NotificationCenter::shared().post(QStringLiteral("dazeror.reopenSetup"));
        NotificationCenter::shared().post(VoiceModeCommands::dazerorVoiceModeToggle);
        QCOMPARE(openFlags(scene.root()), QStringList{flag});
    }

    void postsFromAnotherThreadAreHandledOnTheMainThread()
    {
        QmlScene scene("ContentView { width: 800; height: 600 }", {800, 600});
        QVERIFY_SCENE(scene);
        // The post is made, and the thread finished, on a separate thread before any check.
        std::unique_ptr<QThread> poster(QThread::create(
            [] { NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage); }));
        poster->start();
        QVERIFY(poster->wait(5000));
        // Queued for the main thread: nothing changed on the poster's.
        QCOMPARE(openFlags(scene.root()), QStringList());
        QTRY_COMPARE(openFlags(scene.root()), QStringList{"lineageOpen"});
    }

    void overlaysStackByTheirIndexAndCloseThroughTheirBinding()
    {
        QmlScene scene(layoutWithTestViews, {800, 600});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.root()->property("colorScheme").toString(), QStringLiteral("light"));
        // Before any layer opens, the white canvas fills the centre.
        QTRY_COMPARE(colourAtCentre(scene), QColor(Qt::white));
        QVERIFY(!scene.find("lineage"));

        // Each opened layer paints over the one before: red lineage over the white canvas, then
        // blue voice over the lineage.
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage);
        QTRY_COMPARE(colourAtCentre(scene), QColor(Qt::red));
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenMoshiVoice);
        QTRY_COMPARE(colourAtCentre(scene), QColor(Qt::blue));
        // Opening a higher layer leaves the lower one open.
        QVERIFY(scene.find("lineage")->property("isOpen").toBool());

        // The voice view closes itself.
        scene.find("moshiVoice")->setProperty("isOpen", false);
        // Writing false to the view's isOpen flows back to the layout flag at once, with no wait,
        // while the view item itself goes later.
        QCOMPARE(openFlags(scene.root()), QStringList{"lineageOpen"});
        QTRY_COMPARE(colourAtCentre(scene), QColor(Qt::red));
        QTRY_VERIFY(!scene.find("moshiVoice"));

        // The local brain lies under the lineage; knowledge brain above it.
        NotificationCenter::shared().post(NotificationNames::dazerorOpenOBrain);
        // A fixed wait, since nothing should change: the local brain opens beneath the lineage, so
        // the centre stays red.
        QTest::qWait(400);
        QCOMPARE(colourAtCentre(scene), QColor(Qt::red));
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenKnowledgeBrain);
        QTRY_COMPARE(colourAtCentre(scene), QColor(QStringLiteral("green")));

        // Saves the screenshot to an artifacts folder beside the test binary's folder, creating it
        // if it is missing.
        const QString artifacts = QCoreApplication::applicationDirPath() + "/../artifacts";
        QDir().mkpath(artifacts);
        QVERIFY(scene.window().grabWindow().save(artifacts + "/ContentView-overlays.png"));
    }

    void handleTabShowsOnlyWhileTheRecentPanelIsClosed()
    {
        QmlScene scene(layoutWithTestViews, {800, 600});
        QVERIFY_SCENE(scene);
        // Both are out of sight until first opened, so neither is built yet.
        QVERIFY(!scene.find("recentPanel"));
        QVERIFY(!scene.find("setupDrawer"));
        QQuickItem *tab = scene.find("handleTab");
        QVERIFY(tab);
        // The tab sits 4 points from the right edge, at x = 800 − 4 − 20 = 776, and 90 points
        // down.
        QCOMPARE(tab->mapToScene({0, 0}), QPointF(800 - 4 - 20, 90));
        QCOMPARE(tab->size(), QSizeF(20, 60));

        // The tab opens the panel through its binding; the panel closes it again.
        tab->setProperty("isOpen", true);
        // Writing the tab's isOpen sets recentOpen at once and builds the panel already open.
        QVERIFY(scene.root()->property("recentOpen").toBool());
        QVERIFY(scene.find("recentPanel")->property("isOpen").toBool());
        // The tab is removed once the panel opens, and comes back when it closes.
        QTRY_VERIFY(!scene.find("handleTab"));
        scene.find("recentPanel")->setProperty("isOpen", false);
        QVERIFY(!scene.root()->property("recentOpen").toBool());
        QTRY_VERIFY(scene.find("handleTab"));

        // The drawer opens on its notification and closes itself.
        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        // The drawer exists and is open straight after the post, checked with no wait.
        QVERIFY(scene.find("setupDrawer")->property("isOpen").toBool());
        scene.find("setupDrawer")->setProperty("isOpen", false);
        // Closing it leaves no flag set, recentOpen included.
        QCOMPARE(openFlags(scene.root()), QStringList());
    }

    // Only the badge's notification opens the reviewer's sheet; the sheet closes itself.
    void criticDrawerSheetOpensOnlyOnItsNotification()
    {
        // Only the critic drawer component is supplied, so 'drawer' is the only view the test can
        // find.
        QmlScene scene("ContentView { width: 800; height: 600;"
                       " criticDrawer: Component { Item { objectName: 'drawer'; property bool isOpen } } }",
                       {800, 600});
        QVERIFY_SCENE(scene);
        // Every voice command's notification and the setup reopen are posted first, and none of
        // them may open the critic drawer.
        for (const VoiceModeCommands::Command &command : VoiceModeCommands::all())
            NotificationCenter::shared().post(command.notification);
        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        QVERIFY(!scene.root()->property("criticDrawerOpen").toBool());
        QVERIFY(!scene.find("drawer"));

        NotificationCenter::shared().post(NotificationNames::dazerorOpenCriticDrawer);
        QTRY_VERIFY(scene.find("drawer"));
        QVERIFY(scene.find("drawer")->property("isOpen").toBool());
        scene.find("drawer")->setProperty("isOpen", false);
        QVERIFY(!scene.root()->property("criticDrawerOpen").toBool());
        QTRY_VERIFY(!scene.find("drawer"));
    }

    void aShownAgainLayoutStartsClosedWithItsOwnObservers()
    {
        // The first scene opens lineage and is then destroyed. The second must start with no flag
        // set and must react to a notification through its own observers.
        auto first = std::make_unique<QmlScene>("ContentView { width: 800; height: 600 }", QSize(800, 600));
        QVERIFY_SCENE(*first);
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage);
        QCOMPARE(openFlags(first->root()), QStringList{"lineageOpen"});
        first.reset();

        QmlScene second("ContentView { width: 800; height: 600 }", {800, 600});
        QVERIFY_SCENE(second);
        QCOMPARE(openFlags(second.root()), QStringList());
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenMoshiVoice);
        QCOMPARE(openFlags(second.root()), QStringList{"moshiVoiceOpen"});
    }

    // The layout's hand-off finds the studio's chat and reviewer by type.
    void layoutHandsNewDesignsToTheStudiosReviewer()
    {
        // A design already in the chat before the layout exists, then a cleared record, so only
        // designs added after the hand-off attaches count.
        say(*m_chat, fenced("html", "<p>before</p>\n"));
        m_critic->designs.clear();
        QmlScene scene("ContentView { width: 800; height: 600 }", {800, 600});
        QVERIFY_SCENE(scene);
        // The hand-off found in the scene has picked up the exposed chat and critic.
        auto *handoff = scene.find<DesignReviewHandoff>("designReviewHandoff");
        QVERIFY(handoff);
        QCOMPARE(handoff->chat(), m_chat.get());
        QCOMPARE(handoff->critic(), m_critic.get());
        // Attaching does not pass on the design that was already there.
        QCOMPARE(m_critic->designs, QStringList());
        say(*m_chat, fenced("html", "<p>after</p>"));
        QCOMPARE(m_critic->designs, QStringList{"<p>after</p>"});
    }

    // One conversation, step by step; each step's calls of the critic.
    void handoffCallsTheCriticOnlyForNewDesigns()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        say(chat, fenced("html", "<p>already there</p>"));
        CountingCritic critic;
        DesignReviewHandoff handoff;
        // The critic is set before the chat. Attaching to a chat that already holds a design calls
        // nothing.
        handoff.setCritic(&critic);
        handoff.setChat(&chat);
        QCOMPARE(critic.designs, QStringList());

        // Spaces before the fence and inside the content are trimmed, as is the trailing newline,
        // so the critic gets "<p>a</p>".
        say(chat, "  " + fenced("html", "  <p>a</p>\n"));
        QCOMPARE(critic.designs, QStringList{"<p>a</p>"});
        // Neither an "HTML"-tagged repeat of the same content nor a message without any block adds
        // a call.
        say(chat, fenced("HTML", "<p>a</p>"));
        say(chat, QStringLiteral("Just words, no block."));
        QCOMPARE(critic.designs, QStringList{"<p>a</p>"});
        // An empty html block still counts as a new design and is passed on as an empty string.
        say(chat, fenced("html", ""));
        QCOMPARE(critic.designs, (QStringList{"<p>a</p>", ""}));

        // Every block gone (the one holding a block now has none): absent, no call.
        const QList<ChatViewModel::Message> messages = chat.messages();
        for (const ChatViewModel::Message &message : messages)
            chat.replaceMessage(ChatViewModel::Message(message.author(), message.accent(), QStringLiteral("plain"),
                                                       false, message.timestamp(), std::nullopt, message.id()));
        // Once every message is plain text, recorded() is empty and the critic count stays at 2.
        QVERIFY(!handoff.recorded());
        QCOMPARE(critic.designs.size(), 2);

        // An svg block counts as a design, and the unclosed html block after it is not taken.
        say(chat, fenced("svg", "<svg/>") + "\n```html\n<p>unclosed");
        QCOMPARE(critic.designs.constLast(), QStringLiteral("<svg/>"));
        // With two html blocks in one message, the first is the one passed on. Four calls in all.
        say(chat, fenced("html", "<p>one</p>") + "\n" + fenced("html", "<p>two</p>"));
        QCOMPARE(critic.designs.constLast(), QStringLiteral("<p>one</p>"));
        QCOMPARE(critic.designs.size(), 4);
    }

    void handoffWithoutCriticOrAfterItIsGoneDoesNothing()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DesignReviewHandoff handoff;
        handoff.setChat(&chat);
        say(chat, fenced("html", "<p>nobody to tell</p>"));
        // With no critic set, the hand-off still records the latest design.
        QCOMPARE(handoff.recorded().value_or("-"), QStringLiteral("<p>nobody to tell</p>"));

        // Once the critic object is destroyed, the hand-off's critic reads null and the later
        // design goes to no critic.
        auto critic = std::make_unique<CountingCritic>();
        handoff.setCritic(critic.get());
        critic.reset();
        say(chat, fenced("html", "<p>critic gone</p>"));
        QCOMPARE(handoff.critic(), nullptr);
    }

    void handoffStaysRightInALongChatWithAHugeDesign()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        // About five million 'x' characters between div tags. The history is 10000 messages, and
        // every hundredth (i = 0, 100, …, 9900) holds a small html block, 100 blocks in all.
        const QString huge = "<div>" + QString(5 * 1024 * 1024, QLatin1Char('x')) + "</div>";
        for (int i = 0; i < 10000; ++i)
            say(chat, i % 100 == 0 ? fenced("html", QStringLiteral("<p>%1</p>").arg(i)) : QStringLiteral("message %1").arg(i));
        CountingCritic critic;
        DesignReviewHandoff handoff;
        handoff.setCritic(&critic);
        // Attaching after the long history calls the critic nothing.
        handoff.setChat(&chat);

        // Both appends together must finish within 5000 ms, and the elapsed time goes into the
        // failure message.
        QElapsedTimer timer;
        timer.start();
        say(chat, fenced("html", huge));
        say(chat, QStringLiteral("and one more line"));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // Exactly one call, with the huge design passed on at its full length.
        QCOMPARE(critic.designs.size(), 1);
        QCOMPARE(critic.designs.constFirst().size(), huge.size());
    }
};

DZ_TEST(ContentViewTest)
#include "tst_ContentView.moc"
