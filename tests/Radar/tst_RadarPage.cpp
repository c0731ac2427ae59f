/*
 * Tests the market radar page at two levels against fixture files written into a cleared radar
 * folder before each test. RadarPageModel is tested on its own for filter chips, the content
 * state, the open card and the pending sweep mark. The CompetitorRadarView QML scene is tested for
 * what the cards, the deep dive, the empty state, the entry menu and the add sheet show. The
 * helpers find cards by their "card-" object name, read text and colours from visible items, and
 * type keys into whatever has focus. Sweep tests install a Python script whose sleep times set the
 * order of events.
 */
#include "RadarRig.h"

#include "Core/QmlScene.h"
#include "support/Contrast.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Radar/RadarPageModel.h"
#include "Radar/SweepRunner.h"

#include <QTextDocument>
#include <QTest>

using namespace RadarRig;

namespace {

// high/lead, medium/no stance, low/match and "other"/lead, in service order.
void writePageFixture()
{
    // hl's empty differentiator string still yields an edge line with nothing after its label, as
    // cardsShowTheirCompetitor checks.
    writeRegistry({QJsonObject{{"id", "hl"}, {"name", "High Lead"}, {"threat_level", "high"}, {"vendor", "HL Inc"},
                               {"differentiator_we_have", ""}},
                   QJsonObject{{"id", "mn"}, {"name", "Medium None"}, {"threat_level", "medium"}},
                   QJsonObject{{"id", "lm"}, {"name", "Low Match"}, {"threat_level", "low"}},
                   QJsonObject{{"id", "ol"}, {"name", "Other Lead"}, {"threat_level", "other"}}});
    // The long summary wraps so that the collapsed card shows exactly two lines and the open card
    // more. The threats cover P0, P1, P2, a missing severity and an unknown one, one for each
    // colour case in theOpenCardShowsTheDeepDive.
    writeSnapshot("2026-03-01", "hl",
                  {{"stance", "lead"},
                   {"summary", "One. Two. Three. Four. Five. Six. Seven. Eight. " + QString(400, 'w')},
                   {"stance_reason", "we ship first"},
                   {"what_they_lack", QJsonArray{"voice"}},
                   {"feature_deltas_since_last_check", QJsonArray{"new agent"}},
                   {"what_they_ship_well", QJsonArray{"speed"}},
                   {"threats_to_dazeror",
                    QJsonArray{QJsonObject{{"threat", "t0"}, {"severity", "P0"}, {"why", "w"}},
                               QJsonObject{{"threat", "t1"}, {"severity", "P1"}}, QJsonObject{{"threat", "t2"}, {"severity", "P2"}},
                               QJsonObject{{"threat", "t3"}}, QJsonObject{{"threat", "tx"}, {"severity", "X"}}}},
                   {"opportunities_for_dazeror", QJsonArray{QJsonObject{{"opportunity", "o"}, {"effort", "S"}, {"why", "because"}}}},
                   {"evidence_links", QJsonArray{"https://a.example", "https://b.example"}}});
    // mn has a snapshot with an empty summary and no stance, so its card shows neither a summary
    // nor a stance badge.
    writeSnapshot("2026-03-01", "mn", {{"summary", ""}});
    writeSnapshot("2026-03-01", "lm", {{"stance", "match"}});
    // ol pairs the lead stance with an unrecognised threat level, so the lead chip selects it but
    // no threat chip can.
    writeSnapshot("2026-03-01", "ol", {{"stance", "lead"}});
}

RadarPageModel *pageOf(const QmlScene &scene)
{
    QQuickItem *view = scene.find("view");
    // Reads the model the QML view is bound to, so tests check the same object the screen shows;
    // null until the view exists.
    return view ? view->property("model").value<RadarPageModel *>() : nullptr;
}

QQuickItem *cardOf(const QmlScene &scene, const QString &id)
{
    return visibleItem(scene.root(), "card-" + id);
}

QString textIn(QQuickItem *from, const QString &name)
{
    QQuickItem *item = visibleItem(from, name);
    // A missing or hidden item gives a marker instead of text, so a comparison with expected text
    // fails visibly.
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

QColor colourIn(QQuickItem *from, const QString &name, const char *property = "color")
{
    QQuickItem *item = visibleItem(from, name);
    // A missing item gives an invalid QColor, which compares unequal to any expected colour.
    return item ? item->property(property).value<QColor>() : QColor();
}

// The dark surface tone sets which colour group the expected colours come from and what background
// the contrast checks measure against.
const QByteArray radarScene = "Rectangle { Surface.tone: Surface.Dark; color: Surface.colours.surface; width: 960; height: 700\n"
                              "  CompetitorRadarView { objectName: 'view'; anchors.fill: parent } }";

const ColourGroup *darkColours()
{
    return Colours::shared().dark();
}

// Keys as a user types them, into whatever has the focus.
void typeOnto(QQuickWindow &window, const QString &text)
{
    // Each character is sent as its Latin-1 char with one keyClick, so callers pass plain ASCII
    // text.
    for (const QChar c : text)
        QTest::keyClick(&window, c.toLatin1());
}

} // namespace

// The page's state: chips, content choice, the open card and the sweep mark.
class RadarPageModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts from an emptied folder with the four-entry fixture, so user registries
        // or sweep output from one test do not reach the next.
        clearRadar();
        writePageFixture();
    }

    void filters_data()
    {
        QTest::addColumn<QString>("threat");
        QTest::addColumn<QString>("stance");
        QTest::addColumn<QStringList>("cards");
        // An empty string means no chip is selected. The filters combine, so low plus lead, which
        // no entry has, empties the list and switches the content to "empty".
        QTest::newRow("none") << "" << "" << QStringList({"hl", "mn", "lm", "ol"});
        QTest::newRow("high") << "high" << "" << QStringList({"hl"});
        QTest::newRow("lead") << "" << "lead" << QStringList({"hl", "ol"});
        QTest::newRow("low and lead") << "low" << "lead" << QStringList();
    }

    void filters()
    {
        QFETCH(QString, threat);
        QFETCH(QString, stance);
        QFETCH(QStringList, cards);
        RadarPageModel page;
        // The service loads in the background, so the test waits for its first refresh before
        // tapping chips.
        QTRY_VERIFY(firstRefreshDone(*page.radar()));
        page.tapThreatChip(threat);
        page.tapStanceChip(stance);
        QCOMPARE(page.filtered()->ids(), cards);
        QCOMPARE(page.content(), cards.isEmpty() ? "empty" : "list");
    }

    void chips()
    {
        RadarPageModel page;
        QTRY_VERIFY(firstRefreshDone(*page.radar()));
        // Tapping the empty threat chip clears only the threat filter. Tapping the active chip
        // again turns it off, and tapping another chip switches straight to it. The stance chip
        // toggles the same way.
        page.tapStanceChip("lead");
        page.tapThreatChip("high");
        page.tapThreatChip("");
        QCOMPARE(page.stanceFilter(), "lead");
        QCOMPARE(page.threatFilter(), "");
        page.tapThreatChip("high");
        page.tapThreatChip("high");
        QCOMPARE(page.threatFilter(), "");
        page.tapThreatChip("high");
        page.tapThreatChip("low");
        QCOMPARE(page.threatFilter(), "low");
        page.tapStanceChip("lead");
        QCOMPARE(page.stanceFilter(), "");
        // ol's threat level is "other", so every named threat chip excludes it.
        for (const QString threat : {"high", "medium", "low"}) {
            page.tapThreatChip(threat);
            QVERIFY(!page.filtered()->ids().contains("ol"));
        }
    }

    void contentWhileRefreshing()
    {
        writeRegistry({});
        RadarPageModel page;
        QStringList seen;
        // Records the content on each refreshing change, with "+" while a refresh runs. An empty
        // registry goes from loading to empty; once entries exist, a refresh keeps showing the
        // list instead of falling back to loading.
        connect(page.radar(), &CompetitorRadarService::isRefreshingChanged, &page,
                [&] { seen.append(page.content() + (page.radar()->isRefreshing() ? "+" : "")); });
        QTRY_VERIFY(firstRefreshDone(*page.radar()));
        QCOMPARE(seen, QStringList({"loading+", "empty"}));

        writePageFixture();
        // This first refresh loads the newly written fixture and its signals are discarded. The
        // second refresh starts with entries present, and both of its signals arrive before
        // refresh returns.
        page.radar()->refresh();
        seen.clear();
        page.radar()->refresh();
        QCOMPARE(seen, QStringList({"list+", "list"}));
    }

    void theOpenCardFollowsTheEntries()
    {
        writeUserRegistry({QJsonObject{{"id", "mine"}, {"name", "Mine"}}});
        RadarPageModel page;
        QTRY_VERIFY(firstRefreshDone(*page.radar()));
        page.toggleExpanded("hl");
        // Opening a second card replaces the first, since only one id is held.
        page.toggleExpanded("mn");
        QCOMPARE(page.expandedID(), "mn");
        page.radar()->refresh();
        // The open id survives a refresh while its entry still exists.
        QCOMPARE(page.expandedID(), "mn");
        page.toggleExpanded("mine");
        page.remove("mine");
        // Removing the open own entry clears the open id.
        QCOMPARE(page.expandedID(), "");
        QVERIFY(!page.filtered()->ids().contains("mine"));
        // An id absent from the system registry counts as own. Once the system registry file no
        // longer parses, hl counts as own too.
        QVERIFY(page.isOwn("nobody"));
        QVERIFY(!page.isOwn("hl"));
        writeRegistryBytes("broken");
        QVERIFY(page.isOwn("hl"));
    }

    void theSpinnerFollowsTheLaterSweep()
    {
        writeUserRegistry({QJsonObject{{"id", "slow"}}, QJsonObject{{"id", "fast"}}});
        // The id arrives as sys.argv[2], after "--only" as the sweep tests check. slow sleeps 1.5
        // s and fast 0.1 s, and each touches a marker file in home when it is done.
        writeScript("time.sleep(1.5 if sys.argv[2] == 'slow' else 0.1)\n"
                    "open(os.path.join(home, 'swept-' + sys.argv[2]), 'w').close()");
        RadarPageModel page;
        QTRY_VERIFY(firstRefreshDone(*page.radar()));
        page.sweepNow("slow");
        QCOMPARE(page.pendingSweepID(), "slow");
        // A second sweep moves the mark to its own id while the first is still running.
        page.sweepNow("fast");
        QCOMPARE(page.pendingSweepID(), "fast");
        // The first sweep to return clears the mark, whichever it was.
        QTRY_VERIFY(QFileInfo::exists(AppPaths::home() + "/swept-fast"));
        QTRY_COMPARE(page.pendingSweepID(), "");
        // Waiting for the runner to go idle shows that the slow script ran to the end after the
        // mark was cleared, rather than being stopped.
        QTRY_COMPARE(SweepRunner::instance().running(), 0);
        QVERIFY(QFileInfo::exists(AppPaths::home() + "/swept-slow"));
    }
};
DZ_TEST(RadarPageModelTest)

