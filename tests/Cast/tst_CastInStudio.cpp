/*
 * Starts the whole app against a fake routing server and fake voice layers, then checks the agent
 * rail, the card states, the click greetings and the stage banner by object name in the live QML
 * scene. CastInStudioTest builds one app and window in initTestCase and all its slots share them,
 * so the chat history, the target agent and the rail state carry from one slot into the next.
 * CastOnSignUpTest removes the profile and builds its own app to reach the sign-up view. The
 * helpers read pixels and regions from window grabs, converting logical scene points to device
 * pixels first, and save screenshots for inspection.
 */
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "VoiceOutput/VoiceFakes.h"

#include "StudioRail.h"

#include "App/RodozizUvezirApp.h"
#include "Cast/AgentAvatar.h"
#include "Cast/AgentCardModel.h"
#include "Cast/AgentGreetingService.h"
#include "Cast/AgentRailState.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/QmlScene.h"
#include "Core/StandardAgents.h"
#include "Platform/Endpoints.h"

#include <QQuickWindow>
#include <QTest>

namespace {

using namespace StudioRail;

// findChild searches recursively by object name. A null card gives null, so callers can QVERIFY
// the result directly.
AgentCardModel *cardModelOf(QQuickItem *card)
{
    return card ? card->findChild<AgentCardModel *>(QStringLiteral("cardModel")) : nullptr;
}

// Whether the window shows about `expected` at a point of `item`.
bool shownAt(QQuickWindow *window, const QQuickItem *item, qreal x, qreal y, const QColor &expected)
{
    // Scene coordinates are logical, but grabWindow returns an image at the device pixel ratio. At
    // ratio 2, a scene point of (150, 300) reads image pixel (300, 600).
    const QPointF at = item->mapToScene(QPointF(x, y)) * window->effectiveDevicePixelRatio();
    const QColor seen = window->grabWindow().pixelColor(at.toPoint());
    // Each channel must be within 39 of the expected value to absorb antialiasing and blending. A
    // single channel off by 40 or more makes the check fail.
    return std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40
           && std::abs(seen.blue() - expected.blue()) < 40;
}

bool saveRegion(QQuickWindow *window, const QQuickItem *item, const QString &name)
{
    // The item's own bounds, mapped to scene coordinates, are scaled to physical pixels.
    // toAlignedRect then rounds outward to whole pixels so the crop never cuts a partial pixel.
    // The result is false if the file cannot be written.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal ratio = window->effectiveDevicePixelRatio();
    return window->grabWindow()
        .copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect())
        .save(screenshotPath(name));
}

} // namespace

// The cast in the running studio: the rail's cards, their states and
// greetings, and the drawn faces on the chat's stage banner.
class CastInStudioTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_router;
    // Shared so that the voice-output factory can hand this same synthesizer to the service while
    // the test keeps its own handle.
    std::shared_ptr<FakeSynthesizer> m_synthesizer = std::make_shared<FakeSynthesizer>();
    // Held by pointer so cleanupTestCase can destroy the app at a chosen moment, after its window
    // is closed.
    std::unique_ptr<RodozizUvezirApp> m_app;
    // Owned by the app. It must not be touched after m_app is reset.
    QQuickWindow *m_window = nullptr;

