/*
 * Tests the console and orb views against local pages and a fake daemon per case. The helpers walk
 * the QML tree. shownTexts gathers visible labels, and unreadable hides them all for one grab so
 * each text's contrast can be measured against the pixels behind it. named, textOf and colourOf
 * find cells by object name. AppleBrainWebViewTest checks what reaches the page, and that the
 * bundled page URL resolves only under Brain. BrainConsoleViewTest's init points the router
 * endpoint at a new FakeHttpServer before each case builds its console through rig(). The cases
 * then read formatted cells, empty states, large input bounds, and polling after close.
 */
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "BrainPageRig.h"

#include "BrainViews/AppleBrainWebBridge.h"
#include "Core/Colours.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds the two-element array a single think call has in the page's recorded calls, so
// expectations can be written as lists of these.
QJsonArray think(const QString &text)
{
    return QJsonArray{"think", text};
}

// Every shown text below `from`: labels and the answer's selectable text.
QList<QQuickItem *> shownTexts(QQuickItem *from)
{
    QList<QQuickItem *> texts;
    // A null, hidden or fully transparent item ends the walk for its whole subtree, since nothing
    // beneath it is drawn.
    if (!from || !from->isVisible() || from->opacity() == 0)
        return texts;
    // Only text items with non-empty text and a positive width count; an empty or zero-width label
    // has nothing to read.
    if ((from->inherits("QQuickText") || from->inherits("QQuickTextEdit"))
        && !from->property("text").toString().isEmpty() && from->width() > 0)
        texts.append(from);
    for (QQuickItem *child : from->childItems())
        texts += shownTexts(child);
    return texts;
}

// The texts that fall short of their ratio against what the window draws
// behind them. The texts never overlap, so one grab with all of them hidden
// shows what lies behind each.
QStringList unreadable(QQuickWindow &window, const QList<QQuickItem *> &texts)
{
    window.grabWindow();
    // Captured for each text before it is hidden: its colour, effective opacity, scene area
    // clipped to the window, and the ratio it must reach.
    struct Seen
    {
        QColor colour;
        qreal opacity;
        QRect area;
        double required;
    };
    QList<Seen> seen;
    for (QQuickItem *text : texts) {
        // The area is intersected with the window rectangle so the sampling loop never reads
        // outside the grabbed image.
        seen.append({text->property("color").value<QColor>(), Contrast::effectiveOpacity(text),
                     text->mapRectToScene(text->boundingRect()).toAlignedRect().intersected(
                         QRect(0, 0, window.width(), window.height())),
                     Contrast::required(text)});
        // Every text is hidden for the same grab; this relies on texts not overlapping, or one
        // text would stand in as another's background.
        text->setOpacity(0);
    }
    const QImage shot = window.grabWindow();
    for (QQuickItem *text : texts)
        text->setOpacity(1);
    // Maps logical coordinates to grabbed pixels: a 1280-wide window grabbed as a 2560-wide image
    // gives a scale of 2.
    const qreal scale = qreal(shot.width()) / window.width();
    QStringList failures;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Starts at 21, the top of the contrast-ratio scale, so the first sampled pixel sets the
        // running minimum.
        double worst = 21;
        // Samples every second pixel in each direction, a quarter of the area, keeping the lowest
        // ratio found.
        for (int y = seen[i].area.top(); y <= seen[i].area.bottom(); y += 2) {
            for (int x = seen[i].area.left(); x <= seen[i].area.right(); x += 2) {
                const QColor behind = shot.pixelColor(int(x * scale), int(y * scale));
                // The text colour is blended at its opacity over the background pixel, then
                // compared with that same pixel, as the eye would see it.
                worst = std::min(worst, Contrast::ratio(Contrast::over(seen[i].colour, seen[i].opacity, behind), behind));
            }
        }
        // Each failure reports the first 30 characters of the text, the worst ratio, and the
        // colour and opacity used.
        if (worst < seen[i].required)
            failures << QStringLiteral("\"%1\" %2:1 (%3 at %4)")
                            .arg(texts[i]->property("text").toString().left(30)).arg(worst)
                            .arg(seen[i].colour.name(QColor::HexArgb)).arg(seen[i].opacity);
    }
    return failures;
}

