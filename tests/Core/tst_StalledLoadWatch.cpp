#include "support/FakeHttpServer.h"
#include "support/PageProbe.h"
#include "support/TestMain.h"

#include "QmlScene.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QByteArray page = "<html><head><title>arrived</title></head><body>arrived</body></html>";

// A web view on `address`, watched with a limit of `limitMs` (one second
// unless given); the owner's restart loads the address it is handed.
QByteArray watchedView(const QUrl &address, int restartLimit = 2, int limitMs = 1000)
{
    return QByteArray("import QtWebEngine\n"
                      "WebEngineView { width: 200; height: 200\n"
                      "  id: web\n"
                      "  property alias watch: watch\n"
                      "  StalledLoadWatch { id: watch; view: web; limit: ")
         + QByteArray::number(limitMs) + "; restartLimit: " + QByteArray::number(restartLimit)
         + "\n    onStalled: (address) => web.url = address }\n"
           "  Component.onCompleted: url = '"
         + address.toString().toUtf8() + "' }";
}

// A stand-in for a web view whose load sits at `progress`: it counts the
// watch's stops, and its load stays where it is.
QByteArray heldLoad(int progress)
{
    return "Item { id: view\n"
           "  property bool loading: true\n"
           "  property int loadProgress: "
         + QByteArray::number(progress)
         + "\n"
           "  property url url: 'file:///held.html'\n"
           "  property int stops: 0\n"
           "  function stop() { stops += 1 }\n"
           "  property alias watch: watch\n"
           "  StalledLoadWatch { id: watch; view: view; limit: 300 } }";
}

QObject *watchOf(const QmlScene &scene)
{
    return scene.root()->property("watch").value<QObject *>();
}

// What the view and its watch show, for a failure to name.
QString loadState(const QmlScene &scene)
{
    const QObject *view = scene.root();
    return QStringLiteral("loading %1, progress %2, url %3, restarts %4")
        .arg(view->property("loading").toBool())
        .arg(view->property("loadProgress").toInt())
        .arg(view->property("url").toUrl().toString())
        .arg(watchOf(scene)->property("restarts").toInt());
}

} // namespace

class StalledLoadWatchTest : public QObject
{
    Q_OBJECT

private slots:
    // A load that never starts arriving is stopped and loaded again, and a
    // finished load gives the view its restarts back.
    void aStalledLoadIsLoadedAgain()
    {
        FakeHttpServer server;
        server.on("GET", "/page").neverAnswer().respond(200, page, "text/html");
        // Room for a loaded engine to show the answered load's progress.
        QmlScene scene(watchedView(server.url("/page"), 2, 3000));
        QVERIFY_SCENE(scene);
        QSignalSpy stalls(watchOf(scene), SIGNAL(stalled(QUrl)));
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("title").toString() == "arrived"
                                     && scene.root()->property("loadProgress").toInt() == 100,
                                 PageProbe::pageTimeoutMs);
        QCOMPARE(server.requestsTo("/page").size(), 2);
        QCOMPARE(server.abandoned().size(), 1);
        QCOMPARE(stalls.size(), 1);
        QCOMPARE(watchOf(scene)->property("restarts").toInt(), 0);
    }

    // A view that had a page and is sent to another hands back the address
    // it was sent to, not the page it still shows.
    void theStalledAddressIsTheOneBeingLoaded()
    {
        FakeHttpServer server;
        server.on("GET", "/first").respond(200, page, "text/html");
        server.on("GET", "/second").neverAnswer();
        QmlScene scene(watchedView(server.url("/first"), 1, 3000));
        QVERIFY_SCENE(scene);
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("loadProgress").toInt() == 100, PageProbe::pageTimeoutMs);
        QSignalSpy stalls(watchOf(scene), SIGNAL(stalled(QUrl)));
        scene.root()->setProperty("url", server.url("/second"));
        QTRY_VERIFY2_WITH_TIMEOUT(stalls.size() == 1, qPrintable(loadState(scene)), PageProbe::pageTimeoutMs);
        QCOMPARE(stalls.first().first().toUrl(), server.url("/second"));
        // The engine may ask for the first page's icon in between.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/second").size(), 2, 30000);
    }

    // The engine may begin a navigation (its first tenth) and then lose it
    // before anything arrives; that load is stopped and handed back as well.
    // A load of which something has arrived is left to finish.
    void aLoadIsStalledUntilSomethingArrives_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<bool>("stalled");
        QTest::newRow("nothing") << 0 << true;
        QTest::newRow("begun") << 10 << true;
        QTest::newRow("arriving") << 30 << false;
    }

    void aLoadIsStalledUntilSomethingArrives()
    {
        QFETCH(int, progress);
        QFETCH(bool, stalled);
        QmlScene scene(heldLoad(progress));
        QVERIFY_SCENE(scene);
        QSignalSpy stalls(watchOf(scene), SIGNAL(stalled(QUrl)));
        if (stalled) {
            QTRY_COMPARE(stalls.size(), 1);
            QCOMPARE(stalls.first().first().toUrl(), QUrl("file:///held.html"));
            QCOMPARE(scene.root()->property("stops").toInt(), 1);
        } else {
            QTest::qWait(1500);
            QCOMPARE(stalls.size(), 0);
            QCOMPARE(scene.root()->property("stops").toInt(), 0);
        }
    }

    // A page that never answers is tried `restartLimit` more times, then the
    // last load is left as it is.
    void restartsAreLimited()
    {
        FakeHttpServer server;
        server.on("GET", "/page").neverAnswer();
        QmlScene scene(watchedView(server.url("/page"), 2));
        QVERIFY_SCENE(scene);
        QVERIFY(server.waitForRequests(3, 60s));
        QTRY_COMPARE(watchOf(scene)->property("restarts").toInt(), 2);
        QTest::qWait(3000);
        QCOMPARE(server.requestsTo("/page").size(), 3);
        QVERIFY(scene.root()->property("loading").toBool());
    }

    // A slow page that has begun to arrive is left to finish, though the
    // whole of it takes longer than the limit. The limit leaves a loaded web
    // engine seconds to show the first part's progress.
    void aSlowPageThatArrivesIsLeftAlone()
    {
        FakeHttpServer server;
        server.on("GET", "/page").stream({"<html><head><title>arrived</title></head><body>", "slowly", "</body></html>"},
                                         3000ms, "text/html");
        QmlScene scene(watchedView(server.url("/page"), 2, 5000));
        QVERIFY_SCENE(scene);
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("loadProgress").toInt() == 100, PageProbe::pageTimeoutMs);
        QCOMPARE(server.requestsTo("/page").size(), 1);
        QCOMPARE(server.abandoned().size(), 0);
    }
};

DZ_TEST(StalledLoadWatchTest)
#include "tst_StalledLoadWatch.moc"
