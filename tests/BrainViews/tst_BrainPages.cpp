/*
 * Checks the web views behind the brain room, the Apple brain, artifacts and stalled page loads,
 * mostly by comparing the calls a page records with expected lists. call, lastCalls and
 * sphereCalls build those lists. BrainRoomPageTest checks the four sphere calls and their script
 * text, and AppleBrainPageTest checks that fragments are deduplicated and pulses are sent. The
 * remaining classes check an empty or unreadable bundle, sandboxed artifacts, and that a load that
 * never answers is retried once.
 */
#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

#include "BrainPageRig.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one recorded call as a two-element array: the function name and its single argument.
QJsonArray call(const QString &name, const QJsonValue &argument)
{
    return QJsonArray{name, argument};
}

QJsonArray lastCalls(const QJsonArray &calls, int count)
{
    QJsonArray tail;
    // Starts at max(0, size − count): with 8 calls and count 4 it copies indices 4 to 7; with
    // fewer calls than count it copies them all.
    for (qsizetype i = qMax<qsizetype>(0, calls.size() - count); i < calls.size(); ++i)
        tail.append(calls.at(i));
    return tail;
}

QJsonArray sphereCalls(const QString &state, double size, const QJsonArray &thoughts)
{
    // The sphere's calls always come in this order, with learn progress fixed at 1.0.
    return QJsonArray{call("setState", state), call("setModelSize", size), call("setLearnProgress", 1.0),
                      call("setThoughts", thoughts)};
}

} // namespace

class BrainRoomPageTest : public QObject
{
    Q_OBJECT

private slots:
    // A new brain gets the four calls once its page has loaded, with the
    // exact script text.
    void loadedPageReceivesTheFourCalls()
    {
        BrainPageRig rig("BrainRoomWebView { width: 480; height: 360 }");
        QVERIFY_SCENE(*rig.scene);
        QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
        QVERIFY(rig.waitForCalls(4));
        // A new room starts idle with a model size of 7 and no thoughts.
        QCOMPARE(rig.calls(), sphereCalls("idle", 7, {}));
        // The whole update sits inside an if on window.BrainSphere, so a page without that object
        // ignores it.
        QCOMPARE(scripts.first().first().toString(),
                 QStringLiteral("if(window.BrainSphere){\n    BrainSphere.setState('idle');\n"
                                "    BrainSphere.setModelSize(7.0);\n    BrainSphere.setLearnProgress(1.0);\n"
                                "    BrainSphere.setThoughts([]);\n}"));
        // No inline margin but a computed margin of 0px: the zero margin comes from the page's
        // styling, not from an inline style on body.
        QCOMPARE(rig.evaluate("document.body.style.margin === '' && getComputedStyle(document.body).margin").toString(),
                 QStringLiteral("0px"));
        // The page is loaded from a data: URL.
        QVERIFY(rig.evaluate("location.href").toString().startsWith(QLatin1String("data:")));
    }

    // Values given before the load arrive after it; each later update sends all four.
    void updatesBeforeAndAfterTheLoad()
    {
        BrainPageRig rig("BrainRoomWebView { width: 480; height: 360 }");
        QVERIFY_SCENE(*rig.scene);
        rig.view()->setProperty("brainState", "thinking");
        // This JSON string decodes to the two thoughts 'a "b"' and 'c'.
        rig.view()->setProperty("thoughtsJSON", "[\"a \\\"b\\\"\",\"c\"]");
        QVERIFY(rig.waitForCalls(4));
        // The pause makes sure both early values arrive as one set of four calls, not as two sets.
        QTest::qWait(200);
        QCOMPARE(rig.calls(), sphereCalls("thinking", 7, {"a \"b\"", "c"}));

        rig.view()->setProperty("modelBillions", 14.0);
        // Changing the model size alone resends all four calls, taking the total from 4 to 8.
        QVERIFY(rig.waitForCalls(8));
        QCOMPARE(lastCalls(rig.calls(), 4), sphereCalls("thinking", 14, {"a \"b\"", "c"}));

        // A page whose object went bad is no stop: the next update reaches a new one.
        rig.evaluate("window.BrainSphere.setState = function () { throw new Error('x') }; true");
        rig.view()->setProperty("brainState", "speaking");
        QTest::qWait(300);
        // Resets the recorded calls and installs a new object whose only recording method is
        // setState.
        rig.evaluate("window.__calls = []; window.BrainSphere = { setState: function (s) { __calls.push(['setState', s]) },"
                     " setModelSize: function () {}, setLearnProgress: function () {}, setThoughts: function () {} }; true");
        rig.view()->setProperty("brainState", "idle");
        QVERIFY(rig.waitForCalls(1));
        // Only the new setState records, so exactly one call shows the update reached the
        // replacement.
        QCOMPARE(rig.calls(), QJsonArray{QJsonValue(call("setState", "idle"))});
    }
};