// Unlike shownTexts, a hidden item is skipped but its children are still searched, and opacity is
// not checked.
QList<QQuickItem *> named(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found;
    if (!from)
        return found;
    if (from->objectName() == name && from->isVisible())
        found.append(from);
    for (QQuickItem *child : from->childItems())
        found += named(child, name);
    return found;
}

// Returns an empty string when the cell is missing, so the comparison fails with a message rather
// than dereferencing null.
QString textOf(QQuickItem *item, const char *cell)
{
    QQuickItem *found = QmlScene::itemBelow(item, QLatin1String(cell));
    return found ? found->property("text").toString() : QString();
}

QColor colourOf(QQuickItem *item, const char *cell)
{
    QQuickItem *found = QmlScene::itemBelow(item, QLatin1String(cell));
    return found ? found->property("color").value<QColor>() : QColor();
}

// Three rows chosen for formatting edges: large figures, a capitalised "Claude", tiny and zero
// amounts, a negative spend and a missing saved value. Totals equal the rows' sums, e.g. spent
// 12.5 + 0 − 2 = 10.5.
const QByteArray threeRows = R"({"rows":[
  {"agent":"designer","service":"claude","tokens":1234567,"usd_spent":12.5,"usd_saved":1234.5},
  {"agent":"lex","service":"Claude","tokens":3,"usd_spent":0,"usd_saved":0.004},
  {"agent":"o","service":"local","tokens":0,"usd_spent":-2}],
  "totals":{"usd_spent":10.5,"usd_saved":1234.5}})";
// The lower-case "o brain" agent checks title-casing; two skills for one agent check that each is
// listed on its own line.
const QByteArray threeSkills = R"({"skills":[{"agent":"o brain","skill":"reads the room"},
  {"agent":"designer","skill":"grids"},{"agent":"designer","skill":"type scales that breathe"}]})";

} // namespace

// The page view of the console and the orb, on the recording pages.
class AppleBrainWebViewTest : public QObject
{
    Q_OBJECT

private slots:
    void eachThoughtReachesThePageOnce()
    {
        // 'one' appears twice, yet only two calls are expected: each distinct thought reaches the
        // page once.
        BrainPageRig rig("AppleBrainWebView { width: 300; height: 200; thoughts: ['one', 'two', 'one'] }");
        QVERIFY_SCENE(*rig.scene);
        // Thoughts from before the load arrive after it, in order, each once.
        QVERIFY(rig.waitForCalls(2));
        QCOMPARE(rig.calls(), (QJsonArray{think("one"), think("two")}));
        // Holds a quote, a backslash and a carriage return followed by a line feed; below, the
        // line feed arrives as a space while the return stays.
        const QString odd = QStringLiteral("say \"hi\" \\ a\r\nb");
        // Only 'three' and the odd string are new, so the page's total goes from two calls to
        // four.
        rig.view()->setProperty("thoughts", QStringList{"one", "two", "three", odd});
        QVERIFY(rig.waitForCalls(4));
        // A pause after reaching four calls gives any extra call time to appear before the exact
        // list is compared.
        QTest::qWait(300);
        QCOMPARE(rig.calls(), (QJsonArray{think("one"), think("two"), think("three"),
                                          think(QStringLiteral("say \"hi\" \\ a\r b"))}));
    }

