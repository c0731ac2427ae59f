/*
 * Tests the auto-detect card against a real ToolDetectorService whose probes point at a temporary
 * home and at loopback fake servers. CardScene places the card on a window-coloured rectangle and
 * reads its rows back as "name | status | dot | background" strings, with a contrast check and
 * screenshots. The first four slots start scans by showing the card or pressing its re-probe
 * buttons, and compare what the card shows with the detector's records. The last two slots call
 * the model's static text helpers directly, with no scene. Each slot creates servers, home and
 * detector before the card, so the card is destroyed first.
 */
#include "ToolDetectorRig.h"

#include "support/Contrast.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "Core/QmlEnvironment.h"
#include "Core/Colours.h"
#include "Core/QmlScene.h"
#include "Onboarding/AutoDetectCardModel.h"

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTimer>

using namespace ToolDetection;
using namespace std::chrono_literals;

namespace {

// The card on the setup page's window colour, over a real detector that
// probes the rig's home and fakes.
class CardScene
{
public:
    // The detector is exposed before the scene is built so the card's QML can reach it. The scene
    // is 40 px wider than the card to leave 20 px on each side: width 560 gives a 600 × 440
    // window. With shown false the card starts hidden, which lets the first slot check that
    // nothing is probed before the card appears.
    explicit CardScene(ToolDetectorService &detector, bool shown = true, int width = 560)
    {
        QmlEnvironment::expose(detector, "ToolDetectorService");
        const QByteArray sceneWidth = QByteArray::number(width + 40);
        scene = std::make_unique<QmlScene>("Rectangle { width: " + sceneWidth
                                               + "; height: 440; color: Surface.colours.window\n"
                                                 "    AutoDetectCard { objectName: 'card'; x: 20; y: 20; width: "
                                               + QByteArray::number(width)
                                               + "; visible: " + QByteArray(shown ? "true" : "false") + " } }",
                                           QSize(width + 40, 440));
    }

    std::unique_ptr<QmlScene> scene;

    QQuickItem *card() const { return scene->find("card"); }
    AutoDetectCardModel *model() const { return card()->property("model").value<AutoDetectCardModel *>(); }
    QQuickItem *item(const QString &name) const { return scene->find(name); }
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    // False, instead of a null dereference, when no item has that name.
    bool shows(const QString &name) const { return item(name) && item(name)->isVisible(); }

    // "name | status text | dot | background", one per row in its order.
    QStringList rows() const
    {
        QStringList rows;
        // A row counts as green only when its colour equals the light palette's success colour at
        // 6 % alpha; any other colour reads as grey.
        const ColourGroup &light = *Colours::shared().light();
        for (QQuickItem *row : shownRows()) {
            const QColor background = row->property("color").value<QColor>();
            rows << QStringLiteral("%1 | %2 | %3 | %4")
                        .arg(QmlScene::itemBelow(row, "toolName")->property("text").toString(),
                             QmlScene::itemBelow(row, "toolStatus")->property("text").toString(),
                             QmlScene::itemBelow(row, "toolDot")->property("role").toString(),
                             background == light.alpha(light.success, 0.06) ? "green" : "grey");
        }
        return rows;
    }
    QList<QQuickItem *> shownRows() const
    {
        QList<QQuickItem *> shown;
        // Walks autoDetectRow0, 1, 2… and stops at the first missing index, so a gap in the
        // numbering hides every row after it. Hidden rows are skipped but do not end the walk.
        for (int i = 0; QQuickItem *row = item(QStringLiteral("autoDetectRow%1").arg(i)); ++i) {
            if (row->isVisible())
                shown << row;
        }
        return shown;
    }

    // Every text now shown that reads at less than its ratio.
    QStringList unreadable() const
    {
        QStringList failures;
        // Layout must settle first so the sizes and positions measured are final.
        scene->waitForLayout();
        for (const char *name : {"autoDetectTitle", "autoDetectSubtitle", "autoDetectEmpty", "toolName",
                                    "toolStatus", "autoDetectReady", "autoDetectFooterReprobeLabel"}) {
            // itemsNamed returns every item with that name, so a repeated name such as toolName is
            // checked in each row.
            for (QQuickItem *text : itemsNamed(card(), QString::fromLatin1(name))) {
                if (!text->isVisible())
                    continue;
                const double worst = Contrast::worstBehind(scene->window(), text);
                // Each failure gives the name, the quoted text and the measured ratio to two
                // decimals, e.g. toolStatus "not installed": 3.87:1.
                if (worst < Contrast::required(text))
                    failures << QStringLiteral("%1 \"%2\": %3:1")
                                    .arg(QString::fromLatin1(name), text->property("text").toString())
                                    .arg(worst, 0, 'f', 2);
            }
        }
        return failures;
    }

