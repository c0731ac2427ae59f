/*
 * Checks the gap tracker page model and its QML view over a real service reading findings files
 * written into the temporary home. A shared fixture writes six finding lines; the two identical
 * low-contrast rows fold into one gap, so the page holds five gaps. Small helpers read the
 * filtered list, the chips and their counts back out of the model, so each check compares plain
 * strings and numbers. The model tests cover chip order and selection, the content state during
 * scans, the empty states, filter toggling and clearing, counts, search and resolving. The view
 * tests build a scene on the dark surface, check row texts and contrast, and drive chips, search,
 * clearing and resolving by clicks, saving screenshots along the way.
 */
#include "GapRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "Core/QmlScene.h"
#include "Growth/GapTrackerPageModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace GapRig;

namespace {

// Builds a finding row carrying every optional text field; an empty suggested fix string is still
// written as a key.
QJsonObject fullFinding(const QString &text, const QString &severity, const QString &juror, const QString &rule,
                        const QString &file, const QString &fix)
{
    // Starts from the row finding() builds for text, severity and juror, then sets the remaining
    // keys on top.
    QJsonObject row = finding(text, severity, juror);
    row["rule"] = rule;
    row["file"] = file;
    row["suggested_fix"] = fix;
    return row;
}

// Two P2s (one seen twice), a P0, a P3 and a P4, over three jurors.
void writePageFixture()
{
    // Six lines fold into five gaps: P0 1, P1 0, P2 2 (the repeated row counts once), P3 1, plus
    // the P4. The double blank in the spacing finding is what the two-blank search row looks for,
    // and the headings row mentions contrast only in its suggested_fix field, so a contrast search
    // shows that field is not searched.
    writeFindings("a.jsonl", {fullFinding("Low contrast on the primary button", "P2", "claude", "contrast",
                                          "src/index.html", "Darken the button"),
                              fullFinding("Low contrast on the primary button", "P2", "claude", "contrast",
                                          "src/index.html", "Darken the button"),
                              fullFinding("Tap targets are tiny", "P0", "qa", "targets", "src/nav.html", ""),
                              finding("Spacing  drifts between cards", "P2", "chatgpt"),
                              fullFinding("Headings skip a level", "P3", "codex", "outline", "docs/a.md",
                                          "Contrast in the fix only"),
                              finding("Odd severity", "P4", "qa")});
}

// Reads the finding text of each filtered row in row order, so comparisons check the order as well
// as the contents.
QStringList shownFindings(GapTrackerPageModel &page)
{
    QStringList texts;
    QAbstractItemModel *model = page.filteredGaps();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data(GapListModel::FindingRole).toString();
    return texts;
}

// Finds a chip by its "value" key; the All chip has the empty value. A missing chip yields an
// empty map, so a later value("selected") reads as false.
QVariantMap chipOf(const QVariantList &chips, const QString &value)
{
    for (const QVariant &chip : chips) {
        if (chip.toMap().value("value").toString() == value)
            return chip.toMap();
    }
    // Not found: the callers' lookups on this map then give invalid values.
    return {};
}

// Counts come back in chip order: All, then P0 to P3.
QList<int> severityCounts(GapTrackerPageModel &page)
{
    QList<int> counts;
    for (const QVariant &chip : page.severityChips())
        counts << chip.toMap().value("count").toInt();
    return counts;
}

// Sets the fixed clock before the first scan runs, so undated rows and resolve times take
// GapRig::now. A scan that never finishes only warns; the test's own checks then fail.
std::unique_ptr<GapTrackerPageModel> loadedPage()
{
    auto page = std::make_unique<GapTrackerPageModel>();
    page->service()->setClock([] { return GapRig::now; });
    if (!waitLoaded(*page->service()))
        qWarning("the first scan never ran");
    return page;
}

} // namespace

