/*
 * Loads the main canvas, and small standalone QML scenes, to check the phone and glasses
 * connection sheets, the connect button's popover and the metal buttons. init installs a recorder
 * for link actions and a phone web app server factory bound to a freshly probed port; cleanup
 * removes both and destroys the rig. QR codes are checked by grabbing their area on screen and
 * decoding it with zbarimg. The test therefore compares what is actually drawn against the
 * server's pairing link or the configured payload.
 */
#include "CanvasRig.h"

#include "support/PatientWaits.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/MainCanvasState.h"
#include "App/PhoneWebAppServer.h"
#include "Core/Colours.h"
#include "Fleet/DazerorQR.h"
#include "Fleet/LinkActions.h"
#include "Fleet/MobileAppServerService.h"

#include <QDir>
#include <QProcess>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTcpServer>
#include <QTemporaryFile>

namespace {

// Keeps each copied text and each opened URL in order, so button clicks can be compared with exact
// values.
class RecordingLinkActions : public LinkActions
{
public:
    QStringList copied;
    QList<QUrl> opened;
    void copyText(const QString &text) override { copied.append(text); }
    void open(const QUrl &url) override { opened.append(url); }
};

// Listening on port 0 lets the OS pick any free port. The probe closes when it goes out of scope,
// leaving that port number for the web app server.
quint16 freePhonePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

QByteArray canvasOf(const QByteArray &extra = {})
{
    // Wraps optional extra QML into a 1280×800 MainCanvasV2 document; with nothing extra, the body
    // holds only the size.
    return "MainCanvasV2 { width: 1280; height: 800\n" + extra + "\n}";
}

QObject *phoneSheetOf(const QmlScene &scene, const char *host)
{
    // The host's current property holds the sheet while it is open; the tests wait for it to
    // become null to know the sheet has closed.
    return scene.find<QObject>(host)->property("current").value<QObject *>();
}

QQuickItem *inSheet(QObject *sheet, const char *name)
{
    // Returns null when there is no sheet or when the sheet has no child with that name.
    return sheet ? sheet->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

// What zbarimg reads in the item's picture on screen; empty when nothing.
QString decodedQr(QmlScene &scene, QQuickItem *code)
{
    // Twelve extra pixels on each side keep the quiet zone around the code inside the crop,
    // because a QR decoder needs that margin to find the code.
    const QRectF rect = code->mapRectToScene(QRectF(0, 0, code->width(), code->height())).adjusted(-12, -12, 12, 12);
    const QImage shot = scene.window().grabWindow().copy(rect.toRect());
    // QTemporaryFile replaces XXXXXX with a unique suffix and removes the file when it goes out of
    // scope, which happens after zbarimg has read it.
    QTemporaryFile file(QDir::tempPath() + "/sheet-qr-XXXXXX.png");
    if (!file.open() || !shot.save(file.fileName(), "PNG"))
        return {};
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", file.fileName()});
    (void)QTest::qWaitFor([&] { return zbar.state() == QProcess::NotRunning; }, patientWaitMs);
    // With --quiet and --raw, zbarimg prints only the decoded data, so the trimmed text can be
    // compared directly with a URL.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class PhoneSheetsInCanvasTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CanvasRig> m_rig;
    // Shared, because LinkActions::setCurrent takes a shared pointer while the test keeps its own
    // handle to read the records.
    std::shared_ptr<RecordingLinkActions> m_links;
    quint16 m_port = 0;

private slots:
    void init()
    {
        m_rig = std::make_unique<CanvasRig>();
        m_links = std::make_shared<RecordingLinkActions>();
        LinkActions::setCurrent(m_links);
        // Each test gets a fresh port, which is written into the endpoint override so the server
        // uses it.
        m_port = freePhonePort();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(m_port));
        // Installs PhoneWebAppServer::make as the canvas state's mobile app server factory;
        // cleanup resets it to empty.
        MainCanvasState::setMobileAppServerFactory(&PhoneWebAppServer::make);
    }

    void cleanup()
    {
        // Undoes init's global settings before the rig goes, so the next test starts from its own.
        MainCanvasState::setMobileAppServerFactory({});
        LinkActions::setCurrent({});
        m_rig.reset();
    }

    void theInstallSheetFollowsTheServer()
    {
        // The port is taken when the canvas first shows: the server fails.
        auto blocker = std::make_unique<QTcpServer>();
        // Binding the chosen port first makes the server's start fail when the canvas shows.
        QVERIFY(blocker->listen(QHostAddress::Any, m_port));
        QmlScene scene(canvasOf(), {1280, 800});
        QVERIFY_SCENE(scene);
        MainCanvasState *state = stateOf(scene);
        auto *server = qobject_cast<MobileAppServerService *>(state->mobileAppServer());
        QVERIFY(server);
        QVERIFY(!server->isRunning());

        state->setShowingMobileInstall(true);
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = phoneSheetOf(scene, "mobileInstallSheetHost")) && sheet->property("opened").toBool());
        QCOMPARE(inSheet(sheet, "title")->property("text").toString(), QStringLiteral("Dazeror Mobile"));
        // While the server is not running, the sheet shows a placeholder link, the warning dot and
        // the spinner, but no QR code.
        QCOMPARE(inSheet(sheet, "link")->property("text").toString(), QStringLiteral("Starting local link..."));
        QCOMPARE(inSheet(sheet, "statusDot")->property("color").value<QColor>(), Colours::shared().light()->warning);
        QVERIFY(inSheet(sheet, "spinner")->isVisible());
        QVERIFY(!inSheet(sheet, "qrCode")->isVisible());
        QQuickItem *error = inSheet(sheet, "error");
        QTRY_VERIFY(error->isVisible());
        // The error label repeats the server's own last error, in the error colour.
        QCOMPARE(error->property("text").toString(), server->lastError());
        QCOMPARE(error->property("color").value<QColor>(), Colours::shared().light()->error);
        QVERIFY(QmlScene::itemBelow(scene.window().contentItem(), "help")
                    ->property("text").toString().contains("through this machine's Dazeror router."));
        scene.click(QmlScene::centreOf(inSheet(sheet, "copyLinkButton")));
        scene.click(QmlScene::centreOf(inSheet(sheet, "openButton")));
        QTest::qWait(100);
        // Copy and Open do nothing without a link: 100 ms later neither list has an entry.
        QVERIFY(m_links->copied.isEmpty() && m_links->opened.isEmpty());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/PhoneSheets-install-failed.png"));