    bool shoot(const QString &name) const
    {
        scene->waitForLayout();
        return scene->window().grabWindow().save(artifactsDir() + QLatin1Char('/') + name);
    }
};

// The servers never answer, so each scan lasts the whole 1.5 s limit and its
// outcome is the same however slowly this machine runs the test meanwhile;
// Hermes Agent, EXO and Messages are found on disk.
const QStringList threeReady{"Apple Personal Voice | not installed | grey | grey",
                             "EXO | config found | green | green",
                             "Hermes Agent | config found | green | green",
                             "LM Studio | not installed | grey | grey",
                             "Ollama | not installed | grey | grey",
                             "OpenClaude | Documents access required | orange | grey",
                             "Telegram | not installed | grey | grey",
                             "iMessage | Messages.app installed | green | green"};

// Takes the list by value so the caller's copy keeps its order. The card's rows come in the
// detector's order, which the expectations do not fix.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The rows' names are the detector's records' names, in its order.
QStringList namesOf(const QList<DetectedTool> &tools)
{
    QStringList names;
    for (const DetectedTool &tool : tools)
        names << tool.name;
    return names;
}

// Keeps the text before the first " | ", which is the tool's name.
QStringList rowNames(const QStringList &rows)
{
    QStringList names;
    for (const QString &row : rows)
        names << row.section(QStringLiteral(" | "), 0, 0);
    return names;
}

} // namespace

