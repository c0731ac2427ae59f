/*
 * Builds MainCanvasV2, or one piece of it, in a QmlScene over a fresh CanvasRig per test and
 * checks what the chat column shows and does. Tests drive state through the rig's chat, variants
 * and profiles, then find items by object name. They poll with QTRY because layout and animations
 * settle after each change. The covered behaviour includes the new-user landing handing over to
 * the chat pane, the caption, the stage banner and its clearing delay, the variants row, the
 * topology tab and drawer, the surface dot and the rail shortcuts. Some tests save window grabs to
 * the rig's artifacts directory.
 */
#include "CanvasRig.h"

#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/MainCanvasState.h"
#include "Core/StandardAgents.h"
#include "Lanes/BundledLLMService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// What one pill shows: "Title" or "Title · role".
QString pillText(const QmlScene &scene, const QString &agentID)
{
    QQuickItem *pill = scene.find("stagePill_" + agentID);
    if (!pill)
        return QStringLiteral("<none>");
    // Expects every pill to have pillTitle and pillRole children. The role is appended only while
    // its label is visible, e.g. "Overlord · consulting".
    const QString title = pill->findChild<QQuickItem *>("pillTitle")->property("text").toString();
    auto *role = pill->findChild<QQuickItem *>("pillRole");
    return role->isVisible() ? title + " · " + role->property("text").toString() : title;
}

QStringList pillsInOrder(const QmlScene &scene)
{
    QList<QQuickItem *> pills;
    // A recursive walk collects pills however deeply they are nested under the root.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName().startsWith(QLatin1String("stagePill_")))
            pills << item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(scene.root());
    // Sorting by x gives left-to-right order. x is each pill's position within its own parent.
    std::sort(pills.begin(), pills.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    QStringList texts;
    for (QQuickItem *pill : pills)
        texts << pillText(scene, pill->objectName().mid(10));
    return texts;
}

} // namespace

class ChatColumnViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CanvasRig> m_rig;

    static QByteArray canvas(const QByteArray &extra = {})
    {
        // Wraps optional extra QML lines in a 1280×800 MainCanvasV2 root, matching the window size
        // the tests pass.
        return "MainCanvasV2 { width: 1280; height: 800\n" + extra + "\n}";
    }