private slots:
    void initTestCase()
    {
        // A slow routing daemon keeps a turn running while the cards are read.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_router.baseUrl().toString());
        // The four-second delay keeps the turn running long enough for the card to be seen
        // thinking before the reply could arrive.
        m_router.on("POST", "/route").respondJson({{"text", "A warmer hero, coming up."}}).after(std::chrono::seconds(4));
        RodozizUvezirApp::Options options;
        // Captures this so the service is built from fakes plus the test's own synthesizer. The
        // last layer is left null.
        options.makeVoiceOutput = [this] {
            VoiceOutputService::Layers layers{std::make_shared<FakeAudioPlayerFactory>(),
                                              std::make_shared<FakeSystemVoices>(), m_synthesizer,
                                              std::make_shared<FakePersonalVoice>(), nullptr};
            return std::make_unique<VoiceOutputService>(layers);
        };
        // Written before the app is built, so the app starts past sign-up. CastOnSignUpTest
        // removes the profile to get sign-up instead.
        TempHome::writeFinishedProfile(true);
        m_app = std::make_unique<RodozizUvezirApp>(options);
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        // Activation is requested, then confirmed, so that later clicks and key presses reach the
        // window.
        QVERIFY(WindowFocus::activate(m_window));
        // The rail may appear only after the first layout, hence the long timeout.
        QTRY_VERIFY_WITH_TIMEOUT(below(m_window, "agentRail"), 20000);
    }
    void cleanupTestCase()
    {
        // The null check covers an initTestCase that failed before the window was taken. The
        // window is closed before the app that owns it is destroyed.
        if (m_window)
            m_window->close();
        m_app.reset();
    }

    void theRailShowsTheCastsCards()
    {
        QQuickItem *rail = below(m_window, "agentRail");
        qreal lastY = -1;
        // A strictly rising y proves the rail lists the cards top to bottom in publicIDs order.
        for (const QString &id : StandardAgents::publicIDs()) {
            QQuickItem *card = nullptr;
            QTRY_VERIFY2((card = railCard(m_window, id)), qPrintable(id));
            // QML instances report generated class names, so only the prefix is compared.
            QVERIFY2(QString::fromLatin1(card->metaObject()->className()).startsWith("AgentCardView"),
                     card->metaObject()->className());
            QVERIFY(cardModelOf(card));
            const qreal y = card->mapToScene(QPointF(0, 0)).y();
            QVERIFY2(y > lastY, qPrintable(id));
            lastY = y;
            // Agents without an accent of their own are expected in mid grey.
            QCOMPARE(card->property("accentColor").value<QColor>(),
                     StandardAgents::accentColor(id).value_or(QColor::fromRgbF(0.5, 0.5, 0.5)));
        }
        QCOMPARE(railCard(m_window, "designer")->property("role").toString(), QStringLiteral("All-knowing partner"));
        // On screen once the window has settled: the first card's face, in its accent.
        QQuickItem *overlordFace = QmlScene::itemBelow(railCard(m_window, "overlord"), "cardFrame");
        const QColor overlord = StandardAgents::accentColor("overlord").value();
        // The point (100, 140) lies inside the first card's frame. The wait covers grabs taken
        // before the first frame is drawn.
        QTRY_VERIFY_WITH_TIMEOUT(shownAt(m_window, overlordFace, 100, 140, overlord), 20000);
        QVERIFY(saveRegion(m_window, rail, "CastRailInStudio.png"));
        QVERIFY(m_window->grabWindow().save(screenshotPath("CastStudioWindow.png")));
        // The greeting service the rail calls is the studio's own.
        auto *state = rail->property("railState").value<AgentRailState *>();
        QVERIFY(state);
        // Compares addresses, so the rail must hold the app's own service, not another instance.
        QCOMPARE(state->greeting(), &m_app->agentGreeting());
    }

    // The selected card thinks while a turn runs and speaks while the voice does.
    void theSelectedCardFollowsTheTurnAndTheVoice()
    {
        ChatViewModel &chat = m_app->chat();
        // Choosing the target agent is what selects the designer card.
        chat.setTargetAgent("designer");
        QQuickItem *designer = railCard(m_window, "designer");
        AgentCardModel *model = cardModelOf(designer);
        QTRY_VERIFY(designer->property("isSelected").toBool());
        // Brings the card on screen so the screenshots show it.
        scrollRailTo(m_window, designer);
        chat.send("make the hero warmer");
        // The fake router holds its reply for four seconds, so the card stays in the thinking
        // state while it is checked.
        QTRY_COMPARE_WITH_TIMEOUT(designer->property("interactionState").toString(), QStringLiteral("thinking"), 10000);
        QCOMPARE(model->overlay(), QStringLiteral("thinking"));
        // Only the selected card thinks. The companion card's overlay stays "none".
        QCOMPARE(cardModelOf(railCard(m_window, "companion"))->overlay(), QStringLiteral("none"));
        QVERIFY(visibleItem(designer, "thinkingOverlay"));
        QVERIFY(saveRegion(m_window, below(m_window, "agentRail"), "CastRailThinking.png"));
        // Cancelling ends the turn before the delayed reply lands, which returns the card to idle.
        chat.cancelRequest();
        QTRY_COMPARE_WITH_TIMEOUT(designer->property("interactionState").toString(), QStringLiteral("idle"), 10000);

        // Speech with a default SystemVoice runs through the fake player, and the selected card is
        // expected to switch to speaking.
        m_app->voiceOutput().speakWithVoice("Here is the warmer hero.", SystemVoice{});
        QTRY_COMPARE(designer->property("interactionState").toString(), QStringLiteral("speaking"));
        QVERIFY(visibleItem(designer, "speakingOverlay"));
        QVERIFY(saveRegion(m_window, below(m_window, "agentRail"), "CastRailSpeaking.png"));
        m_app->voiceOutput().stop();
        QTRY_COMPARE(designer->property("interactionState").toString(), QStringLiteral("idle"));
    }

    // Once the day's brief has been shown, a click greets in the chat.
    void aClickOnACardGreets()
    {
        ChatViewModel &chat = m_app->chat();
        QQuickItem *designer = railCard(m_window, "designer");
        auto *rail = below(m_window, "agentRail")->property("railState").value<AgentRailState *>();
        // The first ten characters of the UTC ISO date are the day, so the brief counts as already
        // shown today. Together with designer in the shown set, this meets the condition in the
        // comment above.
        rail->setBriefShownDate(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).left(10));
        rail->setBriefShownToday({QStringLiteral("designer")});
        QQuickItem *portrait = QmlScene::itemBelow(designer, "portraitArea");
        QVERIFY(portrait);
        scrollRailTo(m_window, designer);
        // Counted before the click so only messages added by the clicks are compared.
        const qsizetype before = chat.messages().size();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(portrait));
        QTRY_COMPARE(chat.messages().size(), before + 1);
        const ChatViewModel::Message greeting = chat.messages().constLast();
        QCOMPARE(greeting.author(), QStringLiteral("Designer"));
        QCOMPARE(greeting.body(),
                 QStringLiteral("✨ Designer here. Tell me what you want made and I'll bring back something usable."));
        QCOMPARE(chat.targetAgent(), QStringLiteral("designer"));
        // A second click on the same portrait adds a different message rather than repeating the
        // greeting.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(portrait));
        QTRY_COMPARE(chat.messages().size(), before + 2);
        QCOMPARE(chat.messages().constLast().body(),
                 QStringLiteral("🎨 I can sketch a UI · design a logo · build a feature · write a doc · or research a "
                                "topic. Just say what."));
    }

    // Agents on stage: each pill shows the agent's drawn face at 18 points.
    void theStageBannerDrawsFaces()
    {
        // A routed turn puts its speaker and the tiers it consulted on stage.
        m_app->chat().setStageClearDelay(std::chrono::seconds(60));
        // The consulted tier "codex" is expected as the pill "zoruviz-claude" in the loop below,
        // so the pill ids are not taken from the tier names as given.
        m_app->chat().updateStage("designer", QStringList{"overlord", "codex"});
        QQuickItem *banner = nullptr;
        // Waits until the banner has real height, not just until it exists.
        QTRY_VERIFY((banner = below(m_window, "stageBanner")) && banner->height() > 10);
        for (const QString id : {"designer", "overlord", "zoruviz-claude"}) {
            QQuickItem *pill = below(m_window, "stagePill_" + id);
            QVERIFY2(pill, qPrintable(id));
            auto *face = QmlScene::itemBelow(pill, "agentAvatarFace");
            QVERIFY2(face, qPrintable(id));
            auto *avatar = qobject_cast<AgentAvatar *>(face);
            QVERIFY(avatar);
            QCOMPARE(avatar->agentID(), id);
            // Both the avatar's size property and the item's laid-out width must be 18.
            QCOMPARE(avatar->size(), 18.0);
            QCOMPARE(avatar->accentColor().isValid(), true);
            QCOMPARE(face->width(), 18.0);
        }
        // The screenshot waits until the strip is fully opaque.
        QTRY_VERIFY(below(m_window, "stageStrip")->opacity() == 1.0);
        QVERIFY(saveRegion(m_window, banner->parentItem(), "CastStageBanner.png"));
    }
};