    void orbShowsTheBrainAndNeverThinks()
    {
        // Only the width is given; the 110 height checked next comes from the orb itself, matched
        // by a 184×110 window.
        BrainPageRig rig("AppleBrainOrb { width: 184 }", QStringLiteral(DZ_TEST_SOURCE_DIR "/pages"), {184, 110});
        QVERIFY_SCENE(*rig.scene);
        QCOMPARE(rig.view()->property("height").toReal(), 110.0);
        // The orb's page follows the window's first frame.
        QObject *web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = rig.scene->find<QObject>("appleBrainWebPage")), 20000);
        QObject *bridge = rig.scene->root()->findChild<AppleBrainWebBridge *>();
        QVERIFY(bridge);
        QVERIFY(QTest::qWaitFor([&] { return bridge->property("loaded").toBool(); }, PageProbe::pageTimeoutMs));
        QCOMPARE(textOf(rig.scene->root(), "orbCaption"), QStringLiteral("BRAIN — tap"));
        QQuickItem *button = rig.scene->find("appleBrainOrbButton");
        // Counts the view's tap signal so the click is shown to reach the view exactly once.
        QSignalSpy taps(rig.view(), SIGNAL(tap()));
        rig.scene->click(QmlScene::centreOf(button));
        QCOMPARE(taps.size(), 1);
        // After 500 ms the page's recorded calls are still empty: a tap makes no think call.
        QTest::qWait(500);
        const QVariant calls = rig.probe->run(web, QStringLiteral("JSON.stringify(window.__calls)"));
        QCOMPARE(calls.toString(), QStringLiteral("[]"));
    }

    // Only "Brain/apple-brain.html" of the bundle: a top-level page is not the console's.
    void pageComesFromTheBrainFolderOnly()
    {
        QTemporaryDir bundle;
        writeFile(bundle.filePath("apple-brain.html"), "<html></html>");
        ResourceBundle::setRoot(bundle.path());
        // With only a top-level apple-brain.html in the bundle, no URL is returned.
        QVERIFY(AppleBrainWebBridge::bundledURL().isEmpty());
        writeFile(bundle.filePath("Brain/apple-brain.html"), "<html></html>");
        QCOMPARE(AppleBrainWebBridge::bundledURL(), QUrl::fromLocalFile(bundle.filePath("Brain/apple-brain.html")));
        // The bundle root is cleared so later cases do not resolve pages against this temporary
        // directory.
        ResourceBundle::setRoot({});
    }
};

DZ_TEST(AppleBrainWebViewTest)

// The console itself, fed by a loopback routing daemon.
class BrainConsoleViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> m_fake;

    static QByteArray console(int interval = 200)
    {
        // requestLimitMs stays 2000 for every case; only the poll interval varies, 200 ms by
        // default.
        return "AppleBrainConsole { width: 1280; height: 800; pollIntervalMs: " + QByteArray::number(interval)
               + "; requestLimitMs: 2000 }";
    }
    static std::unique_ptr<BrainPageRig> rig(const QByteArray &body = console())
    {
        // The window matches the console's 1280×800 size, and pages come from the test source's
        // pages folder.
        return std::make_unique<BrainPageRig>(body, QStringLiteral(DZ_TEST_SOURCE_DIR "/pages"), QSize(1280, 800));
    }
    // The console's data store and question asker are reached through view properties, so cases
    // can read counts and call methods directly.
    static QObject *store(BrainPageRig &rig) { return rig.view()->property("consoleData").value<QObject *>(); }
    static QObject *asker(BrainPageRig &rig) { return rig.view()->property("asker").value<QObject *>(); }

