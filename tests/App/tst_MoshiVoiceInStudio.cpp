/*
 * Drives the studio's main window against a fake HTTP server that stands in for the full-duplex
 * voice endpoint. It checks that Ctrl+Shift+M shows the voice layer in each of its three states,
 * and that Escape hides it every time. The server answers successive requests to / by hanging,
 * then by failing with 500, then by serving a page, so three openings in a row land on the
 * connecting item, the not-running item and the web view. A spy on the notification centre counts
 * interrupt posts: Escape must be used up by the overlay while it is open, and must reach voice
 * mode only once the overlay is closed.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

// The full-duplex voice overlay in the studio's window: Ctrl+Shift+M opens
// it over everything, and Escape closes it, whatever it shows, without
// interrupting voice mode.
class MoshiVoiceInStudioTest : public QObject
{
    Q_OBJECT

    static int interrupts(const QSignalSpy &posts)
    {
        // The spy records every posted notification, so other names are skipped here rather than
        // filtered when connecting.
        int count = 0;
        for (const QList<QVariant> &post : posts)
            count += post.at(0).toString() == QLatin1String("dazeror.voiceModeInterrupt");
        return count;
    }

private slots:
    void ctrlShiftMOpensAndEscapeCloses()
    {
        FakeHttpServer server;
        const QByteArray page = "<!doctype html><html><head><title>voice</title></head>"
                                "<body style='background:#0b1a2a;color:#fff;font:20px sans-serif'>"
                                "<p id='here'>The local voice server's page</p></body></html>";
        // The first showing waits on a server that never answers, the second
        // finds it failing, the third gets its page.
        server.on("GET", "/").neverAnswer().respond(500, "").respond(200, page, "text/html");
        // Points the voice endpoint at the fake server before the app is constructed.
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, server.baseUrl().toString());
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(WindowFocus::activate(window));
        QQuickItem *layer = nullptr;
        // QML creates the layer some time after the window shows, so the lookup is retried until
        // it appears; the lambdas below then reuse this pointer.
        QTRY_VERIFY((layer = QmlScene::itemBelow(window->contentItem(), QStringLiteral("moshiVoiceLayer"))));
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);

        const auto shown = [&](const char *name) {
            QQuickItem *item = QmlScene::itemBelow(layer, QLatin1String(name));
            return item && item->isVisible();
        };
        const auto openAndWaitFor = [&](const char *name, const QString &shot) {
            QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
            // It waits for both the state item and full opacity, so the screenshot is not taken
            // while the layer is still fading. The 60 s limit leaves time for the hanging first
            // request.
            if (!QTest::qWaitFor([&] { return shown(name) && layer->opacity() == 1.0; }, 60000))
                return false;
            return window->grabWindow().save(artifactsDir() + shot);
        };
        const auto escapeCloses = [&] {
            QTest::keyClick(window, Qt::Key_Escape);
            // The overlay counts as closed only when it is hidden and its item property is
            // cleared, so a hidden overlay that still holds its loaded content does not pass.
            return QTest::qWaitFor([&] { return !layer->isVisible() && !layer->property("item").value<QObject *>(); },
                                   10000);
        };

        QVERIFY(openAndWaitFor("moshiVoiceConnecting", QStringLiteral("/Studio-moshi-connecting.png")));
        QVERIFY(escapeCloses());
        QVERIFY(openAndWaitFor("moshiVoiceNotRunning", QStringLiteral("/Studio-moshi-not-running.png")));
        QVERIFY(escapeCloses());
        QVERIFY(openAndWaitFor("moshiWebView", QStringLiteral("/Studio-moshi-loading.png")));
        QQuickItem *web = QmlScene::itemBelow(layer, QStringLiteral("moshiWebView"));
        QTRY_COMPARE_WITH_TIMEOUT(web->property("title").toString(), QStringLiteral("voice"), 60000);
        // The page itself is what the window shows.
        const QColor pageColour(0x0b, 0x1a, 0x2a);
        QImage shot;
        // The comma expression grabs the window again on every retry and tests the centre pixel,
        // so the check passes only once the page has painted its own background colour there.
        QTRY_VERIFY_WITH_TIMEOUT((shot = window->grabWindow(), shot.pixelColor(shot.width() / 2, shot.height() / 2) == pageColour),
                                 30000);
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/Studio-moshi-page.png")));
        QCOMPARE(web->width(), layer->width());
        QVERIFY(web->height() < layer->height());
        QVERIFY(escapeCloses());
        // The pause lets any stray interrupt post arrive before the count is checked as zero.
        QTest::qWait(200);
        QCOMPARE(interrupts(posts), 0);

        // With the overlay closed, Escape interrupts voice mode as before.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(interrupts(posts), 1);
        window->close();
    }
};

DZ_TEST(MoshiVoiceInStudioTest)
#include "tst_MoshiVoiceInStudio.moc"