// The card under a real detector: what it shows in each of the detector's
// states, and when it scans.
class AutoDetectCardTest : public QObject
{
    Q_OBJECT
private slots:
    // Follows one detector from idle, through a first scan, to a re-scan that finds nothing, and
    // checks what the card shows in each state.
    void showsWhatTheDetectorHolds()
    {
        // Silent servers make every network probe time out, so only the disk probes can report a
        // tool as found.
        ToolServers servers;
        servers.silent();
        ProbeHome home;
        // Hermes' config, an .exo folder and a Messages.app inside the home make the three ready
        // rows in threeReady.
        home.add("hermes/config.json");
        home.addFolder(".exo");
        home.addFolder("Messages.app");
        home.messagesApp = home.dir.filePath("Messages.app");
        ToolDetectorService detector;
        home.aim(detector);
        CardScene card(detector, false);
        QVERIFY_SCENE(*card.scene);
        // The spy is created before the card appears so it counts each row swap: one after the
        // first scan, two after the re-scan.
        QSignalSpy rowsChanged(card.model(), &AutoDetectCardModel::rowsChanged);

        // Not yet shown: empty and idle, nothing asked.
        QCOMPARE(card.text("autoDetectTitle"), QStringLiteral("Detected on this machine"));
        QCOMPARE(card.text("autoDetectSubtitle"), QStringLiteral("tap refresh to scan"));
        QCOMPARE(card.text("autoDetectEmpty"), QStringLiteral("no tools probed yet"));
        // The LM Studio fake stands for all three servers here: no request means no scan has run.
        QCOMPARE(servers.lmStudio.requests().size(), 0);

        // Shown: the first scan.
        card.card()->setVisible(true);
        // Polled, because the scan starts only once the card reacts to becoming visible.
        QTRY_VERIFY(detector.probing());
        QCOMPARE(card.text("autoDetectSubtitle"), QStringLiteral("probing 8 tools…"));
        QVERIFY(card.shows("autoDetectEmpty"));
        QCOMPARE(card.text("autoDetectEmpty"), QStringLiteral("scanning…"));
        QVERIFY(card.shows("autoDetectSpinner"));
        QVERIFY(!card.shows("autoDetectHeaderReprobe"));
        QVERIFY(!card.shows("autoDetectGrid") && !card.shows("autoDetectActions") && !card.shows("autoDetectDivider"));
        QVERIFY(card.shoot("AutoDetectCard-scanning.png"));
        QVERIFY2(card.unreadable().isEmpty(), qPrintable(card.unreadable().join('\n')));

        // Eight rows, three of them ready; a tool not found never shows its action.
        QTRY_VERIFY_WITH_TIMEOUT(!detector.probing(), 10000);
        // Sorted because the rows come in the detector's order; the next line checks that order
        // against the detector's own records.
        QCOMPARE(sorted(card.rows()), threeReady);
        QCOMPARE(rowNames(card.rows()), namesOf(detector.detected()));
        QCOMPARE(card.text("autoDetectSubtitle"), QStringLiteral("3 of 8 ready — one click to connect"));
        QCOMPARE(card.text("autoDetectReady"), QStringLiteral("3 ready"));
        QCOMPARE(card.text("autoDetectFooterReprobeLabel"), QStringLiteral("Re-probe"));
        QVERIFY(card.shows("autoDetectDivider") && card.shows("autoDetectActions"));
        QVERIFY(!card.shows("autoDetectEmpty") && !card.shows("autoDetectSpinner"));
        QVERIFY(card.shows("autoDetectHeaderReprobe"));
        QCOMPARE(QQmlProperty(card.item("autoDetectHeaderReprobe"), "ToolTip.text",
                              qmlContext(card.item("autoDetectHeaderReprobe"))).read().toString(),
                 QStringLiteral("Re-probe"));
        // Exactly one change: the rows are replaced once, when the scan ends, and not as each of
        // the eight tools reports.
        QCOMPARE(rowsChanged.size(), 1);
        QVERIFY(card.shoot("AutoDetectCard-eight-rows.png"));
        QVERIFY2(card.unreadable().isEmpty(), qPrintable(card.unreadable().join('\n')));

        // A re-scan keeps the rows until its own are in, then swaps them at
        // once; it finds nothing.
        QFile::remove(home.dir.filePath("hermes/config.json"));
        QDir(home.dir.filePath(".exo")).removeRecursively();
        QDir(home.messagesApp).removeRecursively();
        // Captured after the files are removed but before the press, so it still holds the first
        // scan's rows.
        const QStringList before = card.rows();
        card.scene->click(QmlScene::centreOf(card.item("autoDetectFooterReprobe")));
        // No wait is needed: the press starts the scan at once.
        QVERIFY(detector.probing());
        QCOMPARE(card.text("autoDetectSubtitle"), QStringLiteral("probing 8 tools…"));
        QCOMPARE(card.rows(), before);
        QVERIFY(card.shows("autoDetectActions") && card.shows("autoDetectSpinner"));
        QVERIFY(card.shoot("AutoDetectCard-rescanning.png"));
        QTRY_VERIFY_WITH_TIMEOUT(!detector.probing(), 10000);
        // The second change comes only here, when the re-scan's results replace the old rows in
        // one step.
        QCOMPARE(rowsChanged.size(), 2);
        QCOMPARE(card.text("autoDetectSubtitle"), QStringLiteral("0 of 8 ready — one click to connect"));
        QCOMPARE(card.text("autoDetectReady"), QStringLiteral("0 ready"));
        QCOMPARE(card.shownRows().size(), 8);
        QVERIFY(!card.rows().join('\n').contains(QStringLiteral("green")));
        QVERIFY2(card.unreadable().isEmpty(), qPrintable(card.unreadable().join('\n')));
    }