class AppleBrainPageTest : public QObject
{
    Q_OBJECT

private slots:
    void thinksEachFragmentOnceAndPulses()
    {
        BrainPageRig rig("AppleBrainBrainView { width: 480; height: 360; thoughts: '[\"one\",\"two\"]' }");
        QVERIFY_SCENE(*rig.scene);
        QObject *bridge = rig.bridge();
        // Fragments given before the load arrive after it, in order; the file beside the page loads.
        QVERIFY(rig.waitForCalls(2));
        QCOMPARE(rig.calls(), (QJsonArray{call("think", "one"), call("think", "two")}));
        // A flag set by the file beside the page shows that the page's neighbouring files can
        // load.
        QCOMPARE(rig.evaluate("window.__beside === true").toBool(), true);

        // The same list again sends nothing; a new fragment goes alone.
        bridge->setProperty("thoughts", R"(["one","two"])");
        bridge->setProperty("thoughts", R"(["one","two","three"])");
        QVERIFY(rig.waitForCalls(3));
        QTest::qWait(300);
        // The repeated list sent nothing and the longer one sent only 'three', so the total is
        // exactly 3.
        QCOMPARE(rig.calls().size(), 3);
        QCOMPARE(rig.calls().last(), QJsonValue(call("think", "three")));

        // Quotes, backslashes, a carriage return and a line feed: the same text,
        // the line feed shown as a space.
        bridge->setProperty("thoughts", QStringLiteral("[\"say \\\"hi\\\" \\\\ a\\r\\nb \\u2028 c\"]"));
        QVERIFY(rig.waitForCalls(4));
        QCOMPARE(rig.calls().last(), QJsonValue(call("think", QStringLiteral("say \"hi\" \\ a\r b \u2028 c"))));

        // Not an array of strings: nothing.
        bridge->setProperty("thoughts", R"({"a": 1})");
        bridge->setProperty("thoughts", R"(["new", 5])");
        QTest::qWait(500);
        // Neither an object nor an array holding a number adds a call; the total stays 4.
        QCOMPARE(rig.calls().size(), 4);

        // A pulse on each update while thinking or speaking, none while idle.
        rig.evaluate("window.__calls = []; true");
        rig.view()->setProperty("isThinking", true);
        QVERIFY(rig.waitForCalls(1));
        rig.view()->setProperty("isSpeaking", true);
        QVERIFY(rig.waitForCalls(2));
        rig.view()->setProperty("isThinking", false);
        rig.view()->setProperty("isSpeaking", false);
        bridge->setProperty("thoughts", R"(["one"])");
        QTest::qWait(500);
        // Only the two changes to true pulse; turning both off and then sending ["one"] while idle
        // adds no call.
        QCOMPARE(rig.calls(), (QJsonArray{QJsonArray{"pulse"}, QJsonArray{"pulse"}}));
    }

