/*
 * Builds the LoginStrip QML item in its own window, wired through required properties to a
 * RodozizUvezirApp's services, and checks its layout at several widths, text contrast, pointer
 * actions, popovers and sheets. StripWindow owns the fake Ollama server, the scripted camera, the
 * app, the QML engine and the window; its constructor redirects the endpoint, then builds the app,
 * then creates the component from the app's services. Lookups go through visibleItem, so a hidden
 * item counts as absent. checkNoOverlap compares the scene rectangles of the row's parts against
 * the strip's width and against each other.
 */
#include "support/Contrast.h"
#include "support/FakeCameraBackend.h"
#include "support/FakeHttpServer.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Adapters/DesignerAdapterStatusService.h"
#include "App/RodozizUvezirApp.h"
#include "Capture/CameraService.h"
#include "Core/CoreQmlTypes.h"
#include "Core/NotificationNames.h"
#include "Core/ProfileStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Models/ModelCatalogService.h"
#include "Models/ModelInstallerService.h"
#include "SideRail/LoginStripModel.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The strip in a harness window of its own with the application object's
// services (no main window), the camera a scripted device and this
// machine's Ollama a loopback fake.
class StripWindow
{
public:
    // Declared first, so the server exists before the constructor reads its baseUrl for the
    // endpoint override.
    FakeHttpServer ollama;
    // The devices the factory makes receive this script's address, so it must outlive them.
    FakeCameraBackend::Script cameraScript;
    // Set by the backend factory when the app makes its camera backend, and null until then.
    FakeCameraBackend *cameraDevice = nullptr;
    std::unique_ptr<RodozizUvezirApp> app;
    // Declared before window and strip, so it is destroyed after both.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    // The root item created from the component; it is null when creation failed.
    std::unique_ptr<QQuickItem> strip;
    // Holds the component's error string or the exposure failure, and stays empty when all went
    // well.
    QString errors;