    // Only a card that finds no list scans; one that goes away mid-scan cuts
    // nothing short.
    void scansOnAppearanceOnlyWhileTheListIsEmpty()
    {
        // The card opens with an empty list, so it scans. Hiding it mid-scan must not stop the
        // run, and a later card that finds the list already filled must not scan again.
        ToolServers servers;
        servers.ollamaWithOneModel();
        servers.lmStudioWithOneModel();
        // The scan lasts the whole limit, so the card can go before it ends.
        servers.exo.on("GET", "/v1/models").neverAnswer();
        ProbeHome home;
        // The answers must count even while a busy machine loads the card.
        home.requestLimit = 6s;
        ToolDetectorService detector;
        home.aim(detector);
        // One signal per finished run, which shows that the hidden card's run still published its
        // results.
        QSignalSpy published(&detector, &ToolDetectorService::detectedChanged);
        {
            CardScene card(detector);
            QVERIFY_SCENE(*card.scene);
            QTRY_VERIFY(detector.probing());
            // Hidden mid-scan: the run goes on.
            card.card()->setVisible(false);
            QTRY_VERIFY_WITH_TIMEOUT(!detector.probing(), 30000);
        }
        // The first card's scene is destroyed by now, yet its run finished and published exactly
        // once.
        QCOMPARE(published.size(), 1);
        QCOMPARE(summary(*toolWithId(detector.detected(), "ollama")), QStringLiteral("ollama detected(1 model)"));

        // Shown again, hidden and shown: the list is there, nothing is asked.
        CardScene again(detector);
        QVERIFY_SCENE(*again.scene);
        again.card()->setVisible(false);
        again.card()->setVisible(true);
        // The pause gives any scan the card might start on appearing time to begin, so the next
        // check would catch it.
        QTest::qWait(200);
        QVERIFY(!detector.probing());
        // Still the single request from the first scan.
        QCOMPARE(servers.ollama.requests().size(), 1);
        QCOMPARE(again.shownRows().size(), 8);

        // The header's button scans again.
        again.scene->click(QmlScene::centreOf(again.item("autoDetectHeaderReprobe")));
        QVERIFY(detector.probing());
        QTRY_VERIFY_WITH_TIMEOUT(!detector.probing(), 10000);
        QCOMPARE(servers.ollama.requests().size(), 2);
        QCOMPARE(published.size(), 2);
    }

