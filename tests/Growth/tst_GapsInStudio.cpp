/*
 * Drives the gap tracker through the running app's UI, using findings files written before the app
 * starts. The helpers find items by object name under the window's content item. `shownPage`
 * climbs from the visible title to the page model, so tests can read counts without parsing rows.
 * `openGaps` clicks the rail shortcut, waits for the Gaps tab, clicks it, then waits for the model
 * and its service to load. The single test then filters by chips, searches, resolves a row, and
 * checks that a freshly opened page keeps the resolution.
 */
#include "GapRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"
#include "Growth/GapTrackerPageModel.h"

#include <QQuickWindow>
#include <QTest>

using namespace GapRig;

namespace {

// Looks the name up through `visibleItem` from the content item; callers treat nullptr as "not on
// screen".
QQuickItem *inWindow(QQuickWindow *window, const QString &name)
{
    return visibleItem(window->contentItem(), name);
}

// Returns the first visible `gapRow` whose `rowFinding` text matches exactly, or nullptr when none
// does. Tests use nullptr to assert that a row has gone.
QQuickItem *rowShowing(QQuickWindow *window, const QString &text)
{
    for (QQuickItem *row : itemsNamed(window->contentItem(), "gapRow")) {
        QQuickItem *finding = QmlScene::itemBelow(row, "rowFinding");
        if (row->isVisible() && finding && finding->property("text").toString() == text)
            return row;
    }
    return nullptr;
}

// Climbs the parent chain from `gapTitle` until an ancestor's "model" property holds a
// `GapTrackerPageModel`. When the title is not shown, the loop never runs and nullptr is returned.
GapTrackerPageModel *shownPage(QQuickWindow *window)
{
    QQuickItem *title = inWindow(window, "gapTitle");
    for (QQuickItem *item = title; item; item = item->parentItem()) {
        if (auto *page = item->property("model").value<GapTrackerPageModel *>())
            return page;
    }
    return nullptr;
}

} // namespace

