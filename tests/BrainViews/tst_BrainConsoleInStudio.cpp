/*
 * Runs the real studio against a fake routing daemon held by CanvasStudio and checks the Brain
 * Console from orb to close. initTestCase must register the daemon's routes before launch, and
 * then focuses the window. The single test waits for the web orb to load, checks its caption's
 * contrast, taps it, and checks that the console covers the canvas and lists the stubbed rows and
 * skill. It then closes the console and confirms polling has stopped. pollRequests is the only
 * gauge of polling: it sums both poll endpoints' request logs, so the checks compare totals before
 * and after a wait.
 */
#include "App/CanvasStudio.h"

#include "support/Contrast.h"
#include "support/TestMain.h"

#include "BrainViews/AppleBrainWebBridge.h"


#include <QTest>

using namespace std::chrono_literals;

// The Brain Console in the studio's own window: the orb at the foot of the
// agent rail opens it over the canvas, fed by the loopback routing daemon;
// its close button ends it and its polling.
class BrainConsoleInStudioTest : public QObject
{
    Q_OBJECT

    CanvasStudio m_studio;

    int pollRequests() const
    {
        // Both endpoints count together because the checks only need to know whether any polling
        // continues, not which endpoint was asked.
        return int(m_studio.daemon.requestsTo("/savings-detail").size()
                   + m_studio.daemon.requestsTo("/skills-today").size());
    }

private slots:
    void initTestCase()
    {
        // Two rows, so two savingsLine items are expected later; the second row has no usd_spent
        // or usd_saved fields at all.
        m_studio.daemon.on("GET", "/savings-detail")
            .respond(200, R"({"rows":[{"agent":"designer","service":"claude","tokens":4200,"usd_spent":0.42,)"
                          R"("usd_saved":3.1},{"agent":"o","service":"local","tokens":900}],)"
                          R"("totals":{"usd_spent":0.42,"usd_saved":3.1}})");
        m_studio.daemon.on("GET", "/skills-today")
            .respond(200, R"({"skills":[{"agent":"designer","skill":"tighter grids"}]})");
        // Stubbed so a refresh request from the studio receives a success reply; no check here
        // reads it.
        m_studio.daemon.on("POST", "/daily-refresh").respond(200, R"({"started": true})");
        // Routes are in place before launch, so the studio's first requests already find their
        // replies.
        QVERIFY(m_studio.launch());
        QVERIFY(WindowFocus::activate(m_studio.window));
    }

    void cleanupTestCase() { m_studio.app.reset(); }

    void orbOpensTheConsoleAndCloseStopsIt()
    {
        QQuickItem *orb = nullptr;
        // The assignment sits inside the retried condition, so orb keeps the pointer found on the
        // successful try.
        QTRY_VERIFY_WITH_TIMEOUT((orb = m_studio.find("appleBrainOrbButton")), 20000);
        // The plain orb's absence shows the web-backed orb is the one on screen.
        QVERIFY(!m_studio.find("plainBrainOrb"));
        QQuickItem *orbView = m_studio.find("appleBrainOrb");
        QCOMPARE(orbView->height(), 110.0);
        auto *orbBridge = orbView->findChild<AppleBrainWebBridge *>();
        QVERIFY(orbBridge);
        // The page load may take up to 60 s; the 1.5 s pause after it gives the page time before
        // the contrast check and the screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(orbBridge->loaded(), 60000);
        QTest::qWait(1500);
        QQuickItem *caption = m_studio.find("orbCaption");
        // The caption is measured against whatever the window actually draws behind it, including
        // the loaded page.
        QVERIFY(Contrast::worstBehind(*m_studio.window, caption) >= Contrast::required(caption));
        QVERIFY(m_studio.window->grabWindow().save(screenshotPath("BrainConsole-orb-in-rail.png")));
        // Nothing polls before the console opens.
        QCOMPARE(pollRequests(), 0);

        m_studio.tap(orb);
        QQuickItem *console = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((console = m_studio.find("appleBrainConsole")), 20000);
        QQuickItem *layer = m_studio.find("brainConsoleLayer");
        // An opacity of exactly 1 means the layer has finished appearing before its geometry and
        // rows are checked.
        QTRY_COMPARE(layer->opacity(), 1.0);
        // Over the whole canvas.
        QQuickItem *canvas = m_studio.find("mainCanvas");
        // Scene rectangles are compared, so the console must match the canvas in both position and
        // size, not just size.
        QTRY_COMPARE(console->mapRectToScene(console->boundingRect()), canvas->mapRectToScene(canvas->boundingRect()));
        // Two savings lines and one skill line match the two rows and one skill stubbed in
        // initTestCase.
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(console, "savingsLine").size(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(console, "skillLine").size(), 1, 20000);
        QVERIFY(m_studio.window->grabWindow().save(screenshotPath("BrainConsole-in-studio.png")));

        m_studio.tap(m_studio.find("consoleClose"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_studio.find("appleBrainConsole"), 20000);
        // Taken only after the console is gone, so any later growth can only come from a poll that
        // outlived it.
        const int seen = pollRequests();
        // Longer than a poll's pause: a loop still running would ask again.
        QTest::qWait(5000);
        QCOMPARE(pollRequests(), seen);

        // A second opening starts over with its own store.
        m_studio.tap(m_studio.find("appleBrainOrbButton"));
        QTRY_VERIFY_WITH_TIMEOUT((console = m_studio.find("appleBrainConsole")), 20000);
        // At least two new requests, e.g. seen = 6 needs 8, show the reopened console polling
        // again from its own start.
        QTRY_VERIFY_WITH_TIMEOUT(pollRequests() >= seen + 2, 20000);
        m_studio.tap(m_studio.find("consoleClose"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_studio.find("appleBrainConsole"), 20000);
    }
};

DZ_TEST(BrainConsoleInStudioTest)

#include "tst_BrainConsoleInStudio.moc"
