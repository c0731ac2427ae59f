/*
 * Exercises the web host that shows a design page, injects a tool script into it, and turns the
 * page's posted messages into the host's layerInspect, commentDrop, textEdit and colorRequest
 * signals. Each test builds a WebHostRig, loads HTML through it and sets a tool. It then clicks,
 * types or posts messages and watches the host's signals along with the bridge's page box, URL and
 * tool-call signals. The page channel keeps messages in order. So the sentinel helper posts one
 * last layer inspection and waits for it, after which every earlier message has been handled and
 * counts can be compared exactly. The tests also cover malformed messages, message floods, very
 * large pages, failing tool calls and blocked navigation and local network access.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"
#include "WebHostRig.h"

#include <QTest>

namespace {

// Nested elements of every kind the tools meet, in a page exactly as tall as
// the view, with its own click counter.
const QString harnessPage = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>harness</title>
<style>html, body { margin: 0; height: 100%; } .opaque { background: #102030; color: #fff; }
.clear { color: rgb(10, 20, 30); }</style></head>
<body>
<main id="main-area"><section class="cards"><div class="card">one</div>
<div class="card wide"><h2 class="clear">Title</h2></div></section></main>
<p id="para">Hello there</p>
<div class="opaque" id="box">Box</div>
<div class="deep"><div><div><div><div><span class="leaf">deep</span></div></div></div></div></div>
<script>window.pageClicks = 0; document.addEventListener('click', function () { window.pageClicks += 1; });</script>
</body></html>)");

// Returns the selector, which is the first signal argument, of the given recorded row.
QString selectorOf(const QSignalSpy &spy, int row = 0)
{
    return spy.at(row).at(0).toString();
}

} // namespace

class DesignWebHostTest : public QObject
{
    Q_OBJECT

    // Every message posted before it has arrived once this one has: the
    // channel keeps their order.
    static bool sentinel(WebHostRig &rig, QSignalSpy &layers)
    {
        // Counts from the current size so that earlier inspections cannot satisfy the wait. It
        // succeeds only when the newest row is the sentinel, and gives up after ten seconds.
        const qsizetype before = layers.size();
        rig.post(QStringLiteral("{type: 'layer-inspect', selector: 'sentinel'}"));
        return QTest::qWaitFor([&] { return layers.size() > before && selectorOf(layers, int(layers.size()) - 1)
                                                                         == QStringLiteral("sentinel"); },
                               10000);
    }

private slots:
    // The tool is set before any page is loaded. After each load the body has no data-tool
    // attribute, so the page acts as the select tool and a click on #para sends no inspection.
    void freshPageHasItsToolScriptAndActsAsSelect()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        rig.setTool(QStringLiteral("layer"));
        QVERIFY(rig.load(harnessPage));
        // The tool call went to the page before; the new one starts on select.
        QCOMPARE(rig.evaluate(QStringLiteral("document.body.hasAttribute('data-tool')")).toBool(), false);
        rig.clickElement(QStringLiteral("#para"));
        QVERIFY(sentinel(rig, layers));
        // The only inspection recorded is the sentinel itself.
        QCOMPARE(layers.size(), 1);

        rig.setTool(QStringLiteral("comment"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'comment'")));
        // A second, different page drops the comment tool again.
        QVERIFY(rig.load(harnessPage + QStringLiteral("<!-- second -->")));
        QCOMPARE(rig.evaluate(QStringLiteral("document.body.hasAttribute('data-tool')")).toBool(), false);
    }

    // Selectors are built from tag, id and classes with nth-of-type positions, walking up until an
    // element with an id and stopping there. Breadcrumbs are bare tag names. In the deep case the
    // span sits eight levels down, yet the selector keeps its last six parts and the breadcrumb
    // its last five.
    void selectorsAndBreadcrumbsFollowTheElementsPlace_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("breadcrumb");
        QTest::newRow("id ends the walk") << "#para" << "p#para" << "html > body > p";
        QTest::newRow("classes and position")
            << "h2.clear" << "main#main-area > section.cards:nth-of-type(1) > div.card.wide:nth-of-type(2) > h2.clear:nth-of-type(1)"
            << "body > main > section > div > h2";
        QTest::newRow("eight levels keep six parts")
            << "span.leaf"
            << "div.deep:nth-of-type(2) > div:nth-of-type(1) > div:nth-of-type(1) > div:nth-of-type(1) > "
               "div:nth-of-type(1) > span.leaf:nth-of-type(1)"
            << "div > div > div > div > span";
    }

    void selectorsAndBreadcrumbsFollowTheElementsPlace()
    {
        QFETCH(QString, element);
        QFETCH(QString, selector);
        QFETCH(QString, breadcrumb);
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        rig.setTool(QStringLiteral("layer"));
        rig.clickElement(element);
        // Waits up to ten seconds for the single inspection.
        QTRY_COMPARE_WITH_TIMEOUT(layers.size(), 1, 10000);
        QCOMPARE(layers.at(0).at(0).toString(), selector);
        QCOMPARE(layers.at(0).at(1).toString(), breadcrumb);
    }

    // In an 800×600 view, a click at (400, 300) must come back as fractions near 0.5, 0.5 of the
    // view, with a non-empty selector. A rising pageClicks shows that the comment tool lets the
    // click reach the page.
    void commentToolReportsTheClickAsFractionsAndLetsItThrough()
    {
        WebHostRig rig({800, 600});
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        rig.setTool(QStringLiteral("comment"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'comment'")));
        QSignalSpy drops(rig.host, SIGNAL(commentDrop(double, double, QString)));
        const QPoint middle = rig.host->mapToScene(QPointF(400, 300)).toPoint();
        // The view may take a moment to pass its first input on to the page.
        const auto clickUntilReported = [&] {
            // Clicks only while nothing has been reported yet, so a late first delivery is not
            // followed by extra drops.
            if (drops.isEmpty())
                QTest::mouseClick(&rig.scene.window(), Qt::LeftButton, {}, middle);
            return !drops.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(clickUntilReported(), 20000);
        QVERIFY(qAbs(drops.at(0).at(0).toDouble() - 0.5) < 0.01);
        QVERIFY(qAbs(drops.at(0).at(1).toDouble() - 0.5) < 0.01);
        QVERIFY(!drops.at(0).at(2).toString().isEmpty());
        QVERIFY(rig.evaluate(QStringLiteral("window.pageClicks")).toInt() >= 1);
    }

    // A click with the type tool makes #para editable without the click reaching the page. Leaving
    // the element posts a textEdit only when its text changed, and in both cases contenteditable
    // is removed.
    void typeToolPostsOnlyChangedText()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy edits(rig.host, SIGNAL(textEdit(QString, QString, QString, QString)));
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        rig.setTool(QStringLiteral("type"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'type'")));

        rig.clickElement(QStringLiteral("#para"));
        QVERIFY(rig.waitFor(QStringLiteral("document.querySelector('#para').isContentEditable")));
        QCOMPARE(rig.evaluate(QStringLiteral("window.pageClicks")).toInt(), 0);
        // Focus leaves; a window without input focus gets no blur of its own.
        const QString leave = QStringLiteral("p.blur(); p.dispatchEvent(new FocusEvent('blur')); true");
        rig.evaluate(QStringLiteral("var p = document.querySelector('#para'); ") + leave);
        // The sentinel proves that no textEdit was queued behind the unchanged blur.
        QVERIFY(sentinel(rig, layers));
        QCOMPARE(edits.size(), 0);
        QCOMPARE(rig.evaluate(QStringLiteral("document.querySelector('#para').hasAttribute('contenteditable')")).toBool(),
                 false);

        rig.clickElement(QStringLiteral("#para"));
        QVERIFY(rig.waitFor(QStringLiteral("document.querySelector('#para').isContentEditable")));
        rig.evaluate(QStringLiteral("var p = document.querySelector('#para'); p.innerText = 'Goodbye'; ") + leave);
        QTRY_COMPARE_WITH_TIMEOUT(edits.size(), 1, 10000);
        // The arguments are selector, breadcrumb, text before and text after.
        QCOMPARE(edits.at(0), (QVariantList{"p#para", "html > body > p", "Hello there", "Goodbye"}));
        QCOMPARE(rig.evaluate(QStringLiteral("document.querySelector('#para').hasAttribute('contenteditable')")).toBool(),
                 false);
    }

    // A press outside the text being retyped only ends the edit: the
    // clicked container is not made editable with all its text selected,
    // so the next key replaces nothing.
    void aClickOutsideOnlyEndsTheEdit()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        // The window must be active for real key presses to reach the page.
        QVERIFY(rig.active());
        QVERIFY(rig.load(harnessPage));
        QSignalSpy edits(rig.host, SIGNAL(textEdit(QString, QString, QString, QString)));
        rig.setTool(QStringLiteral("type"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'type'")));
        const QPoint para = rig.centreOf(QStringLiteral("#para"));
        // Retries the press until #para turns editable, because the view may drop its first input.
        const auto clickUntilEditing = [&] {
            if (!rig.evaluate(QStringLiteral("document.querySelector('#para').isContentEditable")).toBool())
                QTest::mouseClick(&rig.scene.window(), Qt::LeftButton, {}, para);
            return rig.evaluate(QStringLiteral("document.querySelector('#para').isContentEditable")).toBool();
        };
        QTRY_VERIFY_WITH_TIMEOUT(clickUntilEditing(), 20000);
        // Starting an edit selects all the text, so the typed G replaces it with a lowercase g.
        QTRY_COMPARE(rig.evaluate(QStringLiteral("window.getSelection().toString()")).toString(),
                     QStringLiteral("Hello there"));
        QTest::keyClick(&rig.scene.window(), Qt::Key_G);
        QTRY_COMPARE(rig.evaluate(QStringLiteral("document.querySelector('#para').innerText")).toString(),
                     QStringLiteral("g"));

        // Pressing on a card outside #para ends the edit and posts it. That press neither reaches
        // the page nor starts a new edit. Nothing stays editable or selected, so the X key changes
        // no text in main.
        QTest::mouseClick(&rig.scene.window(), Qt::LeftButton, {}, rig.centreOf(QStringLiteral("#main-area .card")));
        QTRY_COMPARE_WITH_TIMEOUT(edits.size(), 1, 10000);
        QCOMPARE(edits.at(0), (QVariantList{"p#para", "html > body > p", "Hello there", "g"}));
        QVERIFY(!rig.evaluate(QStringLiteral("document.querySelector('#para').isContentEditable")).toBool());
        QCOMPARE(rig.evaluate(QStringLiteral("document.querySelectorAll('[contenteditable]').length")).toInt(), 0);
        QCOMPARE(rig.evaluate(QStringLiteral("window.getSelection().toString()")).toString(), QString());
        QTest::keyClick(&rig.scene.window(), Qt::Key_X);
        // Gives a stray key time to land before the text is compared.
        QTest::qWait(300);
        QCOMPARE(rig.evaluate(QStringLiteral("document.querySelector('#main-area').innerText.replace(/\\s+/g, ' ')"
                                             ".trim()")).toString(),
                 QStringLiteral("one Title"));
        QCOMPARE(rig.evaluate(QStringLiteral("window.pageClicks")).toInt(), 0);

        // The next click starts the next edit.
        QTest::mouseClick(&rig.scene.window(), Qt::LeftButton, {}, rig.centreOf(QStringLiteral("#main-area .card")));
        QVERIFY(rig.waitFor(QStringLiteral("document.querySelector('#main-area .card').isContentEditable")));
    }

    // The page keeps the studio told where its root box lies as it scrolls.
    void thePageReportsItsBoxAsItScrolls()
    {
        // A 1200px tall page in a 400×300 view. The box tracks the root element: left 0, top equal
        // to minus the scroll offset, the client width, and the full content height.
        WebHostRig rig({400, 300});
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(QStringLiteral("<!doctype html><html><body style='margin:0'>"
                                        "<div style='height:1200px'>tall</div></body></html>")));
        // As wide as the view less its scroll bar.
        const double width = rig.evaluate(QStringLiteral("document.documentElement.clientWidth")).toDouble();
        QVERIFY(width > 300 && width <= 400);
        QTRY_COMPARE_WITH_TIMEOUT(rig.bridge->pageBox(), QRectF(0, 0, width, 1200), 10000);
        // Scrolling by 250 moves the top to −250. Growing the div to 2000 changes the height
        // without moving the box.
        rig.evaluate(QStringLiteral("window.scrollTo(0, 250); true"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.bridge->pageBox(), QRectF(0, -250, width, 1200), 10000);
        rig.evaluate(QStringLiteral("document.querySelector('div').style.height = '2000px'; true"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.bridge->pageBox(), QRectF(0, -250, width, 2000), 10000);
        // A box without an area, or with something else than numbers, is no box.
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        // A zero width, a string top and a missing height each make a box invalid, so it is
        // dropped and the last good box stays.
        for (const char *box : {"{type: 'page-box', left: 0, top: 0, width: 0, height: 10}",
                                "{type: 'page-box', left: 0, top: '1', width: 10, height: 10}",
                                "{type: 'page-box', left: 0, top: 0, width: 10}"})
            rig.post(QString::fromLatin1(box));
        QVERIFY(sentinel(rig, layers));
        QCOMPARE(rig.bridge->pageBox(), QRectF(0, -250, width, 2000));
    }

    // With type or colour selected, clicks on the body and html elements pass through to the page.
    // pageClicks rises by one per click, four in all across both tools. The body never becomes
    // editable, and no edit or colour request is sent.
    void bodyClicksPassUntouchedWithTypeOrColour()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy edits(rig.host, SIGNAL(textEdit(QString, QString, QString, QString)));
        QSignalSpy colours(rig.host, SIGNAL(colorRequest(QString, QString, QString, QString)));
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        int clicks = 0;
        for (const QString &tool : {QStringLiteral("type"), QStringLiteral("color")}) {
            rig.setTool(tool);
            QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === '%1'").arg(tool)));
            for (const QString &frame : {QStringLiteral("body"), QStringLiteral("html")}) {
                rig.clickElement(frame);
                ++clicks;
                QTRY_COMPARE_WITH_TIMEOUT(rig.evaluate(QStringLiteral("window.pageClicks")).toInt(), clicks, 10000);
            }
        }
        QCOMPARE(rig.evaluate(QStringLiteral("document.body.isContentEditable")).toBool(), false);
        QVERIFY(sentinel(rig, layers));
        QCOMPARE(edits.size() + colours.size(), 0);
    }

    // The heading has no background of its own, so its text colour is reported. The box has an
    // opaque background, so that colour is reported as background-color. Neither click reaches the
    // page.
    void colourToolReportsTheColourThatShows()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy colours(rig.host, SIGNAL(colorRequest(QString, QString, QString, QString)));
        rig.setTool(QStringLiteral("color"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'color'")));
        rig.clickElement(QStringLiteral("h2.clear"));
        rig.clickElement(QStringLiteral("#box"));
        QTRY_COMPARE_WITH_TIMEOUT(colours.size(), 2, 10000);
        // mid(2) skips the selector and breadcrumb so that only the property and value are
        // compared.
        QCOMPARE(colours.at(0).mid(2), (QVariantList{"color", "rgb(10, 20, 30)"}));
        QCOMPARE(colours.at(1), (QVariantList{"div#box", "html > body > div", "background-color", "rgb(16, 32, 48)"}));
        QCOMPARE(rig.evaluate(QStringLiteral("window.pageClicks")).toInt(), 0);
    }

    // The flash class is already on the element right after the click. The inspection follows, and
    // the class is removed again within two seconds.
    void layerToolFlashesTheElementForAMoment()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        rig.setTool(QStringLiteral("layer"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'layer'")));
        rig.clickElement(QStringLiteral("#box"));
        QCOMPARE(rig.evaluate(QStringLiteral("document.querySelector('#box').classList.contains('__dazeror_layer_flash')"))
                     .toBool(),
                 true);
        QTRY_COMPARE_WITH_TIMEOUT(layers.size(), 1, 10000);
        QCOMPARE(layers.at(0), (QVariantList{"div#box", "html > body > div"}));
        QVERIFY(rig.waitFor(QStringLiteral("!document.querySelector('#box').classList.contains('__dazeror_layer_flash')"),
                            2000));
    }

    // Setting the same html twice emits htmlChanged and pageUrlChanged only the first time, but
    // toolCallDue both times, so the page always gets the current tool. New text changes the URL
    // and reloads the page.
    void reloadsOnlyForNewTextButAlwaysSendsTheTool()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        SignalRecorder recorder(rig.bridge);
        rig.bridge->setHtml(harnessPage);
        rig.bridge->setHtml(harnessPage);
        QCOMPARE(recorder.names(), (QStringList{"htmlChanged", "pageUrlChanged", "toolCallDue", "toolCallDue"}));
        recorder.clear();
        rig.bridge->setHtml(harnessPage + QStringLiteral("<p>more</p>"));
        QCOMPARE(recorder.names(), (QStringList{"htmlChanged", "pageUrlChanged", "toolCallDue"}));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.innerText.indexOf('more') >= 0")));
    }

    // Messages are dropped without any signal when they have a missing or string coordinate, a
    // non-object body, no type, an unknown type, a null body or a numeric type. In accepted
    // messages, missing or non-string text fields become empty strings. A colour request without
    // property or value gets color and rgba(255,255,255,1). A selector of 1 << 20 characters
    // passes whole.
    void pageMessagesAreCheckedBeforeTheyReachTheCanvas()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy drops(rig.host, SIGNAL(commentDrop(double, double, QString)));
        QSignalSpy edits(rig.host, SIGNAL(textEdit(QString, QString, QString, QString)));
        QSignalSpy colours(rig.host, SIGNAL(colorRequest(QString, QString, QString, QString)));
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        for (const char *dropped : {"{type: 'comment-drop', x: 0.2, selector: 'a'}",
                                    "{type: 'comment-drop', x: '0.2', y: 0.3, selector: 'a'}", "'comment-drop'",
                                    "[{type: 'layer-inspect'}]", "{selector: 'a'}", "{type: 'other'}", "null",
                                    "{type: 7}"})
            rig.post(QString::fromLatin1(dropped));
        rig.post(QStringLiteral("{type: 'comment-drop', x: 0.25, y: 0.75, selector: 'div#a', breadcrumb: ''}"));
        rig.post(QStringLiteral("{type: 'color-request', selector: 'p', breadcrumb: 'body > p'}"));
        rig.post(QStringLiteral("{type: 'text-edit', selector: {a: 1}, breadcrumb: ['x'], after: 'new'}"));
        rig.post(QStringLiteral("{type: 'layer-inspect', selector: 'x'.repeat(1 << 20), breadcrumb: 5}"));
        QVERIFY(sentinel(rig, layers));
        QCOMPARE(drops.size(), 1);
        QCOMPARE(drops.at(0), (QVariantList{0.25, 0.75, "div#a"}));
        QCOMPARE(colours.size(), 1);
        QCOMPARE(colours.at(0), (QVariantList{"p", "body > p", "color", "rgba(255,255,255,1)"}));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.at(0), (QVariantList{"", "", "", "new"}));
        // Two inspections are expected: the long one and the sentinel.
        QCOMPARE(layers.size(), 2);
        QCOMPARE(layers.at(0).at(0).toString().size(), 1 << 20);
        QCOMPARE(layers.at(0).at(1).toString(), QString());
    }

    // A head script posts before the channel is ready, and the message must be delivered exactly
    // once. So the count is that one plus the sentinel.
    void messagesPostedBeforeTheChannelOpensArriveOnce()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        QVERIFY(rig.load(QStringLiteral("<html><head><script>window.webkit.messageHandlers.dazeror.postMessage("
                                         "{type: 'layer-inspect', selector: 'early'});</script></head>"
                                         "<body>early</body></html>")));
        QVERIFY(sentinel(rig, layers));
        QCOMPARE(layers.size(), 2);
        QCOMPARE(selectorOf(layers), QStringLiteral("early"));
    }

    // 5000 messages posted from one script go through in order within a minute, and the page still
    // answers a script afterwards.
    void aFloodOfMessagesLeavesTheWindowResponsive()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(harnessPage));
        QSignalSpy layers(rig.host, SIGNAL(layerInspect(QString, QString)));
        rig.evaluate(QStringLiteral("for (var i = 0; i < 5000; ++i) window.webkit.messageHandlers.dazeror"
                                    ".postMessage({type: 'layer-inspect', selector: 's' + i}); true"));
        QTRY_COMPARE_WITH_TIMEOUT(layers.size(), 5000, 60000);
        QCOMPARE(selectorOf(layers, 4999), QStringLiteral("s4999"));
        QCOMPARE(rig.evaluate(QStringLiteral("1 + 1")).toInt(), 2);
    }

    // Builds a page of over three mebibytes of paragraphs. Its head script holds a split end-tag
    // string, and its last paragraph contains end-tag text. The page must still load in full and
    // take the tool script, which shows when data-tool follows setTool.
    void largePagesAndScriptEndTagsLoadWithTheToolScript()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        const QString filler = QStringLiteral("<p>%1</p>\n").arg(QString(1000, QLatin1Char('x')));
        QString page = QStringLiteral("<!doctype html><html><head><script>var closing = '</scr' + 'ipt>';"
                                      "</script></head><body>");
        // Reserving space ahead keeps the loop from regrowing the string on each append.
        page.reserve(4 * 1024 * 1024);
        while (page.size() < 3 * 1024 * 1024)
            page += filler;
        page += QStringLiteral("<p id='end'>end</script></p></body></html>");
        QVERIFY(rig.load(page));
        QVERIFY(rig.evaluate(QStringLiteral("document.body.innerText.length")).toInt() > 3 * 1000 * 1000);
        rig.setTool(QStringLiteral("layer"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'layer'")));
    }

    // The page wraps its set-tool hook so that the first call throws. The bridge then reports one
    // toolCallFailed, and the next call still sets the tool. Removing the message handler and the
    // body makes the next call fail as well. Each failure logs one line carrying the JS error
    // text, and the page keeps evaluating scripts.
    void aFailingToolCallIsLoggedAndTheHostCarriesOn()
    {
        WebHostRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.load(QStringLiteral(
            "<html><body><p id='p'>x</p><script>window.addEventListener('load', function () {"
            " var original = window.__dazerorSetTool, calls = 0;"
            " window.__dazerorSetTool = function (t) { if (calls++ === 0) throw new Error('boom'); original(t); };"
            " window.loaded = true; });</script></body></html>")));
        QVERIFY(rig.waitFor(QStringLiteral("window.loaded === true")));
        QSignalSpy failures(rig.bridge, &DesignPageBridge::toolCallFailed);
        StdoutCapture capture;
        rig.setTool(QStringLiteral("comment"));
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 10000);
        rig.setTool(QStringLiteral("layer"));
        QVERIFY(rig.waitFor(QStringLiteral("document.body.getAttribute('data-tool') === 'layer'")));
        // A page that takes the handler away or drops its body breaks only its own calls.
        rig.evaluate(QStringLiteral("window.webkit = {}; document.body.remove(); true"));
        rig.setTool(QStringLiteral("type"));
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 10000);
        const QStringList lines = capture.text().split(QLatin1Char('\n')).filter(QStringLiteral("[DesignPlane] setTool JS error: "));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).endsWith(QStringLiteral("setTool JS error: Error: boom")), qPrintable(lines.at(0)));
        QCOMPARE(rig.evaluate(QStringLiteral("1 + 1")).toInt(), 2);
    }

    void pagesReachNoLocalAddressAndStayOnTheirDesign()
    {
        FakeHttpServer server;
        server.on("GET", "/probe").respond(200, "{}");
        WebHostRig rig;
        QVERIFY_RIG(rig);
        const QString port = QString::number(server.port());
        QVERIFY(rig.load(QStringLiteral(
            "<html><body><a id='away' href='dazeror-canvas://page999999/1'>away</a>"
            "<a id='jump' href='#far'>jump</a><img src='http://127.0.0.1:%1/probe?img'>"
            "<div id='far' style='margin-top: 4000px'>far</div><script>window.settled = 0;"
            "function probe(url) { fetch(url).then(function () { window.settled += 1; },"
            " function () { window.settled += 1; }); }"
            "probe('http://127.0.0.1:%1/probe'); probe('http://localhost:%1/probe');</script></body></html>")
                                 .arg(port)));
        QVERIFY(rig.waitFor(QStringLiteral("window.settled === 2")));
        const QUrl page = rig.bridge->pageUrl();
        // A link to another canvas page does not take the view away, while an in-page anchor still
        // scrolls. After half a second the URL, hash aside, is unchanged and the link is still in
        // the document.
        rig.clickElement(QStringLiteral("#away"));
        rig.clickElement(QStringLiteral("#jump"));
        QVERIFY(rig.waitFor(QStringLiteral("window.scrollY > 1000 && location.hash === '#far'")));
        QTest::qWait(500);
        QCOMPARE(rig.evaluate(QStringLiteral("location.href.split('#')[0]")).toString(), page.toString());
        QVERIFY(rig.evaluate(QStringLiteral("!!document.getElementById('away')")).toBool());
        QCOMPARE(server.requests().size(), 0);
    }
};

DZ_TEST(DesignWebHostTest)
#include "tst_DesignWebHost.moc"