private slots:
    // A fresh rig per test keeps profile, chat and variants state from carrying over. Each test's
    // local scene is gone before cleanup destroys the rig.
    void init() { m_rig = std::make_unique<CanvasRig>(); }
    void cleanup() { m_rig.reset(); }

    // A new user's empty chat greets with the landing; its first message,
    // from a starter brief here, marks it seen and the chat takes its place.
    void landingGreetsANewUserUntilTheFirstMessage()
    {
        m_rig->meetAsNewUser(true);
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *landing = nullptr;
        QTRY_VERIFY((landing = scene.find("chatLanding")) && landing->isVisible());
        // Behind the landing the pane is disabled and fully transparent rather than removed.
        QVERIFY(!scene.find("chatPane")->isEnabled() && scene.find("chatPane")->opacity() == 0);
        // It fills the column below the caption.
        const QRectF column = sceneRect(scene.find("chatColumnRegion"));
        QTRY_COMPARE(sceneRect(landing).width(), column.width());
        QVERIFY(sceneRect(landing).top() > sceneRect(scene.find("chattingWith")).bottom());
        QCOMPARE(sceneRect(landing).bottom(), column.bottom());
        QCOMPARE(scene.find("landingGreeting")->property("text").toString(), QStringLiteral("HI MAYA"));
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/chat-column-landing.png"));

        // The chips and the button may still be laying out on a loaded machine.
        QQuickItem *chip = nullptr;
        // The check waits for a non-zero width as well as existence, since clicking the centre of
        // an unlaid-out item would miss it.
        QTRY_VERIFY((chip = scene.find("starterChip0")) && chip->width() > 0);
        scene.click(QmlScene::centreOf(chip));
        QQuickItem *sendAndOpen = scene.find("sendAndOpenButton");
        QTRY_VERIFY(sendAndOpen->isEnabled() && sendAndOpen->width() > 0);
        scene.click(QmlScene::centreOf(sendAndOpen));
        // Waits for the turn the send started before reading the logged messages.
        QVERIFY(m_rig->waitForTurn());
        QCOMPARE(m_rig->loggedBodies(QStringLiteral("You")), QStringList{"Sketch a dashboard for a startup admin"});
        QTRY_VERIFY(!scene.find("chatLanding"));
        QVERIFY(scene.find("chatPane")->isEnabled() && scene.find("chatPane")->opacity() == 1);
        QVERIFY(m_rig->profiles.profile()->didSeeChatLanding);
    }

    // A first message sent another way (voice, the phone) counts as well;
    // without a profile nothing is stored and the landing only steps aside.
    void anyFirstMessageLeavesTheLanding_data()
    {
        QTest::addColumn<bool>("withProfile");
        QTest::newRow("profile") << true;
        QTest::newRow("no profile") << false;
    }
    void anyFirstMessageLeavesTheLanding()
    {
        QFETCH(bool, withProfile);
        m_rig->meetAsNewUser(withProfile);
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(scene.find("chatLanding"));
        // Sending straight through the rig's chat, bypassing the landing's controls, models a
        // first message from another route.
        m_rig->chat->send(QStringLiteral("hello"));
        QTRY_VERIFY(!scene.find("chatLanding"));
        QVERIFY(scene.find("chatPane")->isEnabled() && scene.find("chatPane")->opacity() == 1);
        // Leaving the landing must not create a profile where there was none.
        QCOMPARE(m_rig->profiles.hasProfile(), withProfile);
        if (withProfile)
            QVERIFY(m_rig->profiles.profile()->didSeeChatLanding);
        // Lets the turn finish before the rig is destroyed in cleanup.
        QVERIFY(m_rig->waitForTurn());
    }

    // Going on to the plane leaves the landing even when no profile can
    // remember it; nothing is sent.
    void openPlaneWithoutAProfileOpensTheChat()
    {
        m_rig->meetAsNewUser(false);
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *link = nullptr;
        QTRY_VERIFY((link = scene.find("openPlaneButton")) && link->width() > 0);
        scene.click(QmlScene::centreOf(link));
        QTRY_VERIFY(!scene.find("chatLanding"));
        QVERIFY(scene.find("chatPane")->isEnabled() && scene.find("chatPane")->opacity() == 1);
        QVERIFY(!m_rig->profiles.hasProfile());
        // A short pause gives any send time to reach the chat before the test asserts that nothing
        // was sent.
        QTest::qWait(50);
        QVERIFY(m_rig->chat->messages().isEmpty());
    }

    // A returning user's empty chat is the ordinary pane.
    void seenLandingLeavesTheEmptyChatToThePane()
    {
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        // The default rig's user has already seen the landing, so an empty chat shows the pane and
        // the composer straight away.
        QVERIFY(m_rig->chat->messages().isEmpty());
        QVERIFY(!scene.find("chatLanding"));
        QVERIFY(scene.find("chatPane")->isEnabled() && scene.find("chatPane")->opacity() == 1);
        QVERIFY(scene.find("composerEditor")->isVisible());
    }

    void captionFollowsTheTarget()
    {
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *caption = scene.find("chattingWith");
        QCOMPARE(caption->property("text").toString(), QStringLiteral("Chatting with Designer"));
        // The caption is read right after setTargetAgent without polling, so it must update
        // synchronously.
        m_rig->chat->setTargetAgent(QStringLiteral("overlord"));
        QCOMPARE(caption->property("text").toString(), QStringLiteral("Chatting with Overlord"));
        m_rig->chat->setTargetAgent(QStringLiteral("zoruviz-claude"));
        QCOMPARE(caption->property("text").toString(), QStringLiteral("Chatting with Zoruviz-Claude"));
        const QRectF rect = sceneRect(caption);
        QCOMPARE(rect.left(), 221.0 + 16);
        QCOMPARE(rect.top(), 62.0 + 14);
    }

    void stageBanner()
    {
        // A 600 ms clear delay makes a restart measurable. The first update would clear at about
        // 600 ms; after a second update at 400 ms, clearing comes at about 1000 ms.
        m_rig->chat->setStageClearDelay(600ms);
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *banner = scene.find("stageBanner");
        // With no one on stage the banner has zero height and is hidden.
        QCOMPARE(banner->height(), 0.0);
        QVERIFY(!banner->isVisible());

        m_rig->chat->updateStage(QStringLiteral("designer"), std::nullopt);
        QTRY_VERIFY(banner->height() > 10);
        QCOMPARE(scene.find("stageLabel")->property("text").toString(), QStringLiteral("🎭 ON STAGE"));
        QCOMPARE(pillsInOrder(scene), QStringList{"Designer"});
        QQuickItem *speaking = scene.find("stagePill_designer");
        const QColor accent = *StandardAgents::accentColor(QStringLiteral("designer"));
        const QColor fill = speaking->property("color").value<QColor>();
        // The speaking pill's fill is the agent's accent at 16% alpha. Colour channels may differ
        // by 1 to allow for rounding.
        QCOMPARE(qRound(fill.alphaF() * 100), 16);
        QVERIFY(qAbs(fill.red() - accent.red()) <= 1 && qAbs(fill.green() - accent.green()) <= 1
                && qAbs(fill.blue() - accent.blue()) <= 1);

        // A second routed reply replaces the pills and restarts the clearing.
        QTest::qWait(400);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        // The second update passes a speaker plus three other ids. The expected list fixes exactly
        // which pills result and their left-to-right text.
        m_rig->chat->updateStage(QStringLiteral("designer"), QStringList{"overlord", "Codex", "other"});
        QTRY_COMPARE(pillsInOrder(scene), (QStringList{"Designer", "Overlord · consulting", "Zoruviz · consulting"}));
        // Waits for the height animation to reach the implicit height before grabbing the column.
        QTRY_COMPARE(banner->height(), banner->implicitHeight());
        QVERIFY(scene.window().grabWindow().copy(sceneRect(scene.find("chatColumnRegion")).toRect())
                    .save(CanvasRig::artifactsDir() + "/chat-column-stage.png"));
        QTRY_COMPARE(banner->height(), 0.0);
        // The first reply's clearing would have come 200 ms after the second;
        // a busy machine only makes it later.
        QVERIFY2(sinceSecond.elapsed() >= 560, qPrintable(QString::number(sinceSecond.elapsed())));
        QTRY_VERIFY(!banner->isVisible());
    }

    // The variants come up at the foot of the column, where they leave the
    // conversation its room: in design mode in the build bar, in the
    // palette's place; in plan mode alone. Idle with none, they take no
    // height, and the pane starts right under the design toolbar.
    void variantsRowAtTheFootOfTheColumn()
    {
        FakeHttpServer ollama;
        // Points the endpoint at a local fake server that lists one model for the catalog. One
        // generate reply is queued per design, three in all.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        QJsonArray models{QJsonObject{{"name", "qwen2.5:7b"}, {"modified_at", "2026-01-01T00:00:00Z"}}};
        ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        const QStringList designs{
            "<div style='padding:48px;font:40px system-ui;color:#fff'>Fern &amp; Co.</div>"
            "<p style='padding:0 48px;font-size:22px;color:#9b9ea8'>Plants, delivered.</p>",
            "<div style='display:grid;grid-template-columns:1fr 1fr 1fr;gap:12px;padding:24px'>"
            "<div style='background:#1f2437;height:120px;border-radius:8px'></div>"
            "<div style='background:#2a3150;height:120px;border-radius:8px'></div>"
            "<div style='background:#3a2a50;height:120px;border-radius:8px'></div></div>",
            "<h1 style='margin:32px;font:900 72px system-ui;color:#ff6ad5;transform:rotate(-4deg)'>FERN</h1>"};
        for (const QString &html : designs)
            ollama.on("POST", "/api/generate")
                .respondJson({{"response", "```html\n" + html + "\n```"}, {"done", true}});
        OllamaCatalogService catalog;
        BundledLLMService bundled;
        // The catalog refresh completes before the variants service is attached to it.
        QCoro::waitFor(catalog.refresh());
        m_rig->variants.attach(&m_rig->cluster, &catalog, &bundled);
        m_rig->chat->setMode(ChatMode::design);

        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *toolbar = scene.find("designToolbar");
        QQuickItem *pane = scene.find("chatPane");
        QVERIFY(toolbar && pane);
        QVERIFY(scene.waitForLayout());
        QVERIFY(!visibleItem(scene.root(), "variantsRow"));
        QVERIFY(visibleItem(scene.root(), "bottomBarPalette"));
        // Idle with no variants, the pane starts 6 px below the design toolbar and the palette
        // shows.
        QCOMPARE(sceneRect(pane).top(), sceneRect(toolbar).bottom() + 6);
        const QRectF idlePane = sceneRect(pane);

        // Generation consumes the three queued replies. The row must then become visible and
        // taller than 150 px.
        QCoro::waitFor(m_rig->variants.generate(QStringLiteral("a plant shop")));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = visibleItem(scene.root(), "variantsRow")) && row->height() > 150);
        QVERIFY(scene.waitForLayout());
        QQuickItem *bar = scene.find("bottomBar");
        QVERIFY(!visibleItem(scene.root(), "bottomBarPalette"));
        QVERIFY(sceneRect(bar).contains(sceneRect(row)));
        QVERIFY(sceneRect(row).right() < sceneRect(scene.find("buildButton")).left());
        // The row takes the palette's place inside the bottom bar, left of the build button. The
        // pane's top stays put and it loses under 80 px of height.
        QCOMPARE(sceneRect(pane).top(), idlePane.top());
        QVERIFY(sceneRect(pane).bottom() <= sceneRect(bar).top() + 1);
        QVERIFY(sceneRect(pane).height() > idlePane.height() - 80);
        QTRY_COMPARE(itemsNamed(row, "thumbnailWebView").size(), 3);
        for (QQuickItem *view : itemsNamed(row, "thumbnailWebView"))
            QTRY_VERIFY_WITH_TIMEOUT(view->property("loadProgress").toInt() == 100 && !view->property("loading").toBool(),
                                     20000);
        QTest::qWait(500); // their first frames
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/chat-column-variants.png"));

        m_rig->chat->setMode(ChatMode::plan);
        QTRY_VERIFY((row = visibleItem(scene.root(), "variantsRow")) && row->height() > 150);
        QVERIFY(scene.waitForLayout());
        // In plan mode the row sits below the pane instead of inside the bottom bar.
        QVERIFY(sceneRect(row).top() >= sceneRect(pane).bottom());
        QVERIFY(scene.window().grabWindow().save(CanvasRig::artifactsDir() + "/chat-column-variants-plan.png"));
        // Clearing the variants hides the row, and back in design mode the palette returns.
        m_rig->variants.clear();
        QTRY_VERIFY(!visibleItem(scene.root(), "variantsRow"));
        m_rig->chat->setMode(ChatMode::design);
        QTRY_VERIFY(visibleItem(scene.root(), "bottomBarPalette"));
    }

    void stagePillsForOtherIDs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("text");
        QTest::newRow("sage speaking") << "sage" << "speaking" << "Sage";
        QTest::newRow("Zoruviz-Claude consulting") << "Zoruviz-Claude" << "consulting" << "Zoruviz-claude · consulting";
    }

    // Banner alone over a stand-in roster.
    void stagePillsForOtherIDs()
    {
        QFETCH(QString, id);
        QFETCH(QString, role);
        QFETCH(QString, text);
        // Builds a StageBanner on its own, with a one-entry roster whose id and role are spliced
        // into the QML as quoted strings.
        QmlScene scene("StageBanner { width: 800; chat: QtObject { property var stageRoster: [{ id: '"
                           + id.toUtf8() + "', role: '" + role.toUtf8() + "' }] } }",
                       {800, 100});
        QVERIFY_SCENE(scene);
        QCOMPARE(pillText(scene, id), text);
        QQuickItem *pill = scene.find("stagePill_" + id);
        // The border colour is compared by name. The avatar check only needs the child to exist.
        QCOMPARE(pill->property("border").value<QObject *>()->property("color").value<QColor>().name(),
                 QStringLiteral("#66c7ff"));
        // No avatar view in this build: a dot in the accent.
        QVERIFY(pill->findChild<QQuickItem *>("pillAvatar"));
    }

    void aLongRosterStaysOneLine()
    {
        // Fifty entries with ids over 200 characters must still fit on one line under 40 px, with
        // titles truncated instead of wrapping.
        QmlScene scene("StageBanner { width: 800; chat: QtObject { property var stageRoster: {"
                       " let r = []; for (let i = 0; i < 50; ++i) r.push({ id: 'agent' + i + 'x'.repeat(200),"
                       " role: i === 0 ? 'speaking' : 'consulting' }); return r } } }",
                       {800, 100});
        QVERIFY_SCENE(scene);
        QQuickItem *banner = scene.root();
        QTRY_VERIFY(banner->height() > 0);
        QVERIFY(banner->height() < 40);
        QVERIFY(scene.find("pillTitle")->property("truncated").toBool());
    }

    void topologyTabAndDrawer()
    {
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        MainCanvasState *state = stateOf(scene);
        QQuickItem *tab = scene.find("topologyTab");
        // The collapsed tab is 22 px wide and flush with the window's right edge.
        QCOMPARE(sceneRect(tab).right(), 1280.0);
        QCOMPARE(tab->width(), 22.0);
        QCOMPARE(tab->property("chevron").toString(), QStringLiteral("chevron.left"));
        QCOMPARE(tab->property("tooltip").toString(), QStringLiteral("Show topology — see iPhone / This machine / Zode1 / Cloud + flow"));
        // No surface dot shows before any turn.
        QVERIFY(!scene.find("surfaceDot")->isVisible());

        scene.click(QmlScene::centreOf(tab));
        // The click flips showTopology at once, and the drawer slides in afterwards, hence the
        // QTRY on its position.
        QVERIFY(state->showTopology());
        QCOMPARE(tab->property("chevron").toString(), QStringLiteral("chevron.right"));
        QCOMPARE(tab->property("tooltip").toString(), QStringLiteral("Hide topology"));
        QQuickItem *drawer = scene.find("topologyDrawer");
        QTRY_COMPARE(sceneRect(drawer).right(), 1280.0);
        QCOMPARE(drawer->width(), 460.0);
        QQuickItem *close = scene.find("topologyClose");
        QCOMPARE(close->property("tooltip").toString(), QStringLiteral("Hide topology (or click the edge tab)"));
        QCOMPARE(scene.find("topologyCloseLabel")->property("text").toString(), QStringLiteral("Close"));
        QCOMPARE(sceneRect(close).top(), 14.0);

        // It stays open across a chat turn.
        m_rig->chat->send(QStringLiteral("hello"));
        QVERIFY(m_rig->waitForTurn());
        QVERIFY(state->showTopology());

        scene.click(QmlScene::centreOf(close));
        QVERIFY(!state->showTopology());
        QCOMPARE(tab->property("chevron").toString(), QStringLiteral("chevron.left"));
        QTRY_VERIFY(!drawer->isVisible());

        // The reverse, then rapid clicks end as the last one left them.
        scene.click(QmlScene::centreOf(tab));
        // While the drawer is open, its close control sits 16 px in from the right edge.
        QTRY_COMPARE(sceneRect(scene.find("topologyClose")).right(), 1280.0 - 16);
        scene.click(QmlScene::centreOf(tab));
        QVERIFY(!state->showTopology());
        // The click above left the drawer closed, and seven more clicks, an odd number, must end
        // open.
        for (int click = 0; click < 7; ++click)
            scene.click(QmlScene::centreOf(tab));
        QVERIFY(state->showTopology());
        QTRY_COMPARE(sceneRect(drawer).right(), 1280.0);
    }

    // A routed turn names the router, no compute surface: no dot during it.
    void noDotForAHostOfUnknownForm()
    {
        // Rebuilds the rig with a fixed JSON reply and a 400 ms argument. The test then catches
        // the second send while isSending is still true.
        m_rig = std::make_unique<CanvasRig>(R"({"text": "ok"})", 400ms);
        QmlScene scene(canvas(), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *dot = scene.find("surfaceDot");
        m_rig->chat->send(QStringLiteral("first"));
        QVERIFY(m_rig->waitForTurn());
        // The first turn's dispatch host is the router's name, which maps to no surface label.
        QCOMPARE(m_rig->chat->lastDispatchHost(), std::optional<QString>("contextual-router"));
        m_rig->chat->send(QStringLiteral("second"));
        QTRY_VERIFY(m_rig->chat->isSending());
        QVERIFY(!dot->isVisible());
        // The label must be null during the routed turn, so the dot stays hidden.
        QVERIFY(stateOf(scene)->activeSurfaceLabel().isNull());
        QTRY_VERIFY(!m_rig->chat->isSending());
    }

    void shortcutRows()
    {
        // Hosts RailShortcuts alone with its own MainCanvasState, at the rail's 220 px width.
        QmlScene scene("Item { width: 220; height: 200\n"
                       "  MainCanvasState { id: theState; objectName: 'state' }\n"
                       "  RailShortcuts { width: 220; canvasState: theState } }",
                       {220, 200});
        QVERIFY_SCENE(scene);
        auto *state = scene.find<MainCanvasState>("state");
        m_rig->chat->setTargetAgent(QStringLiteral("lex"));
        QQuickItem *setup = scene.find("setupShortcut");
        QQuickItem *souls = scene.find("soulsShortcut");
        QCOMPARE(setup->property("help").toString(),
                 QStringLiteral("Sign-in, LLM lanes, voice tier, knowledge — opens the setup page."));
        QCOMPARE(souls->property("help").toString(),
                 QStringLiteral("Open Designer + Companion's soul dashboards — capability scores, sub-agents, latest training cycle."));
        QCOMPARE(setup->property("systemImage").toString(), QStringLiteral("gearshape"));
        QCOMPARE(souls->property("systemImage").toString(), QStringLiteral("brain.head.profile"));

        // Clicks in the empty middle of each row, between label and chevron.
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        // The click lands 40 px in from the right edge, between the label and the chevron.
        scene.click(QmlScene::at(setup, setup->width() - 40, setup->height() / 2));
        QCOMPARE(posts.count(), 1);
        // The setup row posts exactly one notification, with an empty payload.
        QCOMPARE(posts.at(0).at(0).toString(), QStringLiteral("DazerorReopenSetup"));
        QCOMPARE(posts.at(0).at(1).toMap(), QVariantMap());
        scene.click(QmlScene::at(souls, souls->width() - 40, souls->height() / 2));
        // The souls row opens Designer's dashboard through the state, leaves the chat target on
        // lex and posts nothing further.
        QCOMPARE(state->soulDashboardAgent().toString(), QStringLiteral("designer"));
        QCOMPARE(m_rig->chat->targetAgent(), QStringLiteral("lex"));
        QCOMPARE(posts.count(), 1);
    }
};

DZ_TEST(ChatColumnViewTest)
#include "tst_ChatColumnView.moc"
