/*
 * Launches the full studio for each test, brings one floating layer into view (the growth toast
 * fed by a fake HTTP feed, the voice card, the revision banner, the setup drawer or a tooltip),
 * waits for layout through polling checks, then measures scene rectangles with the CoveredControls
 * helpers and saves a screenshot. init clears both side-rail preference keys before every test, so
 * one test's rail setting never carries into the next. sharedToolTip finds the window's attached
 * ToolTip object by walking an item's subtree until some item's QML context resolves the attached
 * type's name.
 */
#include "CanvasStudio.h"
#include "support/CoveredControls.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Feedback/SourceEditorService.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "SideRail/SideRailPreference.h"
#include "VoiceInput/VoiceModeService.h"

#include <QQmlProperty>
#include <QTest>

using namespace CoveredControls;
using namespace std::chrono_literals;

namespace {

// Builds a growth feed body of `events` skill entries that differ only in their timestamp. The
// minute field is the zero-padded index, so i = 3 gives minute "03". The growth test serves
// feedOf(1) and then feedOf(2), so the second answer carries one entry the first did not.
QJsonObject feedOf(int events)
{
    QJsonArray feed;
    for (int i = 0; i < events; ++i)
        feed.append(QJsonObject{{"agent", "designer"},
                                {"kind", "skill"},
                                {"ts", QStringLiteral("2026-01-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0'))},
                                {"what", "Responsive pricing grids with a highlighted middle tier"},
                                {"xp", 40}});
    return {{"feed", feed}};
}

// The window's one shared tooltip, as the item `from` shows it. The attached
// type's name is looked up in the imports of the file that declares the item,
// or else of one of the item's own parts (a row declared in a file without
// the controls' import still carries their tooltip).
QObject *sharedToolTip(QQuickItem *from)
{
    // Breadth-first walk down from `from`. The first item whose context can resolve the attached
    // name ends the search.
    QList<QQuickItem *> pending{from};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // The property is always read on `from` itself. Only the context used to resolve the
        // ToolTip type name comes from the visited item, so a child declared in a file that
        // imports the controls lends its imports to the search.
        QQmlProperty toolTip(from, QStringLiteral("ToolTip.toolTip"), qmlContext(item));
        if (toolTip.isValid())
            return toolTip.read().value<QObject *>();
        pending << item->childItems();
    }
    // Reached when no item in the subtree has a context that resolves the name.
    return nullptr;
}

// The drawn body of a shown tooltip: the popup's own item.
QQuickItem *toolTipBody(QObject *toolTip)
{
    // The parent of a popup's content item is the popup's own item, which includes padding. Its
    // width is therefore the drawn width. Returns null when the tooltip has no content item.
    auto *content = toolTip->property("contentItem").value<QQuickItem *>();
    return content ? content->parentItem() : nullptr;
}

} // namespace

// What floats over the studio at its default size (1440×900) stands where it
// covers none of the controls the user needs: the growth toast, the hands-free
// voice card, the revision banner; no tooltip of the window behind shows over
// the setup drawer, a long tooltip wraps at a readable width, and a tooltip
// never keeps Escape from the overlay in front.
class ClearOfControlsInStudioTest : public QObject
{
    Q_OBJECT

    static void expectClear(QQuickItem *cover, const char *what)
    {
        // First the cover must lie wholly inside the window. The failure message adds its scene
        // rectangle.
        QVERIFY2(insideWindow(cover), qPrintable(QString::fromLatin1(what) + QDebug::toString(sceneRectOf(cover))));
        // controlsUnder names every control the cover overlaps, and any name at all fails the
        // test. QVERIFY2 returns only from this helper, so the calling test goes on to its later
        // steps and screenshot.
        const QStringList under = controlsUnder(cover);
        QVERIFY2(under.isEmpty(), qPrintable(QString::fromLatin1(what) + " covers " + under.join(", ")));
    }

private slots:
    // Runs before each test. Removing both rail keys gives the rail its default visibility unless
    // a test sets a key itself, as the long-tooltip test does.
    void init()
    {
        UserDefaults::standard().remove(SideRailPreference::shownKey);
        UserDefaults::standard().remove(SideRailPreference::toolStripShownKey);
    }