// The gap tracker as a new user reaches it: "Souls & training" on the agent
// rail, then the soul dashboard's "Gaps" tab, over findings the juries left.
class GapsInStudioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;

    // A null item returns false instead of clicking, so `QVERIFY(clickOn(...))` fails cleanly when
    // a control is missing. The click lands at the item's centre in window coordinates.
    bool clickOn(QQuickItem *item)
    {
        if (!item)
            return false;
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(item));
        return true;
    }

    // Opens the designer's sheet from the rail and shows its Gaps tab.
    GapTrackerPageModel *openGaps()
    {
        if (!clickOn(inWindow(m_window, "soulsShortcut")))
            return nullptr;
        // Each wait returns nullptr on timeout, so a caller's `QVERIFY(page)` reports the failure.
        if (!QTest::qWaitFor([&] { return inWindow(m_window, "tab-Gaps") != nullptr; }, patientWaitMs))
            return nullptr;
        // The result is ignored because the wait above has already proved the tab exists.
        clickOn(inWindow(m_window, "tab-Gaps"));
        GapTrackerPageModel *page = nullptr;
        // The lambda assigns `page` as a side effect, so the last successful poll leaves the found
        // model in it.
        if (!QTest::qWaitFor([&] { return (page = shownPage(m_window)) != nullptr; }, patientWaitMs))
            return nullptr;
        // Rows are only meaningful after the page's service has loaded, so an unloaded page counts
        // as failure.
        return waitLoaded(*page->service()) ? page : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Written before the app is built so the files are on disk when a page scans. The first
        // finding spells out every field; the second comes from the `finding` helper.
        writeFindings("claude.jsonl",
                      {QJsonObject{{"juror", "claude"}, {"severity", "P0"}, {"rule", "contrast"},
                                   {"file", "src/index.html"}, {"line", 12},
                                   {"finding", "Low contrast on the primary button"},
                                   {"suggested_fix", "Darken the button to the accent"}},
                       finding("Headings skip a level", "P3")});
        // The two identical P1 findings show that duplicates count once: the status line later
        // reports P1:1.
        writeFindings("qa.jsonl", {finding("Tap targets are tiny on the toolbar", "P1", "qa"),
                                   finding("Tap targets are tiny on the toolbar", "P1", "qa"),
                                   finding("The empty state has no call to action", "P2", "qa")});
        TempHome::writeFinishedProfile(true);
        m_app = std::make_unique<RodozizUvezirApp>();
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Focus matters later, when typed keys must reach the search field.
        m_window->requestActivate();
        QVERIFY(WindowFocus::activate(m_window));
        QTRY_VERIFY(inWindow(m_window, "agentRail"));
    }
    void cleanupTestCase()
    {
        if (m_window)
            m_window->close();
        m_app.reset();
    }

    void chipsSearchAndResolveFromTheRail()
    {
        GapTrackerPageModel *page = openGaps();
        QVERIFY(page);
        // Four distinct findings across four severities give one of each. The repeated qa finding
        // counts once, and nothing is resolved yet.
        QCOMPARE(inWindow(m_window, "gapStatusLine")->property("text").toString(),
                 QStringLiteral("P0:1 · P1:1 · P2:1 · P3:1 · 0 resolved"));
        QTRY_VERIFY(rowShowing(m_window, "Low contrast on the primary button"));
        // Waits for polish so the contrast samples and the screenshot see final pixels.
        QVERIFY(QQuickTest::qWaitForPolish(m_window, 10000));
        // Each text item must meet the contrast that `Contrast::required` asks of it against the
        // darkest-contrast pixels behind it. The failure message names the item and its measured
        // value.
        for (const QString name : {"gapTitle", "gapStatusLine", "rowFinding", "rowJuror", "rowSeverity", "rowFix"}) {
            QQuickItem *text = inWindow(m_window, name);
            QVERIFY2(text, qPrintable(name));
            const double worst = Contrast::worstBehind(*m_window, text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        QVERIFY(m_window->grabWindow().save(screenshotPath("GapsTabInStudio.png")));

        // The qa juror has two distinct findings, P1 and P2, so the count is 2. Adding the P1 chip
        // narrows it to 1. Clearing both chips brings back all 4.
        QVERIFY(clickOn(inWindow(m_window, "jurorChip_qa")));
        QTRY_COMPARE(page->filteredCount(), 2);
        QVERIFY(clickOn(inWindow(m_window, "severityChip_P1")));
        QTRY_COMPARE(page->filteredCount(), 1);
        QVERIFY(clickOn(inWindow(m_window, "severityChip_All")));
        QVERIFY(clickOn(inWindow(m_window, "jurorChip_all")));
        QTRY_COMPARE(page->filteredCount(), 4);

        QQuickItem *search = inWindow(m_window, "gapSearch");
        QVERIFY(clickOn(search));
        QTRY_VERIFY(search->hasActiveFocus());
        // The upper-case query is expected to match "Tap targets…", so the search ignores case.
        typeText(*m_window, "TAP");
        QTRY_COMPARE(page->filteredCount(), 1);
        QVERIFY(rowShowing(m_window, "Tap targets are tiny on the toolbar"));
        QVERIFY(QQuickTest::qWaitForPolish(m_window, 10000));
        QVERIFY(m_window->grabWindow().save(screenshotPath("GapsTabSearchInStudio.png")));

        // `rowResolve` is looked up inside that row only, so the click resolves this finding and
        // no other.
        QVERIFY(clickOn(visibleItem(rowShowing(m_window, "Tap targets are tiny on the toolbar"), "rowResolve")));
        QTRY_VERIFY(!rowShowing(m_window, "Tap targets are tiny on the toolbar"));
        // Resolving moves the finding from P1 to the resolved count: P1 drops from 1 to 0 and
        // resolved rises to 1.
        QCOMPARE(inWindow(m_window, "gapStatusLine")->property("text").toString(),
                 QStringLiteral("P0:1 · P1:0 · P2:1 · P3:1 · 1 resolved"));
        // The search "TAP" still applies and its only match is resolved, so no rows remain and the
        // empty state shows.
        QVERIFY(inWindow(m_window, "gapEmptyState"));

        // Closed and opened again: a new page scans afresh and the resolved
        // gap stays hidden.
        QTest::keyClick(m_window, Qt::Key_Escape);
        // The title disappearing is the sign that Escape closed the sheet.
        QTRY_VERIFY(!inWindow(m_window, "gapTitle"));
        GapTrackerPageModel *again = openGaps();
        QVERIFY(again);
        QCOMPARE(again->search(), QString());
        // A new page starts with an empty search, and the resolved gap is excluded: 4 − 1 = 3.
        QCOMPARE(again->filteredCount(), 3);
        QVERIFY(!rowShowing(m_window, "Tap targets are tiny on the toolbar"));
        QCOMPARE(inWindow(m_window, "gapStatusLine")->property("text").toString(),
                 QStringLiteral("P0:1 · P1:0 · P2:1 · P3:1 · 1 resolved"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!inWindow(m_window, "gapTitle"));
    }
};

DZ_TEST(GapsInStudioTest)

#include "tst_GapsInStudio.moc"