    // Sixteen fragments of 72 emoji and the line separators: one valid call each.
    void longAndOddFragmentsArriveOnce()
    {
        BrainPageRig rig("AppleBrainBrainView { width: 480; height: 360 }");
        QVERIFY_SCENE(*rig.scene);
        // Waits for the page to load first, so all sixteen fragments are sent to a loaded page in
        // one update.
        QVERIFY(QTest::qWaitFor([&] { return rig.bridge()->property("loaded").toBool(); }, PageProbe::pageTimeoutMs));
        QJsonArray fragments;
        for (int i = 0; i < 16; ++i) {
            // Even i ends in U+2029 and odd i in U+2028, followed by 72 copies of a
            // multi-codepoint emoji sequence.
            QString text = QString::number(i) + (i % 2 ? QStringLiteral("\u2028") : QStringLiteral("\u2029"));
            for (int e = 0; e < 72; ++e)
                text += QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
            fragments.append(text);
        }
        rig.bridge()->setProperty("thoughts", QString::fromUtf8(QJsonDocument(fragments).toJson(QJsonDocument::Compact)));
        QVERIFY(rig.waitForCalls(16));
        QJsonArray expected;
        for (const QJsonValue &fragment : fragments)
            expected.append(call("think", fragment));
        // Each fragment arrives unchanged as a single think call, separators included.
        QCOMPARE(rig.calls(), expected);
    }
};

class BrainPagesWithoutFolderTest : public QObject
{
    Q_OBJECT

private slots:
    // A bundle without "Brain": both views stay empty and calls do nothing.
    void viewsStayEmpty_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("brain room") << QByteArray("BrainRoomWebView { width: 200; height: 200 }") << QByteArray("brainState");
        QTest::newRow("apple") << QByteArray("AppleBrainBrainView { width: 200; height: 200 }") << QByteArray("isThinking");
    }
    void viewsStayEmpty()
    {
        QFETCH(QByteArray, view);
        QFETCH(QByteArray, input);
        QTemporaryDir bundle;
        // An empty temporary directory stands as the bundle, so it has no Brain folder.
        BrainPageRig rig(view, bundle.path());
        QVERIFY_SCENE(*rig.scene);
        QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
        // Each view gets the input its own row names: a bool for isThinking, a state string for
        // brainState.
        rig.view()->setProperty(input.constData(), input == "isThinking" ? QVariant(true) : QVariant("thinking"));
        QTest::qWait(500);
        QVERIFY(scripts.isEmpty());
        // No script is sent and the page never gets a URL.
        QCOMPARE(rig.page()->property("url").toUrl(), QUrl());
    }

    // Unreadable or not UTF-8: no document, and the top-level page is not tried.
    void roomPageNotUtf8()
    {
        QTemporaryDir bundle;
        QDir(bundle.path()).mkpath("Brain");
        QFile bad(bundle.filePath("Brain/brain-room.html"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Bytes that are not valid UTF-8 are written into the Brain copy of the page.
        bad.write("<p>\xff\xfe broken</p>");
        bad.close();
        QFile good(bundle.filePath("brain-room.html"));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("<p>fine</p>");
        good.close();
        BrainPageRig rig("BrainRoomWebView { width: 200; height: 200 }", bundle.path());
        QVERIFY_SCENE(*rig.scene);
        // The bad Brain copy yields an empty document, even though a readable top-level copy
        // exists.
        QCOMPARE(rig.bridge()->property("document").toString(), QString());
        QFile::remove(bundle.filePath("Brain/brain-room.html"));
        BrainPageRig topLevel("BrainRoomWebView { width: 200; height: 200 }", bundle.path());
        // With the Brain copy gone, the top-level page is used instead.
        QVERIFY(topLevel.bridge()->property("document").toString().contains("<p>fine</p>"));
    }
};

class ArtifactWebViewTest : public QObject
{
    Q_OBJECT

private slots:
    // Reloads only for a new text; any size shows; confined like the thumbnails.
    void showsTheDocumentConfined()
    {
        BrainPageRig rig("ArtifactWebView { width: 480; height: 360; html: '<p id=\"a\">a</p>' }");
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("document.getElementById('a') !== null"));
        QCOMPARE(rig.view()->property("loadCount").toInt(), 1);
        rig.view()->setProperty("html", "<p id=\"a\">a</p>");
        // Setting identical HTML does not reload: the count stays 1.
        QCOMPARE(rig.view()->property("loadCount").toInt(), 1);
        // The page has no qt object in its scope.
        QCOMPARE(rig.evaluate("typeof qt").toString(), QStringLiteral("undefined"));
        QCOMPARE(rig.evaluate("getComputedStyle(document.body).padding").toString(), QStringLiteral("14px"));

        FakeHttpServer probe;
        // The page tries to fetch from a live local server and records whether the fetch
        // succeeded.
        rig.view()->setProperty("html", QStringLiteral("<p id='b'>b</p></body><script>window.probed = 'pending'; fetch('%1')"
                                                       ".then(function () { window.probed = 'reached' },"
                                                       " function () { window.probed = 'failed' });</script>")
                                            .arg(probe.url("/probe").toString()));
        QCOMPARE(rig.view()->property("loadCount").toInt(), 2);
        QVERIFY(rig.waitFor("window.probed === 'failed'"));
        // The fetch fails and the server never sees a request, so the page cannot reach the
        // network.
        QVERIFY(probe.requests().isEmpty());

        // 5 MB of elements: the last one is there.
        QString big;
        // Room for 5 MiB of rows plus the final marker div.
        big.reserve(5 * 1024 * 1024 + 64);
        int count = 0;
        while (big.size() < 5 * 1024 * 1024)
            big += QStringLiteral("<div>row %1</div>").arg(++count);
        big += QStringLiteral("<div id='last'>end</div>");
        rig.view()->setProperty("html", big);
        // Five megabytes take a loaded machine many times the usual page load.
        QVERIFY(rig.waitFor("document.getElementById('last') !== null", 4 * PageProbe::pageTimeoutMs));
        QCOMPARE(rig.evaluate("document.body.lastElementChild.id").toString(), QStringLiteral("last"));
    }
};