// The page on screen over the real service and fixture files.
class RadarPageViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The view shows the four system entries plus any user entries a test adds.
        clearRadar();
        writePageFixture();
    }

    void cardsShowTheirCompetitor()
    {
        writeUserRegistry({QJsonObject{{"id", "mine"}, {"name", "Mine"}, {"threat_level", "low"}},
                           QJsonObject{{"id", "lm"}, {"name", "Low Match"}, {"threat_level", "low"}}});
        QmlScene scene(radarScene, {960, 700});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(cardOf(scene, "ol"));
        QCOMPARE(textIn(scene.root(), "radarTitle"), "Market radar");
        // The user registry adds mine and repeats lm, so five distinct entries are tracked, not
        // six. hl is the one high threat, since mine is low, and mine is the one without a
        // snapshot.
        QCOMPARE(textIn(scene.root(), "radarStatus"), "Tracking 5 \u00B7 1 high-threat \u00B7 1 no-snapshot-yet");

        // Own entries carry the badge and the menu; a user id that is also a system id does not.
        QVERIFY(visibleItem(cardOf(scene, "mine"), "ownBadge"));
        QVERIFY(visibleItem(cardOf(scene, "mine"), "entryMenuButton"));
        // lm appears in both registries, so it is treated as a system entry without the own badge.
        QVERIFY(!visibleItem(cardOf(scene, "lm"), "ownBadge"));
        QVERIFY(!visibleItem(cardOf(scene, "hl"), "entryMenuButton"));
        QCOMPARE(textIn(cardOf(scene, "mine"), "cardDate"), "no snapshot");
        QCOMPARE(textIn(cardOf(scene, "hl"), "cardDate"), "2026-03-01");
        QCOMPARE(textIn(cardOf(scene, "hl"), "cardVendor"), "\u00B7 HL Inc");

        // Stance badge, stripe and edge line.
        QCOMPARE(textIn(cardOf(scene, "hl"), "stanceBadgeText"), "LEAD");
        // The badge fill is a fixed stance colour put through the dark group's alpha at 0.12,
        // while its text uses the group's success colour.
        QCOMPARE(colourIn(cardOf(scene, "hl"), "stanceBadge"), darkColours()->alpha(QColor::fromRgbF(0.13f, 0.77f, 0.37f), 0.12));
        QCOMPARE(colourIn(cardOf(scene, "hl"), "stanceBadgeText"), darkColours()->success);
        QVERIFY(!visibleItem(cardOf(scene, "mn"), "stanceBadge"));
        // The stripe colour follows the threat level, with a separate fixed fallback for an
        // unrecognised level like ol's.
        QCOMPARE(colourIn(cardOf(scene, "hl"), "threatStripe"), QColor::fromRgbF(0.93f, 0.2f, 0.2f));
        QCOMPARE(colourIn(cardOf(scene, "ol"), "threatStripe"), QColor::fromRgb(142, 142, 147));
        QCOMPARE(textIn(cardOf(scene, "hl"), "edgeLine"), "Our edge: ");
        QVERIFY(!visibleItem(cardOf(scene, "mn"), "cardSummary"));
        // Plain text keeps any markup in a summary from being rendered. Layout is asynchronous, so
        // the line count is polled.
        QCOMPARE(visibleItem(cardOf(scene, "hl"), "cardSummary")->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_COMPARE(visibleItem(cardOf(scene, "hl"), "cardSummary")->property("lineCount").toInt(), 2);
    }

    void theOpenCardShowsTheDeepDive()
    {
        QmlScene scene(radarScene, {960, 700});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(cardOf(scene, "hl"));
        // Clicks land on an item's centre taken from its current geometry, so the layout must
        // settle first.
        QVERIFY(scene.waitForLayout());
        // mn is opened first, so that opening hl afterwards shows hl replacing mn and mn's detail
        // closing.
        scene.click(QmlScene::centreOf(visibleItem(cardOf(scene, "mn"), "expandButton")));
        QTRY_COMPARE(pageOf(scene)->expandedID(), "mn");
        scene.click(QmlScene::centreOf(visibleItem(cardOf(scene, "hl"), "expandButton")));
        QTRY_COMPARE(pageOf(scene)->expandedID(), "hl");
        QTRY_VERIFY(visibleItem(cardOf(scene, "hl"), "expandedDetail"));
        QVERIFY(!visibleItem(cardOf(scene, "mn"), "expandedDetail"));
        QQuickItem *card = cardOf(scene, "hl");
        // The open card drops the edge line and no longer limits the summary to two lines.
        QVERIFY(!visibleItem(card, "edgeLine"));
        QTRY_VERIFY(visibleItem(card, "cardSummary")->property("lineCount").toInt() > 2);
        for (const QString title : {"NEW SINCE LAST RUN", "WHAT THEY SHIP WELL", "WHAT THEY LACK (we can exploit)",
                                    "THREATS", "OPPORTUNITIES"})
            QVERIFY2(visibleItem(card, "section-" + title), qPrintable(title));
        QCOMPARE(textIn(card, "stanceReason"), "Stance: we ship first");
        QCOMPARE(textIn(card, "opportunityEffort"), "[S]");
        QCOMPARE(textIn(card, "opportunityText"), "o \u2014 because");
        const QList<QQuickItem *> severities = itemsNamed(card, "threatSeverity");
        QCOMPARE(severities.size(), 5);
        // In fixture order, P0 maps to error, P1 to warning and P2 to yellow, and both the missing
        // and the unknown severity fall back to textSecondary.
        const QList<QColor> expected = {darkColours()->error, darkColours()->warning, darkColours()->yellow,
                                        darkColours()->textSecondary, darkColours()->textSecondary};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(severities[i]->property("color").value<QColor>(), expected[i]);
        QCOMPARE(textIn(card, "evidenceText"), "https://a.example \u00B7 https://b.example");

        // The evidence is text: a click on it opens nothing and changes nothing.
        scene.click(QmlScene::centreOf(visibleItem(card, "evidenceText")));
        QCOMPARE(pageOf(scene)->expandedID(), "hl");

        QVERIFY(scene.waitForLayout());
        for (const QString name : {"radarTitle", "radarStatus", "cardName", "cardVendor", "cardSummary", "stanceReason",
                                   "threatText", "evidenceText", "stanceBadgeText", "opportunityText"}) {
            // Names outside the card, such as the page title and status, are looked up from the
            // root. Each text must meet its own required contrast against the worst contrast
            // measured behind it.
            QQuickItem *text = visibleItem(card, name);
            if (!text)
                text = visibleItem(scene.root(), name);
            QVERIFY2(text, qPrintable(name));
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        // Severity labels and section titles occur many times, so each visible copy is checked,
        // and hidden ones are skipped.
        for (QQuickItem *text : itemsNamed(card, "threatSeverity") + itemsNamed(card, "sectionTitle")) {
            if (!text->isVisible())
                continue;
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(text->property("text").toString() + ": " + QString::number(worst)));
        }
        QVERIFY(scene.window().grabWindow().save(screenshotPath("MarketRadarOpenCard.png")));
    }

    void emptyStateAndChips()
    {
        QmlScene scene(radarScene, {960, 700});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(cardOf(scene, "hl"));
        QVERIFY(scene.waitForLayout());
        // Low plus Lead matches nothing: lm's stance is match and ol's threat is other, so the
        // empty state appears.
        scene.click(QmlScene::centreOf(visibleItem(scene.root(), "chip-Low")));
        scene.click(QmlScene::centreOf(visibleItem(scene.root(), "chip-Lead")));
        QTRY_VERIFY(visibleItem(scene.root(), "emptyState"));
        QCOMPARE(textIn(scene.root(), "emptyTitle"), "No competitor data in view");
        QQuickItem *hint = visibleItem(scene.root(), "emptyHint");
        QCOMPARE(hint->property("textFormat").toInt(), int(Qt::MarkdownText));
        QTextDocument rendered;
        // The hint is Markdown, so its plain rendering is compared rather than the source.
        rendered.setMarkdown(hint->property("text").toString());
        QCOMPARE(rendered.toPlainText(), "The radar runs nightly at 03:30. To populate now:\npython3 ~/.claude/bin/competitor-radar.py");
        // All clears only the threat filter. The lead stance stays, which leaves hl and ol.
        scene.click(QmlScene::centreOf(visibleItem(scene.root(), "chip-All")));
        QTRY_VERIFY(cardOf(scene, "ol"));
        QCOMPARE(pageOf(scene)->stanceFilter(), "lead");
        QCOMPARE(pageOf(scene)->filtered()->ids(), QStringList({"hl", "ol"}));
    }

    void sweepAndRemoveFromTheMenu()
    {
        writeUserRegistry({QJsonObject{{"id", "mine"}, {"name", "Mine"}, {"threat_level", "high"}}});
        // The 0.8 s sleep keeps the spinner visible long enough to check. The script then writes a
        // summary naming the swept id into a new snapshot folder.
        writeScript("time.sleep(0.8)\n"
                    "folder = os.path.join(root, 'snapshots', '2026-03-09')\nos.makedirs(folder, exist_ok=True)\n"
                    "json.dump({'summary': 'swept ' + sys.argv[2]}, open(os.path.join(folder, sys.argv[2] + '.json'), 'w'))");
        QmlScene scene(radarScene, {960, 700});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(cardOf(scene, "mine"));
        QVERIFY(scene.waitForLayout());
        scene.click(QmlScene::centreOf(visibleItem(cardOf(scene, "mine"), "entryMenuButton")));
        QTRY_VERIFY(visibleButtonWithText(scene.window().contentItem(), "Sweep now"));
        scene.click(QmlScene::centreOf(visibleButtonWithText(scene.window().contentItem(), "Sweep now")));
        QTRY_VERIFY(visibleItem(cardOf(scene, "mine"), "sweepSpinner"));
        // Only the card whose sweep is pending shows the spinner.
        QVERIFY(!visibleItem(cardOf(scene, "hl"), "sweepSpinner"));
        // The service refreshes after the sweep, so the card picks up the new snapshot's summary
        // by itself.
        QTRY_COMPARE(textIn(cardOf(scene, "mine"), "cardSummary"), "swept mine");
        QTRY_VERIFY(!visibleItem(cardOf(scene, "mine"), "sweepSpinner"));

        scene.click(QmlScene::centreOf(visibleItem(cardOf(scene, "mine"), "expandButton")));
        QTRY_COMPARE(pageOf(scene)->expandedID(), "mine");
        scene.click(QmlScene::centreOf(visibleItem(cardOf(scene, "mine"), "entryMenuButton")));
        QTRY_VERIFY(visibleButtonWithText(scene.window().contentItem(), "Remove"));
        scene.click(QmlScene::centreOf(visibleButtonWithText(scene.window().contentItem(), "Remove")));
        QTRY_VERIFY(!cardOf(scene, "mine"));
        // Removing the open card also clears the open id.
        QCOMPARE(pageOf(scene)->expandedID(), "");
        // Removing drops the registry entry only, and the snapshot the sweep wrote stays on disk.
        QVERIFY(QFileInfo::exists(radarFile("snapshots/2026-03-09/mine.json")));
    }

    void theAddSheet()
    {
        // The script makes the folder, then sleeps before writing, so the new card appears without
        // a summary before its snapshot exists.
        writeScript("folder = os.path.join(root, 'snapshots', '2026-03-09')\nos.makedirs(folder, exist_ok=True)\n"
                    "time.sleep(0.5)\n"
                    "json.dump({'summary': 'first sweep'}, open(os.path.join(folder, sys.argv[2] + '.json'), 'w'))");
        QmlScene scene(radarScene, {960, 700});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(cardOf(scene, "hl"));
        QVERIFY(scene.waitForLayout());
        scene.click(QmlScene::centreOf(visibleItem(scene.root(), "addButton")));
        QQuickItem *content = scene.window().contentItem();
        QTRY_VERIFY(QmlScene::itemBelow(content, "addSheetTitle") && QmlScene::itemBelow(content, "addSheetTitle")->isVisible());
        QQuickItem *submit = QmlScene::itemBelow(content, "submitButton");
        QVERIFY(!submit->isEnabled());
        // Return with a blank name does nothing.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        // Nothing is written to the user registry while the name is blank.
        QVERIFY(!QFileInfo::exists(AppPaths::userCompetitorRegistry()));

        // typeOnto sends keys to the window, so the name field must hold focus first.
        QTRY_VERIFY(scene.window().activeFocusItem());
        typeOnto(scene.window(), "HL");
        QTRY_VERIFY(submit->isEnabled());
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE(textIn(scene.root(), "addError").isEmpty(), false);
        // The id comes from the name, so "HL" becomes hl, which already exists in the system
        // registry. The add fails and the sheet stays open.
        QCOMPARE(textIn(content, "addError"), "Couldn't add \u2014 id 'hl' collides with system registry. Try a different name.");
        QVERIFY(pageOf(scene)->showAddSheet());

        typeOnto(scene.window(), " Two");
        // Further typing leaves the error text unchanged.
        QCOMPARE(textIn(content, "addError"), "Couldn't add \u2014 id 'hl' collides with system registry. Try a different name.");
        QQuickItem *sheetBox = QmlScene::itemBelow(content, "addSheetBackground");
        // The sheet box must be at least 480 by 460 inside the 960 by 700 window.
        QVERIFY(sheetBox->width() >= 480 && sheetBox->height() >= 460);
        QVERIFY(scene.waitForLayout());
        for (const QString name : {"addSheetTitle", "addError", "formSectionTitle"}) {
            QQuickItem *text = QmlScene::itemBelow(content, name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        QVERIFY(scene.window().grabWindow().save(screenshotPath("AddCompetitorSheet.png")));

        scene.click(QmlScene::centreOf(submit));
        // "HL Two" becomes the id hl-two, so the add succeeds and the sheet closes.
        QTRY_VERIFY(!pageOf(scene)->showAddSheet());
        // The sheet's sweep sets no spinner; the stub comes first, its snapshot after the sweep.
        QTRY_VERIFY(cardOf(scene, "hl-two"));
        QCOMPARE(pageOf(scene)->pendingSweepID(), "");
        QTRY_COMPARE(textIn(cardOf(scene, "hl-two"), "cardSummary"), "first sweep");

        // Escape closes a fresh sheet, every field back at its default.
        scene.click(QmlScene::centreOf(visibleItem(scene.root(), "addButton")));
        QTRY_VERIFY(pageOf(scene)->showAddSheet());
        QTRY_VERIFY(QmlScene::itemBelow(content, "nameFieldInput"));
        // A reopened sheet shows an empty name field rather than the last name typed.
        QCOMPARE(QmlScene::itemBelow(content, "nameFieldInput")->property("text").toString(), "");
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!pageOf(scene)->showAddSheet());
    }
};
DZ_TEST(RadarPageViewTest)

#include "tst_RadarPage.moc"