    // A hundred presses: a hundred overlapping runs, the screen keeps
    // drawing, and the card ends on a full list.
    void aHundredPressesOfReprobe()
    {
        // The Ollama and LM Studio fakes fail at once with 500, and EXO's unrouted request gets a
        // 404. Each run therefore ends quickly with the same two tools found on disk.
        ToolServers servers;
        // Quick answers that find nothing: whatever a busy machine makes of
        // the time limit, every run ends with the two tools found on disk.
        servers.ollama.on("GET", "/api/tags").respond(500, "{}");
        servers.lmStudio.on("GET", "/v1/models").respond(500, "{}");
        ProbeHome home;
        home.add(".hermes/config.json");
        home.addFolder(".exo");
        ToolDetectorService detector;
        home.aim(detector);
        CardScene card(detector);
        QVERIFY_SCENE(*card.scene);
        // Waits out the first scan, which showing the card starts, before creating the spy, so the
        // spy counts only the hundred presses.
        QTRY_COMPARE_WITH_TIMEOUT(card.shownRows().size(), 8, 10000);
        QSignalSpy published(&detector, &ToolDetectorService::detectedChanged);
        const QPoint button = QmlScene::centreOf(card.item("autoDetectFooterReprobe"));
        // The presses are sent back to back without waiting, so the runs overlap; each of the
        // hundred must still publish.
        for (int press = 0; press < 100; ++press)
            card.scene->click(button);
        QVERIFY(detector.probing());
        // While the runs work and end, the event loop keeps turning. (The
        // presses themselves are delivered back to back, so they are not timed.)
        QElapsedTimer sinceTick;
        qint64 longestPause = 0;
        QTimer tick;
        // Each 20 ms tick records the gap since the previous tick. A gap over 1 s means the event
        // loop stalled while the runs ended.
        connect(&tick, &QTimer::timeout, this, [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
        sinceTick.start();
        tick.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(!detector.probing(), 30000);

        // One publish per press: none merged and none dropped.
        QCOMPARE(published.size(), 100);
        QCOMPARE(ids(detector.detected()).size(), 8);
        QCOMPARE(card.shownRows().size(), 8);
        QCOMPARE(card.text("autoDetectSubtitle"), QStringLiteral("2 of 8 ready — one click to connect"));
        QVERIFY2(longestPause < 1000, qPrintable(QString::number(longestPause)));
    }

    // A page narrower than the title: the header's texts wrap inside the
    // card and clear its trailing control.
    void aNarrowCardKeepsItsHeaderApart()
    {
        // Servers with no routes answer 404 and the home is empty, so the scan ends quickly with
        // all eight rows shown.
        ToolServers servers;
        ProbeHome home;
        ToolDetectorService detector;
        home.aim(detector);
        // Width 240, narrower than the title, gives a 280 px window.
        CardScene card(detector, true, 240);
        QVERIFY_SCENE(*card.scene);
        QTRY_COMPARE_WITH_TIMEOUT(card.shownRows().size(), 8, 10000);
        card.scene->waitForLayout();
        const QRectF plate = card.card()->mapRectToScene(card.card()->boundingRect());
        const QRectF button =
            card.item("autoDetectHeaderReprobe")->mapRectToScene(card.item("autoDetectHeaderReprobe")->boundingRect());
        for (const char *name : {"autoDetectTitle", "autoDetectSubtitle"}) {
            QQuickItem *text = card.item(name);
            // Measures the drawn text by its contentWidth and contentHeight instead of the item's
            // own size, mapped into scene coordinates like the plate and the button.
            const QRectF drawn = text->mapRectToScene(QRectF(0, 0, text->property("contentWidth").toReal(),
                                                             text->property("contentHeight").toReal()));
            QVERIFY2(plate.contains(drawn), name);
            QVERIFY2(!drawn.intersects(button), name);
        }
        QVERIFY(plate.contains(button));
        for (QQuickItem *row : card.shownRows())
            QVERIFY(plate.contains(row->mapRectToScene(row->boundingRect())));
        QVERIFY(card.shoot("AutoDetectCard-narrow.png"));
        QVERIFY2(card.unreadable().isEmpty(), qPrintable(card.unreadable().join('\n')));
    }

    // Each row gives whether the detector is probing, the statuses of its records, and the
    // expected subtitle and ready count.
    void texts_data()
    {
        QTest::addColumn<bool>("probing");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("ready");
        QTest::newRow("empty, probing") << true << QStringList() << "probing 8 tools…" << 0;
        QTest::newRow("empty, idle") << false << QStringList() << "tap refresh to scan" << 0;
        QTest::newRow("three of eight") << false
                                        << QStringList{"detected", "detected", "detected", "needsAuth", "notFound",
                                                       "notFound", "notFound", "notFound"}
                                        << "3 of 8 ready — one click to connect" << 3;
        // Only "detected" counts as ready; error and needsAuth do not.
        QTest::newRow("an error counts as not ready") << false << QStringList{"error", "needsAuth", "notFound"}
                                                      << "0 of 3 ready — one click to connect" << 0;
        // While probing, the subtitle ignores the records already held, but the ready count still
        // includes them.
        QTest::newRow("re-scan") << true << QStringList{"detected"} << "probing 8 tools…" << 1;
    }
    void texts()
    {
        QFETCH(bool, probing);
        QFETCH(QStringList, statuses);
        QFETCH(QString, subtitle);
        QFETCH(int, ready);
        QList<DetectedTool> tools;
        for (const QString &status : statuses) {
            DetectedTool tool;
            // Any status word not listed here, "notFound" included, becomes notFound.
            tool.status = status == "detected" ? ToolStatus::detected("d")
                          : status == "needsAuth" ? ToolStatus::needsAuth("r")
                          : status == "error"     ? ToolStatus::error("m")
                                                  : ToolStatus::notFound();
            tools << tool;
        }
        QCOMPARE(AutoDetectCardModel::subtitle(probing, tools), subtitle);
        QCOMPARE(AutoDetectCardModel::readyCount(tools), ready);
    }

    // Joins each status's text and dot colour with a space. The Install action title appears in
    // none of the four expected texts, so the action title is never shown in place of a status.
    void statusTextsAndDots()
    {
        DetectedTool tool;
        tool.connectActionTitle = QStringLiteral("Install");
        const QList<std::pair<ToolStatus, QString>> cases{
            {ToolStatus::detected("2 models"), "2 models green"},
            {ToolStatus::needsAuth("Documents access required"), "Documents access required orange"},
            {ToolStatus::error("it broke"), "it broke red"},
            {ToolStatus::notFound(), "not installed grey"},
        };
        for (const auto &[status, shown] : cases) {
            tool.status = status;
            QCOMPARE(AutoDetectCardModel::statusText(tool) + ' ' + AutoDetectCardModel::dotColor(status), shown);
        }
    }
};

DZ_TEST(AutoDetectCardTest)
#include "tst_AutoDetectCard.moc"