// The brain and lineage pages' web views start a load again that the web
// engine lost on the way (here, a first request that is never answered).
class StalledBrainPageTest : public QObject
{
    Q_OBJECT

private slots:
    void aLostLoadIsStartedAgain_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::newRow("brain page") << QByteArray("BrainPageView");
        QTest::newRow("lineage page") << QByteArray("ClickThroughWebView");
    }

    void aLostLoadIsStartedAgain()
    {
        QFETCH(QByteArray, view);
        FakeHttpServer server;
        // The first request to /page never gets an answer; a later request gets the HTML page.
        server.on("GET", "/page").neverAnswer().respond(
            200, "<html><head><title>arrived</title></head><body>arrived</body></html>", "text/html");
        // An inline bridge giving the page URL and counting pageLoaded calls; pageLost does
        // nothing.
        const QByteArray bridge = "bridge: QtObject { property url pageUrl: '" + server.url("/page").toString().toUtf8()
                                + "'; property int loads: 0; signal script(string source)\n"
                                  "  function pageLoaded() { loads += 1 } function pageLost() {} }";
        QmlScene scene("Item { width: 300; height: 200; property alias page: page\n" + view
                       + " { id: page; anchors.fill: parent; " + bridge + " } }");
        QVERIFY_SCENE(scene);
        QObject *page = scene.root()->property("page").value<QObject *>();
        QTRY_VERIFY_WITH_TIMEOUT(page->property("title").toString() == "arrived", PageProbe::pageTimeoutMs);
        // Exactly one completed load, from the retried request.
        QTRY_COMPARE(page->property("bridge").value<QObject *>()->property("loads").toInt(), 1);
        // Two requests: the one that was lost and the retry that succeeded.
        QCOMPARE(server.requestsTo("/page").size(), 2);
    }
};

DZ_TEST(BrainRoomPageTest)
DZ_TEST(AppleBrainPageTest)
DZ_TEST(BrainPagesWithoutFolderTest)
DZ_TEST(ArtifactWebViewTest)
DZ_TEST(StalledBrainPageTest)
#include "tst_BrainPages.moc"