// The page's state over a real service and real files: what it shows, its
// chips and counts, the search and the empty states.
class GapTrackerPageModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts from a cleared jury folder, so one test's findings and log never reach the
    // next.
    void init() { clearJury(); }

    // No findings are written here: the chips and their order do not depend on the gaps held.
    void chipsInTheirOrder()
    {
        auto page = loadedPage();
        QStringList labels;
        for (const QVariant &chip : page->severityChips())
            labels << chip.toMap().value("label").toString();
        // P4 gets no chip of its own; it is counted only under All.
        QCOMPARE(labels, (QStringList{"All", "P0 · ship-blocker", "P1 · serious", "P2 · normal",
                                      "P3 · low / informational"}));
        labels.clear();
        for (const QVariant &chip : page->jurorChips())
            labels << chip.toMap().value("label").toString();
        QCOMPARE(labels, (QStringList{"All jurors", "🎯 Claude", "🔨 Codex", "🍎 Apple",
                                      QStringLiteral("\U0001F39E\uFE0F Pixar"), "🎬 ChatGPT", "🤝 QA"}));
        // Before any choice, both All chips are the selected ones.
        QVERIFY(chipOf(page->severityChips(), "").value("selected").toBool());
        QVERIFY(chipOf(page->jurorChips(), "").value("selected").toBool());
        // The All chip carries no colour, while P0 has a fixed one.
        QVERIFY(!chipOf(page->severityChips(), "").value("colour").value<QColor>().isValid());
        QCOMPARE(chipOf(page->severityChips(), "P0").value("colour").value<QColor>(),
                 QColor::fromRgbF(0.93f, 0.20f, 0.20f));
    }

    // While a scan runs the page shows the loading view only when it holds
    // no gaps; with gaps loaded the list stays and Refresh is disabled.
    void contentWhileScanning()
    {
        writePageFixture();
        GapTrackerPageModel page;
        QStringList seen;
        QList<bool> refreshEnabled;
        // Records the content and the Refresh state only as a scan starts, that is when
        // isRefreshing turns true.
        connect(page.service(), &GapTrackerService::isRefreshingChanged, &page, [&] {
            if (page.service()->isRefreshing()) {
                seen << page.content();
                refreshEnabled << page.refreshEnabled();
            }
        });
        // The first scan runs only on a later event-loop turn, so just after construction the page
        // shows the empty view, not the loading one.
        QCOMPARE(page.content(), QStringLiteral("empty"));
        QVERIFY(waitLoaded(*page.service()));
        QCOMPARE(page.content(), QStringLiteral("list"));
        // The checks below need no wait: they expect refresh() to have signalled its scan's start
        // and end by the time it returns.
        page.refresh();
        // The first scan starts with no gaps held, so it shows "loading"; the second starts with
        // gaps loaded and keeps "list".
        QCOMPARE(seen, (QStringList{"loading", "list"}));
        QCOMPARE(refreshEnabled, (QList<bool>{false, false}));
        QVERIFY(page.refreshEnabled());
    }

    // With no gaps the message stays the same whatever the search, and Clear filters shows only
    // once a filter is set; with gaps, a search that matches nothing gives the filters message.
    void emptyStates_data()
    {
        QTest::addColumn<bool>("withGaps");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("clearShown");
        const QString none = "The jury hasn't surfaced any findings yet — or they've all been resolved.";
        QTest::newRow("no gaps, no filter") << false << "" << none << false;
        QTest::newRow("no gaps, a search") << false << "x" << none << true;
        QTest::newRow("every gap filtered out") << true << "no such words" << "Your filters hide every gap. Try clearing them."
                                                << true;
    }

    void emptyStates()
    {
        QFETCH(bool, withGaps);
        QFETCH(QString, search);
        if (withGaps)
            writePageFixture();
        auto page = loadedPage();
        page->setSearch(search);
        // Every row ends empty: either nothing was found or the search hides it all.
        QCOMPARE(page->content(), QStringLiteral("empty"));
        QTEST(page->emptyMessage(), "message");
        QTEST(page->showsClearFilters(), "clearShown");
    }

    void clearFiltersRestoresTheListInOrder()
    {
        writePageFixture();
        auto page = loadedPage();
        const QStringList all = shownFindings(*page);
        QCOMPARE(all.size(), 5);
        // No fixture gap is P1, so this choice alone already empties the list; the juror and
        // search filters stack on top.
        page->chooseSeverity("P1");
        page->chooseJuror("qa");
        page->setSearch("tap");
        QCOMPARE(page->content(), QStringLiteral("empty"));
        page->clearFilters();
        // Clearing restores the exact earlier order as well as every row.
        QCOMPARE(shownFindings(*page), all);
        QCOMPARE(page->search(), QString());
        QVERIFY(!page->showsClearFilters());
        QCOMPARE(page->content(), QStringLiteral("list"));
    }

    // Choosing the value that is already selected, or choosing the empty value, drops the filter
    // back to All.
    void aSecondTapOnAChipClearsIt()
    {
        writePageFixture();
        auto page = loadedPage();
        page->chooseSeverity("P1");
        QCOMPARE(page->severityFilter(), QStringLiteral("P1"));
        QVERIFY(chipOf(page->severityChips(), "P1").value("selected").toBool());
        // Second choice of the same value: the filter clears rather than staying.
        page->chooseSeverity("P1");
        QCOMPARE(page->severityFilter(), QString());
        QVERIFY(chipOf(page->severityChips(), "").value("selected").toBool());
        page->chooseSeverity("P2");
        // A direct choice of "" clears too, without a second tap.
        page->chooseSeverity("");
        QCOMPARE(page->severityFilter(), QString());
        page->chooseJuror("qa");
        // The qa juror holds the P0 and the P4; severity order puts the P0 first.
        QCOMPARE(shownFindings(*page), (QStringList{"Tap targets are tiny", "Odd severity"}));
        page->chooseJuror("codex");
        QCOMPARE(shownFindings(*page), QStringList{"Headings skip a level"});
        // The second tap on the same juror clears it and all five gaps return.
        page->chooseJuror("codex");
        QCOMPARE(shownFindings(*page).size(), 5);
    }

    // Counts are of every gap the service holds, whatever the juror filter
    // and the search; a P4 counts only under "All".
    void chipCountsIgnoreTheOtherFilters()
    {
        writePageFixture();
        auto page = loadedPage();
        // All counts the five gaps, P4 included; P0 1, P1 0, P2 2 (the folded contrast gap counts
        // once), P3 1.
        QCOMPARE(severityCounts(*page), (QList<int>{5, 1, 0, 2, 1}));
        page->chooseJuror("qa");
        page->setSearch("contrast");
        page->chooseSeverity("P3");
        QCOMPARE(severityCounts(*page), (QList<int>{5, 1, 0, 2, 1}));
    }

    // Search ignores case and covers the finding text, the rule and the file; the suggested_fix
    // field, the juror and the severity are not searched. The two-blank query finds only the
    // finding with a double space, so the query is not trimmed.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("capitals find a finding and a rule")
            << "CONTRAST" << QStringList{"Low contrast on the primary button"};
        QTest::newRow("a file") << "NAV.HTML" << QStringList{"Tap targets are tiny"};
        QTest::newRow("two blanks") << "  " << QStringList{"Spacing  drifts between cards"};
        QTest::newRow("the fix only") << "darken" << QStringList{};
        QTest::newRow("the juror only") << "chatgpt" << QStringList{};
        QTest::newRow("the severity only") << "P4" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        writePageFixture();
        auto page = loadedPage();
        page->setSearch(query);
        QTEST(shownFindings(*page), "shown");
    }

    void resolvingDropsTheRowAndItsCounts()
    {
        writePageFixture();
        auto page = loadedPage();
        // The spy proves resolving changes the lists in place without starting a scan.
        QSignalSpy refreshing(page->service(), &GapTrackerService::isRefreshingChanged);
        page->chooseSeverity("P2");
        // The row index is taken in the filtered list, which is what resolve() expects.
        const int row = int(shownFindings(*page).indexOf("Low contrast on the primary button"));
        QVERIFY(row >= 0);
        page->resolve(row);
        QCOMPARE(shownFindings(*page), QStringList{"Spacing  drifts between cards"});
        // All drops from 5 to 4 and P2 from 2 to 1; the status line omits P4.
        QCOMPARE(severityCounts(*page), (QList<int>{4, 1, 0, 1, 1}));
        QCOMPARE(page->service()->statusLine(), QStringLiteral("P0:1 · P1:0 · P2:1 · P3:1 · 1 resolved"));
        QCOMPARE(refreshing.size(), 0);
        // Row 7 is past the one row shown, so nothing more is resolved and the count stays 1.
        page->resolve(7);
        QCOMPARE(page->service()->resolvedCount(), 1);
    }
};