private slots:
    // A fresh daemon for each case, so its request log is the case's own.
    void init()
    {
        m_fake = std::make_unique<FakeHttpServer>();
        // Points the router endpoint at this case's server before the case builds its console.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_fake->baseUrl().toString());
    }
    void cleanup() { m_fake.reset(); }

    void showsTheTableSkillsAndAnAnswer()
    {
        m_fake->on("GET", "/savings-detail").respond(200, threeRows);
        m_fake->on("GET", "/skills-today").respond(200, threeSkills);
        m_fake->on("POST", "/route")
            .respond(200, R"({"text":"Spend is down.\nMostly local.","agent":"designer","tier_path":["local"]})");
        auto r = rig();
        QVERIFY_SCENE(*r->scene);
        QQuickItem *root = r->scene->root();
        // Three savings lines and three skill lines match the three rows and three skills served.
        QTRY_COMPARE_WITH_TIMEOUT(named(root, "savingsLine").size(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(named(root, "skillLine").size(), 3, 20000);

        const QList<QQuickItem *> lines = named(root, "savingsLine");
        // Expected colours come from the shared dark palette: lower-case "claude" is yellow,
        // "Claude" is secondary text, and "local" is success. Case matters here.
        ColourGroup *dark = Colours::shared().dark();
        QCOMPARE(textOf(lines[0], "agentCell"), QStringLiteral("designer"));
        // Tokens are shown raw, without separators; amounts get a dollar sign and two decimals,
        // e.g. 12.5 → "$12.50".
        QCOMPARE(textOf(lines[0], "tokensCell"), QStringLiteral("1234567"));
        QCOMPARE(textOf(lines[0], "spentCell"), QStringLiteral("$12.50"));
        QCOMPARE(textOf(lines[0], "savedCell"), QStringLiteral("$1234.50"));
        QCOMPARE(colourOf(lines[0], "serviceCell"), dark->yellow);
        QCOMPARE(colourOf(lines[1], "serviceCell"), dark->textSecondary);
        QCOMPARE(colourOf(lines[2], "serviceCell"), dark->success);
        // A spend of 0 shows as a dash, while saved 0.004 rounds to "$0.00" and −2 shows as
        // "$-2.00".
        QCOMPARE(textOf(lines[1], "spentCell"), QStringLiteral("—"));
        QCOMPARE(textOf(lines[1], "savedCell"), QStringLiteral("$0.00"));
        QCOMPARE(textOf(lines[2], "spentCell"), QStringLiteral("$-2.00"));
        QQuickItem *totals = r->scene->find("totalsLine");
        QCOMPARE(textOf(totals, "agentCell"), QStringLiteral("TOTAL"));
        QCOMPARE(textOf(totals, "spentCell"), QStringLiteral("$10.50"));
        QCOMPARE(textOf(totals, "savedCell"), QStringLiteral("$1234.50"));
        // The footnote counts the three (agent, service) rows served.
        QCOMPARE(textOf(root, "footnote"), QStringLiteral("3 (agent, service) cell(s) · saved valued at the Claude rate"));
        QVERIFY(!r->scene->find("noTraffic")->isVisible());
        QVERIFY(!r->scene->find("noSkills")->isVisible());
        QStringList skills;
        for (QQuickItem *line : named(root, "skillLine"))
            skills << textOf(line, "skillAgent") + ": " + textOf(line, "skillText");
        // Agents are title-cased: "o brain" → "O Brain", "designer" → "Designer".
        QCOMPARE(skills, (QStringList{"O Brain: reads the room", "Designer: grids", "Designer: type scales that breathe"}));

        // The SAVED figures stay clear of the column's scroll bar.
        QQuickItem *bar = r->scene->find("consoleScrollBar");
        QVERIFY(bar && bar->isVisible());
        // The bar's left edge in scene coordinates; each saved cell's right edge must not cross
        // it, and its text must fit the cell's width.
        const qreal barLeft = bar->mapToScene(QPointF(0, 0)).x();
        for (QQuickItem *line : lines + QList<QQuickItem *>{totals}) {
            QQuickItem *saved = QmlScene::itemBelow(line, "savedCell");
            QVERIFY(saved->mapToScene(QPointF(saved->width(), 0)).x() <= barLeft);
            QVERIFY(saved->property("contentWidth").toReal() <= saved->width());
        }

        // A question through the field: its thought and the reply's reach the page.
        QVERIFY(WindowFocus::activate(&r->scene->window()));
        auto *field = r->scene->find("questionField");
        // Send starts disabled while the field is empty and enables once text is typed.
        QVERIFY(!r->scene->find("sendButton")->isEnabled());
        r->scene->click(QmlScene::centreOf(field));
        for (const char c : QByteArray("how is spend?"))
            QTest::keyClick(&r->scene->window(), c);
        QTRY_VERIFY(r->scene->find("sendButton")->isEnabled());
        QTest::keyClick(&r->scene->window(), Qt::Key_Return);
        // The reply's agent is shown upper-cased: "designer" → "DESIGNER".
        QTRY_COMPARE_WITH_TIMEOUT(textOf(root, "answerAgent"), QStringLiteral("DESIGNER"), 30000);
        QCOMPARE(textOf(root, "answerText"), QStringLiteral("Spend is down.\nMostly local."));
        // The field clears after a question is sent.
        QTRY_COMPARE(field->property("text").toString(), QString());
        QVERIFY(r->waitForCalls(2));
        // The question goes to the page prefixed "asked: ", then the reply's agent and tier path
        // joined as "→ designer · local".
        QCOMPARE(r->calls(), (QJsonArray{think("asked: how is spend?"), think("→ designer · local")}));

        // The field's blinking cursor is no background: focus leaves it first.
        field->setFocus(false);
        QTRY_VERIFY(!field->hasActiveFocus() && !field->property("cursorVisible").toBool());
        r->scene->waitForLayout();
        // Every shown text in the console must reach its required ratio; all failures are joined
        // into one message.
        const QStringList failures = unreadable(r->scene->window(), shownTexts(root));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(r->scene->window().grabWindow().save(screenshotPath("BrainConsole.png")));
    }

    void emptyAnswersShowTheEmptyLines()
    {
        // An empty object for savings and a 500 for skills: both must end in the empty lines, not
        // an error or a blank.
        m_fake->on("GET", "/savings-detail").respond(200, "{}");
        m_fake->on("GET", "/skills-today").respond(500, "{}");
        auto r = rig();
        QVERIFY_SCENE(*r->scene);
        // Waiting for four requests gives the empty and failing replies time to be handled before
        // the checks.
        QVERIFY(m_fake->waitForRequests(4, 20s));
        QQuickItem *root = r->scene->root();
        QCOMPARE(textOf(root, "noTraffic"), QStringLiteral("no traffic routed yet — ask the brain a question above"));
        QCOMPARE(textOf(root, "noSkills"),
                 QStringLiteral("nothing baked yet today — pick an agent → right-click → Meditate"));
        QVERIFY(r->scene->find("noTraffic")->isVisible());
        QVERIFY(r->scene->find("noSkills")->isVisible());
        // Each listed item must be absent or hidden; its name is the failure message.
        for (const char *hidden : {"tableHeader", "tableFooter", "totalsLine", "footnote", "answerCard"})
            QVERIFY2(!QmlScene::itemBelow(root, hidden) || !QmlScene::itemBelow(root, hidden)->isVisible(), hidden);
        QVERIFY(r->scene->window().grabWindow().save(screenshotPath("BrainConsole-empty.png")));
    }

    // 10,000 rows of 1,000-character agents and a reply of 1 MB: the column
    // scrolls and the card keeps to eight lines.
    void bigAnswersStayInBounds()
    {
        QJsonArray rows;
        const QString longName(1000, QLatin1Char('n'));
        for (int i = 0; i < 10000; ++i)
            rows.append(QJsonObject{{"agent", longName}, {"service", "local"}, {"tokens", i}, {"usd_saved", 1e12}});
        m_fake->on("GET", "/savings-detail").respondJson(QJsonObject{{"rows", rows}});
        m_fake->on("GET", "/skills-today").respond(200, threeSkills);
        // The reply text is 1 << 20 = 1,048,576 'w' characters.
        m_fake->on("POST", "/route").respond(200, QJsonDocument(QJsonObject{{"text", QString(1 << 20, 'w')}})
                                                        .toJson(QJsonDocument::Compact));
        // A 60 s poll interval keeps a second poll of 10,000 rows from starting during the case.
        auto r = rig(console(60000));
        QVERIFY_SCENE(*r->scene);
        QObject *data = store(*r);
        QTRY_COMPARE_WITH_TIMEOUT(data->property("savingsCount").toInt(), 10000, 30000);
        auto *column = r->scene->find("consoleColumn");
        QTRY_VERIFY(column->property("contentHeight").toReal() > column->height());
        // Scrolls to the bottom: contentY = contentHeight − height, so the footnote after the last
        // row comes into view.
        column->setProperty("contentY", column->property("contentHeight").toReal() - column->height());
        QTRY_VERIFY(r->scene->find("footnote") && r->scene->find("footnote")->isVisible());
        // The wide sums widen their column rather than being cut.
        for (QQuickItem *saved : named(column, "savedCell"))
            QVERIFY(saved->property("contentWidth").toReal() <= saved->width());

        QObject *ask = asker(*r);
        ask->setProperty("question", "long?");
        // Asks through the asker's method directly, skipping the field, with the question set
        // first.
        QMetaObject::invokeMethod(ask, "ask");
        QQuickItem *answer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((answer = r->scene->find("answerText")) && answer->isVisible(), 30000);
        // Eight lines of 12-point text: more than six font heights, less than eight line pitches.
        const int size = answer->property("font").value<QFont>().pixelSize();
        // At a pixel size of 12 the height must lie between 72 and 8 × 12 × 1.6 = 153.6.
        QTRY_VERIFY2(answer->height() >= 6 * size && answer->height() <= 8 * size * 1.6,
                     qPrintable(QString::number(answer->height())));
        QTest::qWait(300);
        // Checked again after 300 ms so a card that grew after first meeting the bound still
        // fails.
        QVERIFY(answer->height() <= 8 * size * 1.6);
        // Scrolled rows stay clear of the close button.
        QQuickItem *close = r->scene->find("consoleClose");
        // The close button's bottom edge must be at or above the column's top, so rows never
        // scroll under it.
        QVERIFY(close->mapToScene(QPointF(0, close->height())).y() <= column->mapToScene(QPointF(0, 0)).y());
        QVERIFY(r->scene->window().grabWindow().save(screenshotPath("BrainConsole-big.png")));
    }

    // Closing stops the polls at once; a new console starts empty.
    void closingStopsAndReopeningStartsEmpty()
    {
        m_fake->on("GET", "/savings-detail").respond(200, threeRows);
        m_fake->on("GET", "/skills-today").respond(200, threeSkills);
        auto r = rig();
        QVERIFY_SCENE(*r->scene);
        // Pushes a thought into this store; the next console must not carry it over.
        QMetaObject::invokeMethod(store(*r), "push", Q_ARG(QString, "a thought"));
        QTRY_COMPARE_WITH_TIMEOUT(store(*r)->property("savingsCount").toInt(), 3, 20000);
        QVERIFY(m_fake->waitForRequests(4, 20s));
        r->scene->click(QmlScene::centreOf(r->scene->find("consoleClose")));
        // Checked at once, without retrying: closing is synchronous, and so is stopping the
        // polling.
        QVERIFY(!r->view()->property("isOpen").toBool());
        QVERIFY(!store(*r)->property("polling").toBool());
        const qsizetype seen = m_fake->requests().size();
        // One second is five poll intervals of 200 ms, so a running loop would add requests.
        QTest::qWait(1000);
        QCOMPARE(m_fake->requests().size(), seen);
        // Destroys the first console before the second is built.
        r.reset();

        // The savings route is cleared and replied to after 1.5 s, so the new console can be
        // checked before any data arrives; the skills route still stands.
        m_fake->on("GET", "/savings-detail").clear().respond(200, threeRows).after(1500ms);
        auto again = rig();
        QVERIFY_SCENE(*again->scene);
        // Read immediately after the scene is up, so a count carried over from the first console
        // would show here.
        QCOMPARE(store(*again)->property("savingsCount").toInt(), 0);
        QCOMPARE(store(*again)->property("liveThoughts").toStringList(), QStringList());
        QVERIFY(again->scene->find("noTraffic")->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(store(*again)->property("savingsCount").toInt(), 3, 20000);
    }
};

DZ_TEST(BrainConsoleViewTest)

#include "tst_BrainConsoleView.moc"