    void theGrowthToastStandsInTheHeadersFreeStretch()
    {
        FakeHttpServer growth;
        // The first GET answers with one entry and the second with two. The override comes before
        // launch so the studio polls this server.
        growth.on("GET", "/api/growth/feed").respondJson(feedOf(1)).respondJson(feedOf(2));
        TempHome::overrideEndpoint(Endpoints::growthDaemon, growth.baseUrl().toString());
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        // The layout assertions below assume this size.
        QCOMPARE(studio.window->size(), QSize(1440, 900));

        QQuickItem *layer = nullptr;
        QTRY_VERIFY((layer = studio.find(QStringLiteral("growthToastLayer"))));
        QQuickItem *toast = nullptr;
        // The layer hands out its toast through `item`, which stays null until the layer has built
        // it, hence the polling.
        QTRY_VERIFY((toast = layer->property("item").value<QQuickItem *>()));
        auto *controller = toast->property("controller").value<QObject *>();
        QVERIFY(controller);
        // A 600000 ms hide delay keeps the toast up through the geometry checks and the
        // screenshot.
        controller->setProperty("hideDelay", 600000);
        // The first answer is known already; the second announces its news.
        QTRY_VERIFY_WITH_TIMEOUT(!growth.requestsTo(QStringLiteral("/api/growth/feed")).isEmpty(), 20000);
        // The first automatic poll is recorded as seen. The hand-made second poll then fetches the
        // two-entry answer without waiting for the poll interval.
        QTRY_VERIFY(!controller->property("seenIDs").toStringList().isEmpty());
        QMetaObject::invokeMethod(controller, "pollOnce");
        QTRY_VERIFY(toast->property("showing").toBool());
        // The capsule shows a moment after the toast says it does.
        QQuickItem *capsule = nullptr;
        QTRY_VERIFY((capsule = studio.find(QStringLiteral("growthToast"))));
        // Opacity 1 and y 0 mark the end of the entry animation. Measuring earlier would catch an
        // in-between position.
        QTRY_COMPARE(capsule->opacity(), 1.0);
        QTRY_COMPARE(capsule->y(), 0.0);

        // The layer's own report of header placement, then confirmed geometrically: the capsule
        // lies inside canvasHeader and does not touch chipScroller.
        QVERIFY(layer->property("inHeader").toBool());
        const QRectF header = sceneRectOf(studio.find(QStringLiteral("canvasHeader")));
        QVERIFY(header.contains(sceneRectOf(capsule)));
        QVERIFY(!sceneRectOf(capsule).intersects(sceneRectOf(studio.find(QStringLiteral("chipScroller")))));
        expectClear(capsule, "the growth toast");
        studio.shoot(QStringLiteral("ClearOfControls-growth-toast.png"));
    }