DZ_TEST(GapTrackerPageModelTest)

// The page as drawn, on the sheet's dark surface.
class GapTrackerViewTest : public QObject
{
    Q_OBJECT

    static QQuickItem *rowShowing(QQuickItem *from, const QString &finding)
    {
        // Skips rows that are not visible, so a delegate no longer on show is never matched.
        for (QQuickItem *row : itemsNamed(from, "gapRow")) {
            QQuickItem *text = QmlScene::itemBelow(row, "rowFinding");
            if (row->isVisible() && text && text->property("text").toString() == finding)
                return row;
        }
        return nullptr;
    }
    // An absent or hidden item reads as "<hidden>", so a check can assert a field is not drawn by
    // comparing a string.
    static QString textIn(QQuickItem *row, const QString &name)
    {
        QQuickItem *item = visibleItem(row, name);
        return item ? item->property("text").toString() : QStringLiteral("<hidden>");
    }

private slots:
    void init() { clearJury(); }

    void showsFiltersAndResolvesRows()
    {
        writePageFixture();
        // This juror row has a line number but no file.
        QJsonObject lineOnly = finding("A line without a file", "P1", "chatgpt");
        lineOnly["line"] = 4;
        // The text holds markup, a right-to-left mark and four lines, to check plain-text
        // rendering and the line cap; the juror is not a known one.
        QJsonObject fileOnly = fullFinding("A file without a line <b>bold</b>\u200F\nsecond\nthird\nfourth", "P1",
                                           "unknown", "layout", "src/app.qml", "");
        QJsonObject withLine = fullFinding("A file with a line", "P3", "pixar", "grid", "src/grid.css", "Use the grid");
        withLine["line"] = 12;
        // Three more gaps in b.jsonl bring the page to eight: P0 1, P1 2, P2 2, P3 2, and the P4
        // counted only under All.
        writeFindings("b.jsonl", {lineOnly, fileOnly, withLine});

        QmlScene scene("Rectangle { width: 1000; height: 700; Surface.tone: Surface.Dark; "
                       "color: Surface.colours.surface\n"
                       "  GapTrackerView { objectName: 'page'; anchors.fill: parent } }",
                       {1000, 700});
        QVERIFY_SCENE(scene);
        QQuickItem *root = scene.root();
        // The view makes its own page model, reached through its "model" property.
        auto *page = scene.find<QQuickItem>("page")->property("model").value<GapTrackerPageModel *>();
        QVERIFY(page);
        // Waits, because the first scan runs only after the scene is up.
        QTRY_VERIFY(visibleItem(root, "gapList"));
        QCOMPARE(textIn(root, "gapTitle"), QStringLiteral("Gap Tracker"));
        QCOMPARE(textIn(root, "gapSubtitle"), QStringLiteral("· what's left until professional grade"));
        QCOMPARE(textIn(root, "gapStatusLine"), QStringLiteral("P0:1 · P1:2 · P2:2 · P3:2 · 0 resolved"));
        QCOMPARE(scene.find<QQuickItem>("gapSearch")->width(), 200.0);
        QCOMPARE(scene.find<QQuickItem>("gapSearch")->property("placeholderText").toString(),
                 QStringLiteral("Search findings…"));
        // All shows the eight gaps, the P4 among them.
        QCOMPARE(textIn(visibleItem(root, "severityChip_All"), "chipCount"), QStringLiteral("8"));
        QCOMPARE(textIn(visibleItem(root, "severityChip_P1"), "chipCount"), QStringLiteral("2"));

        QQuickItem *repeated = rowShowing(root, "Low contrast on the primary button");
        QVERIFY(repeated);
        QCOMPARE(textIn(repeated, "rowSeverity"), QStringLiteral("P2"));
        QCOMPARE(textIn(repeated, "rowEmoji"), QStringLiteral("🎯"));
        QCOMPARE(textIn(repeated, "rowJuror"), QStringLiteral("Claude"));
        QCOMPARE(textIn(repeated, "rowRule"), QStringLiteral("· contrast"));
        // The folded row shows its occurrence count of two.
        QCOMPARE(textIn(repeated, "rowCount"), QStringLiteral("×2"));
        QCOMPARE(textIn(repeated, "rowFile"), QStringLiteral("src/index.html"));
        QCOMPARE(textIn(repeated, "rowFix"), QStringLiteral("→ Darken the button"));
        QCOMPARE(visibleItem(repeated, "rowResolve")->property("tooltip").toString(),
                 QStringLiteral("Mark this gap as resolved"));

        QQuickItem *chatgpt = rowShowing(root, "A line without a file");
        // The juror label is the juror name with its first letter upper-cased.
        QCOMPARE(textIn(chatgpt, "rowJuror"), QStringLiteral("Chatgpt"));
        QCOMPARE(textIn(chatgpt, "rowEmoji"), QStringLiteral("🎬"));
        // A single occurrence hides the count, and a row with no rule hides the rule.
        QCOMPARE(textIn(chatgpt, "rowCount"), QStringLiteral("<hidden>"));
        QCOMPARE(textIn(chatgpt, "rowRule"), QStringLiteral("<hidden>"));
        // A line number alone, with no file, shows no file and line item.
        QVERIFY(!visibleItem(chatgpt, "rowFileLine"));
        QVERIFY(!visibleItem(chatgpt, "rowFix"));

        QQuickItem *outside = rowShowing(root, fileOnly["finding"].toString());
        // A juror outside the known set gets a bullet in place of an emoji.
        QCOMPARE(textIn(outside, "rowEmoji"), QStringLiteral("•"));
        QCOMPARE(textIn(outside, "rowJuror"), QStringLiteral("Unknown"));
        QCOMPARE(textIn(outside, "rowFile"), QStringLiteral("src/app.qml"));
        QVERIFY(!visibleItem(outside, "rowFix"));
        QQuickItem *outsideFinding = visibleItem(outside, "rowFinding");
        // Plain text, so the tags show as written instead of styling the text.
        QCOMPARE(outsideFinding->property("textFormat").toInt(), int(Qt::PlainText));
        // Waits for layout to settle; the finding is held to three lines and marked as truncated.
        QTRY_VERIFY(outsideFinding->property("lineCount").toInt() <= 3);
        QVERIFY(outsideFinding->property("truncated").toBool());

        QQuickItem *withLineRow = rowShowing(root, "A file with a line");
        // A file with a line number reads as file:line.
        QCOMPARE(textIn(withLineRow, "rowFile"), QStringLiteral("src/grid.css:12"));
        QCOMPARE(textIn(rowShowing(root, "Tap targets are tiny"), "rowEmoji"), QStringLiteral("🤝"));
        QCOMPARE(textIn(rowShowing(root, "Tap targets are tiny"), "rowJuror"), QStringLiteral("Qa"));

        // Contrast is measured on the rendered window, so layout must be final first.
        QVERIFY(scene.waitForLayout());
        for (const QString name : {"gapTitle", "gapSubtitle", "gapStatusLine", "gapRefreshLabel", "chipLabel",
                                   "chipCount", "jurorChipLabel"}) {
            for (QQuickItem *text : itemsNamed(root, name)) {
                const double worst = Contrast::worstBehind(scene.window(), text);
                QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
            }
        }
        // Rows whose field is absent skip that field, as nothing is drawn to measure.
        for (QQuickItem *row : {repeated, chatgpt, outside, withLineRow}) {
            for (const QString name : {"rowSeverity", "rowJuror", "rowRule", "rowCount", "rowResolveLabel",
                                       "rowFinding", "rowFile", "rowFix"}) {
                QQuickItem *text = visibleItem(row, name);
                if (!text)
                    continue;
                const double worst = Contrast::worstBehind(scene.window(), text);
                QVERIFY2(worst >= Contrast::required(text),
                         qPrintable(name + " of " + textIn(row, "rowFinding") + ": " + QString::number(worst)));
            }
        }
        QVERIFY(scene.window().grabWindow().save(screenshotPath("GapTrackerList.png")));

        // A chip narrows the list; the selected chip, tapped again, clears it.
        scene.click(QmlScene::centreOf(visibleItem(root, "severityChip_P1")));
        // Clicks reach the model through the event loop, hence the waiting checks.
        QTRY_COMPARE(page->severityFilter(), QStringLiteral("P1"));
        // The P0 row leaves under the P1 filter, while a P1 row stays.
        QTRY_VERIFY(!rowShowing(root, "Tap targets are tiny"));
        QVERIFY(rowShowing(root, "A line without a file"));
        scene.click(QmlScene::centreOf(visibleItem(root, "severityChip_P1")));
        QTRY_COMPARE(page->severityFilter(), QString());
        scene.click(QmlScene::centreOf(visibleItem(root, "jurorChip_qa")));
        // The qa juror holds two of the eight gaps.
        QTRY_COMPARE(page->filteredCount(), 2);
        scene.click(QmlScene::centreOf(visibleItem(root, "jurorChip_all")));
        QTRY_COMPARE(page->filteredCount(), 8);

        // The search: no match shows the empty state with "Clear filters".
        QQuickItem *search = scene.find<QQuickItem>("gapSearch");
        // The window must be active for the search field to take keyboard focus.
        QVERIFY(WindowFocus::activate(&scene.window()));
        scene.click(QmlScene::centreOf(search));
        QTRY_VERIFY(search->hasActiveFocus());
        typeText(scene.window(), "zzz");
        QTRY_COMPARE(page->search(), QStringLiteral("zzz"));
        QTRY_VERIFY(visibleItem(root, "gapEmptyState"));
        QCOMPARE(textIn(root, "gapEmptyTitle"), QStringLiteral("No gaps in view"));
        // Gaps exist, so the message blames the filters, not an empty jury.
        QCOMPARE(textIn(root, "gapEmptyMessage"), QStringLiteral("Your filters hide every gap. Try clearing them."));
        QVERIFY(scene.waitForLayout());
        for (const QString name : {"gapEmptyTitle", "gapEmptyMessage"}) {
            QQuickItem *text = visibleItem(root, name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        QVERIFY(scene.window().grabWindow().save(screenshotPath("GapTrackerFilteredOut.png")));
        // Clearing empties the field's own text as well as the model's search.
        scene.click(QmlScene::centreOf(visibleItem(root, "gapClearFilters")));
        QTRY_COMPARE(page->filteredCount(), 8);
        QCOMPARE(search->property("text").toString(), QString());

        // Resolve takes the row away at once and lowers the counts.
        QQuickItem *resolve = visibleItem(rowShowing(root, "Low contrast on the primary button"), "rowResolve");
        scene.click(QmlScene::centreOf(resolve));
        QTRY_VERIFY(!rowShowing(root, "Low contrast on the primary button"));
        // All drops from 8 to 7 and P2 from 2 to 1.
        QCOMPARE(textIn(visibleItem(root, "severityChip_All"), "chipCount"), QStringLiteral("7"));
        QCOMPARE(textIn(visibleItem(root, "severityChip_P2"), "chipCount"), QStringLiteral("1"));
        QCOMPARE(textIn(root, "gapStatusLine"), QStringLiteral("P0:1 · P1:2 · P2:1 · P3:2 · 1 resolved"));
        // Exactly one line has joined the resolved log.
        QCOMPARE(QString::fromUtf8(readAll(logPath())).count('\n'), 1);
    }

    // No findings are written; the page must show the empty state with every count at zero.
    void noFindingsShowTheEmptyState()
    {
        QmlScene scene("Rectangle { width: 1000; height: 700; Surface.tone: Surface.Dark; "
                       "color: Surface.colours.surface\n"
                       "  GapTrackerView { anchors.fill: parent } }",
                       {1000, 700});
        QVERIFY_SCENE(scene);
        QQuickItem *root = scene.root();
        // Waits, because the zero status line appears only once the first scan has run.
        QTRY_COMPARE(textIn(root, "gapStatusLine"), QStringLiteral("P0:0 · P1:0 · P2:0 · P3:0 · 0 resolved"));
        QVERIFY(visibleItem(root, "gapEmptyState"));
        QCOMPARE(textIn(root, "gapEmptyMessage"),
                 QStringLiteral("The jury hasn't surfaced any findings yet — or they've all been resolved."));
        // With no filter set, Clear filters is not offered.
        QVERIFY(!visibleItem(root, "gapClearFilters"));
        for (const QString value : {"All", "P0", "P1", "P2", "P3"})
            QCOMPARE(textIn(visibleItem(root, "severityChip_" + value), "chipCount"), QStringLiteral("0"));
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("GapTrackerEmpty.png")));
    }
};

DZ_TEST(GapTrackerViewTest)

#include "tst_GapTrackerPage.moc"