        // Shown again once the port is free, the sheet's start succeeds.
        state->setShowingMobileInstall(false);
        QTRY_VERIFY(!phoneSheetOf(scene, "mobileInstallSheetHost"));
        // Freeing the port before reopening lets the sheet's new start succeed on that same port.
        blocker.reset();
        state->setShowingMobileInstall(true);
        QTRY_VERIFY((sheet = phoneSheetOf(scene, "mobileInstallSheetHost")) && sheet->property("opened").toBool());
        QTRY_VERIFY(server->isRunning());
        QTRY_COMPARE(inSheet(sheet, "link")->property("text").toString(), server->localURL());
        QCOMPARE(inSheet(sheet, "statusDot")->property("color").value<QColor>(), Colours::shared().light()->success);
        QTRY_VERIFY(inSheet(sheet, "qrCode")->isVisible());
        QVERIFY(!inSheet(sheet, "error")->isVisible());
        // The link label shows the local URL, but the drawn QR code must decode to the pairing
        // link, which Copy and Open use as well.
        QCOMPARE(decodedQr(scene, inSheet(sheet, "qrCode")), server->pairingLink());
        scene.click(QmlScene::centreOf(inSheet(sheet, "copyLinkButton")));
        QTRY_COMPARE(m_links->copied, QStringList{server->pairingLink()});
        scene.click(QmlScene::centreOf(inSheet(sheet, "openButton")));
        QTRY_COMPARE(m_links->opened, QList<QUrl>{QUrl(server->pairingLink())});
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/PhoneSheets-install.png"));