// A new user's first screen shows the drawn faces in its row of agents.
class CastOnSignUpTest : public QObject
{
    Q_OBJECT
private slots:
    void theSignUpCellsShowFaces()
    {
        // Without a profile file, the app opens on the sign-up view.
        QFile::remove(AppPaths::appSupport() + "/profile.json");
        // A separate app on the stack, destroyed when this slot ends.
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(below(window, "signUpView"), 20000);
        for (const QString id : {"companion", "designer", "reviewer", "builder"}) {
            QQuickItem *cell = nullptr;
            QTRY_VERIFY2((cell = below(window, "agentCell_" + id)), qPrintable(id));
            auto *avatar = qobject_cast<AgentAvatar *>(QmlScene::itemBelow(cell, "agentAvatarFace"));
            QVERIFY2(avatar, qPrintable(id));
            QCOMPARE(avatar->agentID(), id);
            QCOMPARE(avatar->size(), 56.0);
            QVERIFY(!avatar->tooltip().isEmpty());
        }
        // A fixed pause lets the view settle before the grab.
        QTest::qWait(600);
        QVERIFY(window->grabWindow().save(screenshotPath("CastSignUpFaces.png")));
        window->close();
    }
};

DZ_TEST(CastInStudioTest)
DZ_TEST(CastOnSignUpTest)
#include "tst_CastInStudio.moc"
