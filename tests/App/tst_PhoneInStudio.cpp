/*
 * Builds the app with an injected fake service browser, announces a phone through it and follows
 * the approval flow to the end. The browser factory keeps a guarded pointer to the browser the app
 * creates, so the test can drive discovery after start-up. A fake companion server answers the
 * capabilities request. Before approval, the compute status must carry the advertised engine and a
 * centred, readable question must appear, with no request yet sent to the phone. Pressing Allow
 * must store the phone's name, enable quick inference and lead to exactly one capabilities
 * request.
 */
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/FakeServiceBrowser.h"
#include "support/PatientWaits.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "Core/Colours.h"
#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/iPhoneComputeService.h"
#include "Platform/UserDefaults.h"
#include "Core/QmlScene.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The started studio finds a phone through its browser, asks before using
// it, and hands it to the chat engine.
class PhoneInStudioTest : public QObject
{
    Q_OBJECT

    static QQuickItem *inWindow(QQuickWindow *window, const char *name)
    {
        // Searches from the window's content item down by object name and returns null when no
        // item has that name.
        return QmlScene::itemBelow(window->contentItem(), QString::fromLatin1(name));
    }

private slots:
    void asksOnceThenUsesTheAllowedPhone()
    {
        TempHome::writeFinishedProfile();
        FakeHttpServer companion;
        companion.on("GET", "/capabilities")
            .respondJson({{"device", "iPhone"}, {"llm", QJsonObject{{"available", true}, {"engine", "gemma3n"}}}});
        // QPointer clears itself if the app destroys the browser, so the check below fails instead
        // of touching a dangling pointer.
        QPointer<FakeServiceBrowser> browser;
        RodozizUvezirApp::Options options;
        // The app calls this factory and takes ownership through the returned unique_ptr; the test
        // keeps only the raw observer.
        options.makeServiceBrowser = [&browser] {
            auto made = std::make_unique<FakeServiceBrowser>();
            browser = made.get();
            return made;
        };
        RodozizUvezirApp app(options);
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The test waits on start-up trace steps instead of fixed delays, and checks browsing and
        // the chat engine's phone service between them.
        QTRY_VERIFY(app.startup()->trace().contains(10));
        QVERIFY(browser && browser->isBrowsing());
        QCOMPARE(app.chat().iphoneCompute(), &app.iphoneCompute());
        QTRY_VERIFY(app.startup()->trace().contains(15));

        browser->show({ServiceBrowser::Result{"Maya's iPhone", {{"engine", "gemma3n"}}}});
        // The resolution points the announced phone at the loopback companion server.
        browser->answer(ServiceBrowser::Resolution::HostKind::ipv4, QStringLiteral("127.0.0.1"), companion.port());
        QCOMPARE(app.computeStatus().snapshot(ComputeStatusService::Surface::iphone).engine,
                 std::optional<QString>("gemma3n"));

        QQuickItem *question = nullptr;
        QTRY_VERIFY((question = inWindow(window, "phoneApprovalQuestion")) && question->isVisible());
        QCOMPARE(question->property("text").toString(),
                 QStringLiteral("Use the iPhone “Maya's iPhone” for short replies when this machine runs out of memory?"));
        QQuickItem *allow = inWindow(window, "phoneApprovalAllow");
        QQuickItem *notNow = inWindow(window, "phoneApprovalNotNow");
        QCOMPARE(allow->property("text").toString(), QStringLiteral("Allow"));
        QCOMPARE(notNow->property("text").toString(), QStringLiteral("Not now"));
        // Centred over the window, and the window knows a popup is open.
        QObject *dialog = window->findChild<QObject *>(QStringLiteral("phoneApprovalDialog"));
        QVERIFY(dialog);
        const qreal centreX = dialog->property("x").toReal() + dialog->property("width").toReal() / 2;
        const qreal centreY = dialog->property("y").toReal() + dialog->property("height").toReal() / 2;
        QVERIFY2(qAbs(centreX - window->width() / 2.0) < 2 && qAbs(centreY - window->height() / 2.0) < 2,
                 qPrintable(QStringLiteral("%1, %2").arg(centreX).arg(centreY)));
        QVERIFY(inWindow(window, "contentView")->property("popupOpen").toBool());
        // 4.5 is the WCAG AA minimum contrast ratio for normal-size text.
        QVERIFY(Contrast::ratio(question->property("color").value<QColor>(), Colours::shared().dark()->surfaceElevated) >= 4.5);
        // Nothing has been asked of the companion yet: the engine above came from the
        // announcement, and the phone may not be contacted before the user allows it.
        QVERIFY(companion.requests().isEmpty());
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(window->grabWindow().save(screenshotPath("PhoneApprovalDialog.png")));

        // Clicking at the scene-mapped centre of Allow exercises the dialog's real hit testing
        // rather than invoking the button directly.
        QTest::mouseClick(window, Qt::LeftButton, {}, allow->mapToScene(QPointF(allow->width() / 2, allow->height() / 2)).toPoint());
        QTRY_VERIFY(!question->isVisible());
        QCOMPARE(UserDefaults::standard().stringList("dazeror.approvedPhones"), QStringList{"Maya's iPhone"});
        QTRY_VERIFY(app.iphoneCompute().canHandleQuickInfer(10));
        QCOMPARE(companion.requestsTo("/capabilities").size(), 1);
    }
};
DZ_TEST(PhoneInStudioTest)

#include "tst_PhoneInStudio.moc"