        // Opening it again keeps the listener and the link.
        const QString link = server->pairingLink();
        // A spy on running-state changes during a close and reopen shows the server is neither
        // stopped nor restarted.
        QSignalSpy restarts(server, &MobileAppServerService::isRunningChanged);
        state->setShowingMobileInstall(false);
        QTRY_VERIFY(!phoneSheetOf(scene, "mobileInstallSheetHost"));
        state->setShowingMobileInstall(true);
        QTRY_VERIFY((sheet = phoneSheetOf(scene, "mobileInstallSheetHost")) && sheet->property("opened").toBool());
        QCOMPARE(restarts.size(), 0);
        QCOMPARE(server->pairingLink(), link);
    }

    void theGlassesSheetShowsTheBridgeAddressAndToken()
    {
        QmlScene scene(canvasOf(), {1280, 800});
        QVERIFY_SCENE(scene);
        MainCanvasState *state = stateOf(scene);
        state->setShowingGlassesConnect(true);
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = phoneSheetOf(scene, "glassesConnectSheetHost")) && sheet->property("opened").toBool());
        // The expected payload is the QR host plus a fixed port. The 32-character token appears in
        // the explanation, with two spaces on each side.
        const QString payload = "http://" + DazerorQR::host() + ":7240";
        const DazerorQR::Token token = DazerorQR::mobileToken();
        QCOMPARE(token.token.size(), 32);
        QCOMPARE(inSheet(sheet, "title")->property("text").toString(), QStringLiteral("Connect Meta glasses"));
        QCOMPARE(inSheet(sheet, "payload")->property("text").toString(), payload);
        QCOMPARE(inSheet(sheet, "explanation")->property("text").toString(),
                 "Point your iPhone here to load the glasses bridge, then add it to your Meta View iOS Shortcut. "
                 "The Shortcut must send the header  X-Dazeror-Token: " + token.token + "  so the bridge accepts it.");
        QTRY_VERIFY(inSheet(sheet, "qrCode")->isVisible());
        QCOMPARE(decodedQr(scene, inSheet(sheet, "qrCode")), payload);
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/PhoneSheets-glasses.png"));

        scene.click(QmlScene::centreOf(inSheet(sheet, "closeButton")));
        // The close button clears the canvas state's flag, and the sheet host then drops its
        // sheet.
        QTRY_VERIFY(!state->showingGlassesConnect());
        QTRY_VERIFY(!phoneSheetOf(scene, "glassesConnectSheetHost"));
    }

    void theMobileSheetAndTheConnectButton()
    {
        // A standalone scene on the light window colour, with the button set below the top edge so
        // its popover has room to open beneath it.
        QmlScene scene("Item { width: 640; height: 560\n"
                       "  ConnectMetalButton { objectName: 'button'; x: 300; y: 20; kind: 'mobile'; size: 30 } }",
                       {640, 560}, Colours::shared().light()->window);
        QVERIFY_SCENE(scene);
        QQuickItem *button = scene.find("button");
        scene.click(QmlScene::centreOf(button));
        QTRY_VERIFY(button->property("open").toBool());
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = QmlScene::itemBelow(scene.window().contentItem(), "title")) && title->isVisible());
        QCOMPARE(title->property("text").toString(), QStringLiteral("Get the Dazeror app"));
        QQuickItem *payload = QmlScene::itemBelow(scene.window().contentItem(), "payload");
        QCOMPARE(payload->property("text").toString(), Endpoints::value(Endpoints::companionDownloadPage));
        // The popover opens below the button: its title's top edge lies under the button's bottom
        // edge.
        QVERIFY(sceneRect(title).top() > sceneRect(button).bottom());
        QCOMPARE(decodedQr(scene, QmlScene::itemBelow(scene.window().contentItem(), "qrCode")),
                 Endpoints::value(Endpoints::companionDownloadPage));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/PhoneSheets-mobile-popover.png"));
        scene.click(QmlScene::centreOf(QmlScene::itemBelow(scene.window().contentItem(), "closeButton")));
        QTRY_VERIFY(!button->property("open").toBool());
        QTRY_VERIFY(!title->isVisible());
    }

    void aPayloadTooLongForAnyCodeSaysSo()
    {
        // An 8000-character URL is more than any QR code version can hold, so the sheet must show
        // its fallback text instead of a code.
        TempHome::overrideEndpoint(Endpoints::companionDownloadPage, "https://example.invalid/" + QString(8000, 'x'));
        QmlScene scene("Item { width: 400; height: 600\n"
                       "  ConnectSheet { objectName: 'sheet'; kind: 'mobile' } }",
                       {400, 600});
        QVERIFY_SCENE(scene);
        // The sheet is opened by calling its open method directly, without any button.
        QVERIFY(QMetaObject::invokeMethod(scene.find<QObject>("sheet"), "open"));
        QQuickItem *noCode = nullptr;
        QTRY_VERIFY((noCode = QmlScene::itemBelow(scene.window().contentItem(), "noCode")) && noCode->isVisible());
        QCOMPARE(noCode->property("text").toString(), QStringLiteral("Couldn't render the code"));
    }

    void metalButtonsClickOnceAndShowTheirHelp()
    {
        // The action increments the root's runs counter, so one click that fired twice would show
        // as 2.
        QmlScene scene("Row { spacing: 24; padding: 24\n"
                       "  property int runs: 0\n"
                       "  MetalIconButton { objectName: 'button'; icon: 'mic.fill'; size: 30; help: 'Press to talk';"
                       "    action: () => parent.runs++ }\n"
                       "  MetalDisc { icon: 'mic.fill'; size: 30; tint: Surface.colours.accent; active: true }\n"
                       "  MetalDisc { icon: 'iphone'; size: 56; tint: Surface.colours.accent }\n"
                       "  MetalDisc { icon: 'eyeglasses'; size: 56; tint: Surface.colours.accent; active: true } }",
                       {400, 140}, Colours::shared().light()->window);
        QVERIFY_SCENE(scene);
        QQuickItem *button = scene.find("button");
        scene.click(QmlScene::centreOf(button));
        QTRY_COMPARE(scene.root()->property("runs").toInt(), 1);
        QTest::qWait(100);
        // The count is still one after a further 100 ms, so no delayed second run happened.
        QCOMPARE(scene.root()->property("runs").toInt(), 1);
        // Two hovers one pixel apart move the pointer within the button before the tooltip is
        // checked.
        scene.hover(QmlScene::centreOf(button) + QPoint(1, 1));
        scene.hover(QmlScene::centreOf(button));
        QQuickItem *press = QmlScene::itemBelow(scene.window().contentItem(), "press");
        // The tooltip is read through attached properties on the inner press item, resolved in
        // that item's QML context.
        QTRY_VERIFY(QQmlProperty(press, "ToolTip.visible", qmlContext(press)).read().toBool());
        QCOMPARE(QQmlProperty(press, "ToolTip.text", qmlContext(press)).read().toString(), QStringLiteral("Press to talk"));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/PhoneSheets-metal-discs.png"));
    }
};

DZ_TEST(PhoneSheetsInCanvasTest)

#include "tst_PhoneSheetsInCanvas.moc"