    // The width is applied to both the window and the strip. adjust can edit the property map
    // before creation, for example to drop a service.
    explicit StripWindow(int width, const std::function<void(QVariantMap &)> &adjust = {})
    {
        // The override must come before the app is constructed, so the app talks to the loopback
        // fake.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        RodozizUvezirApp::Options options;
        // The factory keeps a raw pointer to each device it makes, so tests can send frames and
        // read opens. Ownership passes to the app through the unique_ptr.
        options.makeCameraBackend = [this] {
            auto device = std::make_unique<FakeCameraBackend>(&cameraScript);
            cameraDevice = device.get();
            return device;
        };
        app = std::make_unique<RodozizUvezirApp>(options);
        // An earlier window's user does not carry over.
        app->profileStore().reset();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        registerCoreQmlTypes(engine);
        QVariantMap properties = services();
        if (adjust)
            adjust(properties);
        QQmlComponent component(&engine);
        // The inline source imports the module and instantiates LoginStrip; the URL gives the
        // component a location to resolve against and to cite in errors.
        component.setData("import RodozizUvezir\nLoginStrip {}", QUrl("file:///tests/SideRail/StripHost.qml"));
        // Initial properties are set during creation, so a required property that is missing from
        // the map makes creation fail and leaves strip null.
        strip.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!strip) {
            errors = component.errorString();
            return;
        }
        window->resize(width, 480);
        window->setColor(Qt::white);
        // Parenting to the content item is what puts the strip into the window's scene.
        strip->setParentItem(window->contentItem());
        strip->setWidth(width);
        window->show();
        // An unexposed window is recorded in errors for the test to report, in the same way as a
        // creation failure.
        if (!QTest::qWaitForWindowExposed(window.get()))
            errors = QStringLiteral("the strip's window was never exposed");
    }

    ~StripWindow()
    {
        // The window is hidden and the strip destroyed before the other members go.
        window->hide();
        strip.reset();
    }

    QVariantMap services() const
    {
        const auto object = [](QObject &service) { return QVariant::fromValue<QObject *>(&service); };
        // Each key must match a required property of LoginStrip. The objects stay owned by the app
        // and are passed as QObject pointers.
        return {{"cluster", object(app->cluster())},
                {"profileStore", object(app->profileStore())},
                {"captureService", object(app->captureService())},
                {"adapterStatus", object(app->adapterStatus())},
                {"chat", object(app->chat())},
                {"voiceMode", object(app->voiceMode())},
                {"voiceOutput", object(app->voiceOutput())},
                {"catalogService", object(app->modelCatalog())},
                {"installer", object(app->modelInstaller())},
                {"appleAI", object(app->appleAI())},
                {"annotationStore", object(app->annotationStore())},
                {"camera", object(app->camera())},
                {"cameraContext", object(app->cameraContext())}};
    }

    // Reads the strip's model property, so it relies on the strip having been created.
    LoginStripModel &model() const { return *strip->property("model").value<LoginStripModel *>(); }
    QQuickItem *find(const QString &name) const { return visibleItem(window->contentItem(), name); }
    // Popups' items too: they sit under the window's overlay.
    QQuickItem *shown(const QString &name) const { return find(name); }

    void resize(int width)
    {
        window->resize(width, 480);
        strip->setWidth(width);
        // Waiting for polish lets the layout settle at the new width before anything is looked up.
        QQuickTest::qWaitForPolish(window.get());
    }

    void click(QQuickItem *item)
    {
        QQuickTest::qWaitForPolish(window.get());
        // Clicks the center of the item, mapped into window coordinates.
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Saves a grab of the whole window under screenshotPath(name) once the layout is polished and
    // another 300 ms has passed.
    void shoot(const QString &name)
    {
        QQuickTest::qWaitForPolish(window.get());
        QTest::qWait(300);
        window->grabWindow().save(screenshotPath(name));
    }

    void checkReadable(const QStringList &names)
    {
        for (const QString &name : names) {
            QQuickItem *text = shown(name);
            QVERIFY2(text, qPrintable(name));
            // Each named text must be shown, and the lowest contrast against what lies behind it
            // must reach what Contrast::required asks for that item. The failure message gives the
            // measured ratio.
            const double worst = Contrast::worstBehind(*window, text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }
    }
};

QRectF sceneRectOf(const QQuickItem *item)
{
    // Scene coordinates let items with different parents be compared.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Every shown part of the strip's row inside the strip and clear of the others.
void checkNoOverlap(StripWindow &window)
{
    QStringList names{"stripBrandWord", "stripUserName", "stripActions"};
    // The badge row is checked only when shown, because narrower widths hide it.
    if (window.find("stripBadgeRow"))
        names << "stripBadgeRow";
    QList<QRectF> rects;
    for (const QString &name : names) {
        QQuickItem *item = window.find(name);
        QVERIFY2(item, qPrintable(name));
        const QRectF rect = sceneRectOf(item);
        // The 0.5 margin absorbs rounding at the strip's right edge.
        QVERIFY2(rect.right() <= window.strip->width() + 0.5, qPrintable(name));
        for (const QRectF &other : rects)
            QVERIFY2(!rect.adjusted(0.5, 0.5, -0.5, -0.5).intersects(other), qPrintable(name));
        rects << rect;
    }
}

} // namespace

// The strip as a host places it, at the widths a window gives it.
class LoginStripViewTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. Clearing the adapters folder keeps one test's adapters from changing
    // the badges in the next.
    void init() { QDir(DesignerAdapterStatusService::adaptersDir()).removeRecursively(); }

    void aHostThatMissesAServiceFailsAtCreation()
    {
        // Dropping camera from the map leaves a required property unset, so creation must fail
        // with Qt's message naming it.
        StripWindow window(800, [](QVariantMap &properties) { properties.remove("camera"); });
        QVERIFY(!window.strip);
        QVERIFY2(window.errors.contains(QStringLiteral("Required property camera was not initialized")),
                 qPrintable(window.errors));
    }

    void widths()
    {
        // One adapter folder exists before the window, so the refresh below finds it and the
        // adapter badge can appear.
        QDir().mkpath(DesignerAdapterStatusService::adaptersDir() + QStringLiteral("/designer-1"));
        StripWindow window(1400);
        QVERIFY2(window.strip, qPrintable(window.errors));
        window.app->adapterStatus().refresh();
        // A reachable cluster and a named profile give the strip its ready mark and user name.
        window.app->cluster().setIsReachable(true);
        window.app->profileStore().createProfile(QStringLiteral("a@b.c"), QString(), QStringLiteral("Ann"));

        // Wide: every button and both badges.
        QTRY_VERIFY(window.find("adapterBadge"));
        for (const char *name : {"captureBadge", "adapterBadge", "annotateButton", "digitalTwinButton",
                                 "lineageButton", "recordButton", "cameraButton", "setupButton", "stripReady"})
            QVERIFY2(window.find(name), name);
        // At 1400 wide everything fits, so there is no overflow button.
        QVERIFY(!window.find("moreToolsButton"));
        QCOMPARE(window.find("captureBadgeText")->property("text").toString(), QStringLiteral("0 today"));
        checkNoOverlap(window);
        window.checkReadable({"stripBrandWord", "stripUserName", "captureBadgeText", "adapterBadgeText",
                              "stripReadyText"});
        window.shoot("tool-strip-wide.png");

        // Narrow: the utilities and setup in "More tools"; connect and camera stay.
        window.resize(560);
        // At 560 the overflow button appears and the five utility buttons leave the row, while the
        // camera button stays.
        QTRY_VERIFY(window.find("moreToolsButton"));
        for (const char *name : {"annotateButton", "digitalTwinButton", "lineageButton", "recordButton", "setupButton"})
            QVERIFY2(!window.find(name), name);
        QVERIFY(window.find("cameraButton"));
        // The narrow connect group holds three child items at this width.
        QCOMPARE(window.find("narrowConnectActions")->childItems().size(), 3);
        checkNoOverlap(window);
        window.shoot("tool-strip-narrow.png");
        window.click(window.find("moreToolsButton"));
        QStringList titles;
        // The entries are read in menu order; QTRY waits for each one, since the menu items appear
        // only after the popup opens.
        for (const char *name : {"menuAnnotate", "menuDigitalTwin", "menuLineage", "menuRecord", "menuSetup"}) {
            QQuickItem *item = nullptr;
            QTRY_VERIFY2((item = window.shown(name)), name);
            titles << item->property("text").toString();
        }
        QCOMPARE(titles, (QStringList{"Annotate App", "Open Digital Twin", "Open Lineage", "Record Session",
                                      "Open Setup"}));
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        window.click(window.shown("menuLineage"));
        // One click on a menu entry posts exactly one notification.
        QTRY_COMPARE(posts.size(), 1);
        QCOMPARE(posts.at(0).at(0).toString(), QStringLiteral("dazeror.openLineage"));

        // Room for one badge only: neither shows.
        window.resize(1400);
        QTRY_VERIFY(window.find("setupButton"));
        auto *strip = window.strip.get();
        // The width of the fixed part, the wide actions, the name and one capture badge, plus 6
        // pixels. At this width both badges disappear while the setup button stays, so the badges
        // show together or not at all.
        const qreal oneBadge = strip->property("fixedWidth").toReal()
                               + window.find("stripWideActions")->implicitWidth()
                               + window.find("stripUserName")->implicitWidth()
                               + window.find("captureBadge")->implicitWidth() + 6;
        window.resize(int(oneBadge));
        QTRY_VERIFY(!window.find("stripBadgeRow"));
        QVERIFY(window.find("setupButton"));
        QVERIFY(!window.find("captureBadge"));
        QVERIFY(!window.find("adapterBadge"));
    }

    void badInputStaysOnOneLine()
    {
        StripWindow window(900);
        QVERIFY2(window.strip, qPrintable(window.errors));
        window.app->profileStore().createProfile(QStringLiteral("a@b.c"), QString(), QStringLiteral("Ann"));
        window.app->profileStore().update([](Profile &profile) {
            profile.displayName = QStringLiteral("<h1>Big</h1>") + QString(5000, QLatin1Char('x'));
            profile.email = QStringLiteral("a@b.c\n<b>line two</b>");
        });
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = window.find("stripUserName")));
        // The 5000-character name is elided rather than wrapped onto more lines.
        QTRY_VERIFY(name->property("truncated").toBool());
        // Plain text format keeps the <h1> markup from being rendered.
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(name->property("lineCount").toInt(), 1);
        // One line under 20 pixels tall keeps the row's height.
        QVERIFY(name->height() < 20);
        // The tooltip turns the newline into a space and keeps the markup as literal text.
        QCOMPARE(window.model().nameTooltip(), QStringLiteral("a@b.c <b>line two</b>"));
        checkNoOverlap(window);
    }

    void actionsByPointer()
    {
        StripWindow window(1400);
        QVERIFY2(window.strip, qPrintable(window.errors));
        // The brain mark and the digital twin button post the same notification.
        const QList<QPair<QString, QString>> clicks{{"stripBrainMark", "dazeror.openOBrain"},
                                                    {"digitalTwinButton", "dazeror.openOBrain"},
                                                    {"lineageButton", "dazeror.openLineage"},
                                                    {"setupButton", "DazerorReopenSetup"}};
        for (const auto &[button, name] : clicks) {
            // A fresh spy for each button, so each count starts at zero.
            QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
            QQuickItem *item = nullptr;
            QTRY_VERIFY((item = window.find(button)));
            window.click(item);
            QTRY_COMPARE(posts.size(), 1);
            // Waiting a further 100 ms and checking again proves that one click posts only once.
            QTest::qWait(100);
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts.at(0).at(0).toString(), name);
            // The posts carry an empty user-info map.
            QVERIFY(posts.at(0).at(1).toMap().isEmpty());
        }
        // Annotate mode is cleared before the click and again afterwards, so the click must turn
        // it on and later tests start with it off.
        window.app->annotationStore().setAnnotateMode(false);
        window.click(window.find("annotateButton"));
        QTRY_VERIFY(window.app->annotationStore().annotateMode());
        window.app->annotationStore().setAnnotateMode(false);
    }

    void captureBadgeOpensTheStripsOwnBrowser()
    {
        StripWindow window(1400);
        QVERIFY2(window.strip, qPrintable(window.errors));
        QQuickItem *badge = nullptr;
        QTRY_VERIFY((badge = window.find("captureBadge")));
        // This signal must stay silent while the strip presents its own browser.
        QSignalSpy requests(window.strip.get(), SIGNAL(captureBrowserRequested()));
        window.click(badge);
        QTRY_VERIFY(window.model().browserOpen());
        auto *browser = window.strip->findChild<QObject *>(QStringLiteral("stripCaptureBrowser"));
        QVERIFY(browser);
        QTRY_VERIFY(browser->property("visible").toBool());
        // The browser is handed the same service objects that the app owns.
        QCOMPARE(browser->property("captureService").value<QObject *>(), &window.app->captureService());
        QCOMPARE(browser->property("profileStore").value<QObject *>(), &window.app->profileStore());
        QCOMPARE(requests.size(), 0);
        // Calling done closes the browser, clearing the model's browserOpen and hiding it.
        QMetaObject::invokeMethod(browser, "done");
        QTRY_VERIFY(!window.model().browserOpen());
        QTRY_VERIFY(!browser->property("visible").toBool());

        // A host that presents the browser is asked instead.
        window.strip->setProperty("presentsCaptureBrowser", false);
        window.click(badge);
        QTRY_COMPARE(requests.size(), 1);
        QTest::qWait(100);
        QVERIFY(!browser->property("visible").toBool());
    }

    void modelBrowserOpensOnEachRequest()
    {
        StripWindow window(900);
        QVERIFY2(window.strip, qPrintable(window.errors));
        QVERIFY(!window.strip->property("modelBrowserOpen").toBool());
        // A hundred requests set the flag once and create one sheet, which is still the same
        // object after 200 ms.
        for (int i = 0; i < 100; ++i)
            NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QVERIFY(window.strip->property("modelBrowserOpen").toBool());
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = window.strip->property("modelBrowser").value<QObject *>()));
        QTest::qWait(200);
        QCOMPARE(window.strip->property("modelBrowser").value<QObject *>(), sheet);
        // closeRequested clears the flag, and one later request opens the browser again.
        QMetaObject::invokeMethod(sheet, "closeRequested");
        QTRY_VERIFY(!window.strip->property("modelBrowserOpen").toBool());
        NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QVERIFY(window.strip->property("modelBrowserOpen").toBool());
        QTRY_VERIFY(window.strip->property("modelBrowser").value<QObject *>());
    }

    void cameraPopoverWithAFrameAndACaption()
    {
        StripWindow window(1100);
        QVERIFY2(window.strip, qPrintable(window.errors));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = window.find("cameraButton")));
        window.click(button);
        QTRY_VERIFY(window.app->camera().isRunning());
        QTRY_VERIFY(window.shown("cameraPreviewArea"));
        QCOMPARE(window.shown("cameraHeaderLabel")->property("text").toString(), QStringLiteral("Camera live"));
        QVERIFY(window.shown("visionLaneLabel"));
        // A solid 320 by 240 frame is sent through the scripted device so that a capture has an
        // image.
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(QColor(40, 90, 140));
        window.cameraDevice->sendFrame(frame);
        QTRY_VERIFY(window.app->camera().hasFrame());

        // The 500 ms delay makes the "Looking..." label and the disabled button observable before
        // the answer lands.
        window.ollama.on("POST", "/api/generate")
            .respond(200, R"({"response": "A desk with a <b>laptop</b> and a mug"})")
            .after(500ms);
        window.click(window.shown("captureToAgentButton"));
        QTRY_COMPARE(window.shown("captureToAgentLabel")->property("text").toString(), QStringLiteral("Looking..."));
        QVERIFY(!window.shown("captureToAgentButton")->isEnabled());
        QTRY_COMPARE(window.shown("captureToAgentLabel")->property("text").toString(),
                     QStringLiteral("Capture to agent"));
        QQuickItem *caption = window.shown("cameraCaptionText");
        QVERIFY(caption);
        // Markup in the answer is shown as literal text.
        QCOMPARE(caption->property("text").toString(), QStringLiteral("A desk with a <b>laptop</b> and a mug"));
        QCOMPARE(caption->property("textFormat").toInt(), int(Qt::PlainText));
        window.checkReadable({"cameraHeaderLabel", "captureToAgentLabel", "visionLaneLabel", "cameraCaptionText"});
        window.shoot("tool-strip-camera-popover.png");

        // Closed and opened again: the caption is still there, the camera runs.
        window.click(button);
        QTRY_VERIFY(!window.shown("cameraPreviewArea"));
        QVERIFY(window.app->camera().isRunning());
        window.click(button);
        QTRY_VERIFY(window.shown("cameraCaptionText"));
        QCOMPARE(window.shown("cameraCaptionText")->property("text").toString(),
                 QStringLiteral("A desk with a <b>laptop</b> and a mug"));
        // The camera was opened once across closing and reopening the popover.
        QCOMPARE(window.cameraDevice->opens, 1);

        // A caption of a megabyte wraps inside the popover and stays selectable.
        QString huge;
        // Repeats "<i>word</i> " until the string holds at least 1024 * 1024 characters.
        while (huge.size() < 1024 * 1024)
            huge += QStringLiteral("<i>word</i> ");
        window.ollama.on("POST", "/api/generate")
            .respond(200, QJsonDocument(QJsonObject{{"response", huge}}).toJson(QJsonDocument::Compact));
        window.click(window.shown("captureToAgentButton"));
        // A one-minute timeout allows for layout of a megabyte caption.
        QTRY_COMPARE_WITH_TIMEOUT(window.shown("cameraCaptionText")->property("text").toString().size(),
                                  huge.size(), 60000);
        caption = window.shown("cameraCaptionText");
        QVERIFY(caption->property("selectByMouse").toBool());
        // Staying within 320 pixels (plus 0.5 for rounding) while spanning over 100 lines shows
        // that the caption wraps inside the popover.
        QVERIFY(caption->width() <= 320 + 0.5);
        QVERIFY(caption->property("lineCount").toInt() > 100);
        QCOMPARE(caption->property("textFormat").toInt(), int(Qt::PlainText));
    }
};

DZ_TEST(LoginStripViewTest)

#include "tst_LoginStripView.moc"