    void theVoiceCardStandsAboveTheComposer()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        QQuickItem *composer = nullptr;
        QTRY_VERIFY((composer = studio.find(QStringLiteral("composerBox"))));
        // The returned value is kept and ignored. The appearance of the card is what the test
        // waits for.
        auto toggle = studio.app->voiceMode().toggle();
        Q_UNUSED(toggle)
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = studio.find(QStringLiteral("voiceOverlayCard"))), 20000);
        QQuickTest::qWaitForPolish(studio.window);
        // The card's bottom may reach the composer's top but go no lower, so the two never
        // overlap.
        QTRY_VERIFY(sceneRectOf(card).bottom() <= sceneRectOf(composer).top());
        expectClear(card, "the voice card");
        QQuickItem *list = studio.find(QStringLiteral("messagesList"));
        // The messages list may be absent. When it is present, its bottom may pass the card's top
        // by at most half a point, a tolerance for fractional layout.
        if (list)
            QVERIFY(sceneRectOf(list).bottom() <= sceneRectOf(card).top() + 0.5);
        studio.shoot(QStringLiteral("ClearOfControls-voice-card.png"));
        // Stopping voice mode must remove the card, which the polled check confirms.
        auto stop = studio.app->voiceMode().stop();
        Q_UNUSED(stop)
        QTRY_VERIFY(!studio.find(QStringLiteral("voiceOverlayCard")));
    }

    void theRevisionBannerStandsInTheMenuBar()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        // A success status is what raises the status banner.
        studio.app->sourceEditor().setStatus(SourceEditorService::RebuildStatus::success(
            QStringLiteral("applied 1 file change. app will relaunch in a moment.")));
        QQuickItem *banner = nullptr;
        QTRY_VERIFY((banner = visibleItem(studio.window->contentItem(), QStringLiteral("statusBanner"))));
        QQuickTest::qWaitForPolish(studio.window);
        // The banner must end above the onboarding shell's top, in the strip the shell leaves
        // free.
        QVERIFY2(sceneRectOf(banner).bottom() <= sceneRectOf(studio.find(QStringLiteral("onboardingShell"))).top(),
                 qPrintable(QDebug::toString(sceneRectOf(banner))));
        expectClear(banner, "the revision banner");
        studio.shoot(QStringLiteral("ClearOfControls-revision-banner.png"));
        // Puts the status back to idle once the checks are done.
        studio.app->sourceEditor().setStatus(SourceEditorService::RebuildStatus::idle());
    }

    void noTooltipOfTheWindowShowsOverTheSetupDrawer()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        QQuickItem *setupRow = nullptr;
        QTRY_VERIFY((setupRow = studio.find(QStringLiteral("setupShortcut"))));
        // Fetched before the drawer opens, so the same tooltip object is checked afterwards.
        QObject *toolTip = sharedToolTip(setupRow);
        QVERIFY(toolTip);
        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        QQuickItem *panel = nullptr;
        // x == 0 means the drawer has slid fully in from the left edge.
        QTRY_VERIFY((panel = studio.find(QStringLiteral("setupDrawerPanel"))) && panel->x() == 0);
        // Precondition for the hover: the drawer now covers the Setup row's centre, so the pointer
        // lands on the drawer and not on the row.
        QVERIFY(sceneRectOf(panel).contains(sceneRectOf(setupRow).center()));
        // The pointer comes to rest on the drawer, over the rail's Setup row beneath it.
        QTest::mouseMove(studio.window, sceneRectOf(setupRow).center().toPoint() + QPoint(0, -30));
        QTest::mouseMove(studio.window, sceneRectOf(setupRow).center().toPoint());
        // A fixed wait, because the check is for something that must not appear and so cannot be
        // polled.
        QTest::qWait(1500);
        QVERIFY2(!toolTip->property("visible").toBool(), qPrintable(toolTip->property("text").toString()));
        studio.shoot(QStringLiteral("ClearOfControls-setup-drawer.png"));
    }

    void aLongTooltipWrapsInsideTheWindow()
    {
        // Shows the side rail for this test only. init removes the key again before the next test.
        UserDefaults::standard().setValue(SideRailPreference::shownKey, true);
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = studio.find(QStringLiteral("agentRow_designer"))));
        QTest::mouseMove(studio.window, sceneRectOf(row).center().toPoint() + QPoint(0, 3));
        QTest::mouseMove(studio.window, sceneRectOf(row).center().toPoint());
        QObject *toolTip = sharedToolTip(row);
        // Waits for visibility and then full opacity, so the body is measured after its fade-in.
        QTRY_VERIFY(toolTip->property("visible").toBool());
        QTRY_COMPARE(toolTip->property("opacity").toReal(), 1.0);
        QVERIFY(toolTip->property("text").toString().contains(QStringLiteral("Designer — available")));
        QQuickItem *body = toolTipBody(toolTip);
        QVERIFY(body);
        QQuickTest::qWaitForPolish(studio.window);
        // A long tooltip must wrap at 420 points or less. The measured width goes into the failure
        // message.
        QVERIFY2(body->width() <= 420, qPrintable(QString::number(body->width())));
        QVERIFY(insideWindow(body));
        studio.shoot(QStringLiteral("ClearOfControls-rail-tooltip.png"));
    }

    void escapeClosesTheBrainWhileATooltipShows()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        // The oBrainOpen flag on contentView is the state that Escape must clear.
        QQuickItem *content = studio.find(QStringLiteral("contentView"));
        NotificationCenter::shared().post(NotificationNames::dazerorOpenOBrain);
        QQuickItem *bar = nullptr;
        QTRY_VERIFY((bar = studio.find(QStringLiteral("openBrainBar"))));
        QTRY_VERIFY(content->property("oBrainOpen").toBool());
        // The two-step move onto the bar is what raises the bar's tooltip.
        QTest::mouseMove(studio.window, sceneRectOf(bar).center().toPoint() + QPoint(4, 0));
        QTest::mouseMove(studio.window, sceneRectOf(bar).center().toPoint());
        QObject *toolTip = sharedToolTip(bar);
        QTRY_VERIFY(toolTip->property("visible").toBool());
        QCOMPARE(toolTip->property("text").toString(),
                 QStringLiteral("Open the magnificent brain — your fleet orbiting the local mind"));
        studio.shoot(QStringLiteral("ClearOfControls-open-brain-tooltip.png"));
        // Escape goes to the window while the tooltip is shown. The brain closing proves that the
        // tooltip did not take the key.
        QTest::keyClick(studio.window, Qt::Key_Escape);
        QTRY_VERIFY(!content->property("oBrainOpen").toBool());
    }
};

DZ_TEST(ClearOfControlsInStudioTest)

#include "tst_ClearOfControlsInStudio.moc"
