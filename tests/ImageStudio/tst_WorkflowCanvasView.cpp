/*
 * Drives the Comfy Studio QML screen end to end, against a real ComfyStudioModel and a
 * FakeHttpServer scripted to answer like ComfyUI. Each test builds a CanvasRig, which writes the
 * fake server's address into the user defaults before the scene loads, so the screen is created
 * with that setting already in place; the rig then cuts the model's waits to 20 ms. Tests steer
 * the model directly (setState, setImages, setCheckpoints) or through clicks and keys on named
 * items. They then check texts, enabled states, colours and text contrast, and count the requests
 * the server logged. Several tests also save window grabs into the artifacts directory.
 */
#include "ComfyTesting.h"

#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Core/QmlScene.h"
#include "ImageStudio/ComfyStudioModel.h"
#include "Platform/UserDefaults.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace std::chrono_literals;

namespace {

const QString canvasEmptyHint =
    QStringLiteral("Start ComfyUI on port 8188, refresh models, choose a checkpoint, then generate.");

// Stands in for the desktop's web browser: records each address it is handed.
class CanvasOpenRecorder : public QObject
{
    Q_OBJECT
public:
    // Registering this object for the http scheme sends QDesktopServices::openUrl calls for http
    // addresses to open() instead of the desktop browser.
    CanvasOpenRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    // Unregistering on destruction stops later openUrl calls from reaching a destroyed object.
    ~CanvasOpenRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    // Addresses in the order they were handed over, so a test can compare the first one with the
    // result it clicked.
    QList<QUrl> opened;
public slots:
    // The slot is found by the name "open" given to setUrlHandler, so renaming it breaks the
    // routing.
    void open(const QUrl &url) { opened << url; }
};

// The screen in a 1280 by 800 window over a model that talks to `server`,
// whose poll waits are shortened to 20 ms.
struct CanvasRig
{
    // The comma expression stores the server's base URL before the QmlScene is built, because
    // scene is initialised first and the screen should start with that address. The QML source
    // sizes the canvas item to the window, and the background is the light palette's window
    // colour.
    explicit CanvasRig(const FakeHttpServer &server, QSize size = QSize(1280, 800))
        : scene((UserDefaults::standard().setValue(QStringLiteral("RodozizUvezir.ComfyUI.baseURL"),
                                                   server.baseUrl().toString()),
                 QStringLiteral("WorkflowCanvasView { objectName: 'canvas'; width: %1; height: %2 }")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8()),
                size, Colours::shared().light()->window)
    {
        // studio stays null when no item named canvas is found, which is why every test checks
        // scene.ready() and dereferences studio only after that.
        if (QQuickItem *canvas = scene.find(QStringLiteral("canvas")))
            studio = canvas->property("studio").value<ComfyStudioModel *>();
        if (studio)
            studio->setSleep([](std::chrono::milliseconds) { return cancellableSleep(20ms); });
    }

    // Looks below the scene root only; popup entries are searched from the window's content item
    // in the tests below instead.
    QQuickItem *item(const QString &name) const { return QmlScene::itemBelow(scene.root(), name); }
    // A missing item yields an empty string, so a comparison fails instead of dereferencing null.
    QString text(const QString &name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    // A missing item counts as disabled.
    bool enabled(const QString &name) const { return item(name) && item(name)->isEnabled(); }
    // Clicks the item's centre in scene coordinates; the item must exist and be on screen for the
    // click to land on it.
    void click(const QString &name) { scene.click(QmlScene::centreOf(item(name))); }
    // Delegates that exist but are not visible are left out, so the size counts only the cards
    // actually shown.
    QList<QQuickItem *> cards() const
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *card : itemsNamed(scene.root(), QStringLiteral("outputCard")))
            if (card->isVisible())
                shown.append(card);
        return shown;
    }

    // Declared before studio and built first; the constructor reads studio out of it.
    QmlScene scene;
    // Owned by the QML scene, not by the rig; null until the canvas item is found.
    ComfyStudioModel *studio = nullptr;
};

// The url carries name and subfolder as query parameters: two.png in sub gives
// ...view?filename=two.png&subfolder=sub&type=output. Passing std::nullopt makes a result with no
// picture, which the card shows as a placeholder.
ComfyImageResult canvasResult(const QString &name, const QString &subfolder, std::optional<QImage> image)
{
    ComfyImageResult result;
    result.filename = name;
    result.subfolder = subfolder;
    result.url = QUrl(QStringLiteral("http://127.0.0.1:1/view?filename=%1&subfolder=%2&type=output").arg(name, subfolder));
    result.image = std::move(image);
    return result;
}

} // namespace

// The Comfy Studio screen over a real studio model and a scripted ComfyUI.
class WorkflowCanvasViewTest : public QObject
{
    Q_OBJECT

    TempHome m_home;

private slots:
    // Each row pairs a state with its chip text, a hue key into the colour table built in the
    // test, and busy, which is true only for probing and running.
    void chipAndToolbarFollowTheState_data()
    {
        QTest::addColumn<ComfyConnectionState>("state");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("hue");
        QTest::addColumn<bool>("busy");
        QTest::newRow("idle") << ComfyConnectionState::idle() << "Not connected" << "grey" << false;
        QTest::newRow("probing") << ComfyConnectionState::probing() << "Checking ComfyUI" << "orange" << true;
        QTest::newRow("online") << ComfyConnectionState::online("Online · queue 2") << "Online · queue 2" << "green"
                                << false;
        QTest::newRow("offline") << ComfyConnectionState::offline("Invalid ComfyUI URL") << "Invalid ComfyUI URL"
                                 << "grey" << false;
        QTest::newRow("running") << ComfyConnectionState::running("Queued #3 · abcdefgh") << "Queued #3 · abcdefgh"
                                 << "orange" << true;
        QTest::newRow("complete") << ComfyConnectionState::complete("Complete · 3 outputs") << "Complete · 3 outputs"
                                  << "green" << false;
        QTest::newRow("failed") << ComfyConnectionState::failed("Interrupted") << "Interrupted" << "red" << false;
    }

    void chipAndToolbarFollowTheState()
    {
        QFETCH(ComfyConnectionState, state);
        QFETCH(QString, chip);
        QFETCH(QString, hue);
        QFETCH(bool, busy);
        FakeHttpServer server;
        // The checkpoint request never answers, so the probe the screen starts on its own cannot
        // overwrite the state the test sets.
        server.on("GET", QStringLiteral("/models/checkpoints")).neverAnswer();
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QVERIFY(rig.studio);
        rig.studio->setState(state);
        const ColourGroup &c = *Colours::shared().light();
        // Each hue maps to the dot colour and the chip text colour. Grey and orange use one colour
        // for both, while green and red give the text its own success or error colour.
        const QHash<QString, QPair<QColor, QColor>> hues{{"grey", {c.textSecondary, c.textSecondary}},
                                                          {"orange", {c.warning, c.warning}},
                                                          {"green", {c.green, c.success}},
                                                          {"red", {c.red, c.error}}};
        QTRY_COMPARE(rig.text("statusChipText"), chip);
        QCOMPARE(rig.item("statusDot")->property("color").value<QColor>(), hues.value(hue).first);
        QCOMPARE(rig.item("statusChipText")->property("color").value<QColor>(), hues.value(hue).second);
        // Refresh and Generate are enabled exactly when Interrupt is not. For probing: refresh
        // off, interrupt on, generate off with its label reading Running.
        QCOMPARE(rig.enabled("refreshButton"), !busy);
        QCOMPARE(rig.enabled("interruptButton"), busy);
        QCOMPARE(rig.enabled("generateButton"), !busy);
        QCOMPARE(rig.text("generateLabel"), busy ? QStringLiteral("Running") : QStringLiteral("Generate"));
        // Contrast is measured only once layout has settled, so the pixels behind the chip text
        // are the final ones.
        QVERIFY(rig.scene.waitForLayout());
        const double worst = Contrast::worstBehind(rig.scene.window(), rig.item("statusChipText"));
        QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1:1").arg(worst)));
    }

    void probesOnceWhenShownAndFillsTheCheckpointMenu()
    {
        FakeHttpServer server;
        // scriptFinishedRun scripts the usual answers, then the checkpoint route is made to answer
        // only after 800 ms. That keeps the probing state on screen long enough to check.
        ComfyTesting::scriptFinishedRun(server);
        server.on("GET", QStringLiteral("/models/checkpoints")).after(800ms);
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Checking ComfyUI"));
        QQuickItem *menu = rig.item("checkpointMenu");
        // While probing, the menu holds one placeholder entry and shows No models loaded.
        QCOMPARE(menu->property("count").toInt(), 1);
        QCOMPARE(rig.text("checkpointMenuText"), QStringLiteral("No models loaded"));

        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Online · queue 2"));
        // The screen probed exactly once when shown.
        QCOMPARE(server.requestsTo(QStringLiteral("/models/checkpoints")).size(), 1);
        QCOMPARE(menu->property("count").toInt(), 3);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QString name;
            // textAt is called by name through the meta-object system on the QML combo box, and
            // returns the names in server order.
            QMetaObject::invokeMethod(menu, "textAt", Q_RETURN_ARG(QString, name), Q_ARG(int, i));
            names.append(name);
        }
        QCOMPARE(names, (QStringList{"dreamshaper_8.safetensors", "Juggernaut-XL_v9.safetensors",
                                     "sd_xl_base_1.0.safetensors"}));
        // With nothing chosen before, the first name received becomes the selection.
        QTRY_COMPARE(rig.text("checkpointMenuText"), QStringLiteral("dreamshaper_8.safetensors"));

        // Shown again after its probe: no second one.
        rig.scene.window().hide();
        rig.scene.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.scene.window()));
        // 300 ms leaves room for a second checkpoint request to arrive if showing the window again
        // had started one.
        QTest::qWait(300);
        QCOMPARE(server.requestsTo(QStringLiteral("/models/checkpoints")).size(), 1);
        QVERIFY(QQuickTest::qWaitForPolish(&rig.scene.window()));
        // The grab waits for polish so the saved picture shows the finished layout of the empty
        // screen.
        QVERIFY(rig.scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ComfyStudio-empty.png")));
        // Each of these texts must reach a contrast ratio of at least 4.5 to 1 against the worst
        // pixel behind it.
        for (const char *name : {"titleText", "statusChipText", "outputsHeader", "checkpointMenuText"}) {
            const double worst = Contrast::worstBehind(rig.scene.window(), rig.item(QLatin1String(name)));
            QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(worst)));
        }
        // With no outputs, the empty placeholder is shown and the grid is hidden.
        QVERIFY(rig.item("emptyOutput")->isVisible());
        QVERIFY(!rig.item("outputGrid")->isVisible());
    }

    void controlsKeepTheirRanges()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).neverAnswer();
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        // Expected range and step of one spin box, looked up by object name.
        struct Case
        {
            const char *stepper;
            int from, to, step;
        };
        for (const Case &c : {Case{"widthStepper", 64, 2048, 64}, Case{"heightStepper", 64, 2048, 64},
                              Case{"stepsStepper", 1, 80, 1}, Case{"seedStepper", 0, 2147483647, 1}}) {
            QQuickItem *stepper = rig.item(QLatin1String(c.stepper));
            QVERIFY2(stepper, c.stepper);
            QCOMPARE(stepper->property("from").toInt(), c.from);
            QCOMPARE(stepper->property("to").toInt(), c.to);
            QCOMPARE(stepper->property("stepSize").toInt(), c.step);
            // At each end the key that would pass it changes nothing.
            stepper->setProperty("value", c.to);
            // Focus must be on the stepper so the arrow keys reach it and not another control.
            stepper->forceActiveFocus();
            QTest::keyClick(&rig.scene.window(), Qt::Key_Up);
            QCOMPARE(stepper->property("value").toInt(), c.to);
            QTest::keyClick(&rig.scene.window(), Qt::Key_Down);
            // Down from the top moves one step: width at 2048 becomes 1984.
            QCOMPARE(stepper->property("value").toInt(), c.to - c.step);
            stepper->setProperty("value", c.from);
            QTest::keyClick(&rig.scene.window(), Qt::Key_Down);
            QCOMPARE(stepper->property("value").toInt(), c.from);
        }
        // The loop left the seed stepper at its from value, so it shows 0.
        QCOMPARE(rig.item("seedStepperValue")->property("text").toString(), QStringLiteral("0"));

        // A click on the stepper's own button writes the model.
        rig.studio->setWidth(1024);
        QQuickItem *width = rig.item("widthStepper");
        QTRY_COMPARE(width->property("value").toInt(), 1024);
        // The spin box's up indicator is reached through its up group property. One click steps
        // width by 64, from 1024 to 1088, and must write the new value back to the model.
        const auto up = width->property("up").value<QObject *>()->property("indicator").value<QQuickItem *>();
        QVERIFY(up);
        rig.scene.click(QmlScene::centreOf(up));
        QTRY_COMPARE(rig.studio->width(), 1088);
        QCOMPARE(rig.text("widthStepperValue"), QStringLiteral("1088"));

        // The CFG slider runs from 1 to 16 in steps of 0.5, and its label shows one decimal: 7.0
        // at start, 12.5 after setCfg.
        QQuickItem *cfg = rig.item("cfgSlider");
        QCOMPARE(cfg->property("from").toDouble(), 1.0);
        QCOMPARE(cfg->property("to").toDouble(), 16.0);
        QCOMPARE(cfg->property("stepSize").toDouble(), 0.5);
        QCOMPARE(rig.text("cfgValue"), QStringLiteral("7.0"));
        rig.studio->setCfg(12.5);
        QTRY_COMPARE(rig.text("cfgValue"), QStringLiteral("12.5"));

        // The seed row swaps at once with the toggle.
        rig.studio->setSeed(2147483647);
        QVERIFY(rig.studio->randomizeSeed());
        QVERIFY(rig.item("seedText")->isVisible());
        QVERIFY(!rig.item("seedStepper")->isVisible());
        QCOMPARE(rig.text("seedText"), QStringLiteral("2147483647"));
        // Turning random off swaps in the stepper holding the same seed, 2147483647.
        rig.click(QStringLiteral("randomSeedToggle"));
        QTRY_VERIFY(!rig.studio->randomizeSeed());
        QVERIFY(rig.item("seedStepper")->isVisible());
        QVERIFY(!rig.item("seedText")->isVisible());
        QCOMPARE(rig.text("seedStepperValue"), QStringLiteral("2147483647"));
    }

    void longTextsStayInTheirLines()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).neverAnswer();
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        // A failure message of 300 characters must stay on one elided line.
        rig.studio->setState(ComfyConnectionState::failed(QString(300, QLatin1Char('w'))));
        // Three summary lines against a two-line limit, so the summary shows two lines and reports
        // truncation.
        rig.studio->setRawHistorySummary(QStringLiteral("completed=true\n[\"a\",{}]\n[\"b\",{}]"));
        QVERIFY(rig.scene.waitForLayout());
        QQuickItem *chipText = rig.item("statusChipText");
        QTRY_COMPARE(chipText->property("lineCount").toInt(), 1);
        QVERIFY(chipText->property("truncated").toBool());
        // The elided chip text ends left of the refresh button, so the two never overlap.
        QVERIFY(chipText->mapRectToScene(chipText->boundingRect()).right()
                < rig.item("refreshButton")->mapRectToScene(QRectF(0, 0, 1, 1)).left());
        QQuickItem *summary = rig.item("historySummary");
        QVERIFY(summary->isVisible());
        QCOMPARE(summary->property("lineCount").toInt(), 2);
        QVERIFY(summary->property("truncated").toBool());
        QVERIFY(!summary->property("text").toString().contains(QLatin1String("output")));
    }

    void outputsAsCards()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).neverAnswer();
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QQuickItem *empty = rig.item("emptyOutput");
        QVERIFY(empty->isVisible());

        // Three results: a decoded picture, one with no picture, and an 8000 by 8000 image that
        // must be shown scaled down.
        const QImage fox = QImage::fromData(ComfyTesting::comfyPng());
        rig.studio->setImages({canvasResult("one.png", "", fox), canvasResult("two.png", "sub", std::nullopt),
                               canvasResult("three.png", "", QImage(8000, 8000, QImage::Format_RGB32))});
        QTRY_COMPARE(rig.cards().size(), 3);
        QVERIFY(!empty->isVisible());
        QVERIFY(rig.scene.waitForLayout());
        QQuickItem *grid = rig.item("outputGrid");
        // At 1280 wide the grid lays out three columns, each card at least 260 wide, all on one
        // row.
        QCOMPARE(grid->property("columns").toInt(), 3);
        QList<QQuickItem *> cards = rig.cards();
        // Sorting by x puts the cards in left-to-right order; this matches the input order only
        // because all three share a row.
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QVERIFY(cards.at(0)->y() == cards.at(1)->y() && cards.at(1)->y() == cards.at(2)->y());
        QVERIFY(cards.at(0)->width() >= 260);
        const auto below = [](QQuickItem *card, const char *name) { return QmlScene::itemBelow(card, QLatin1String(name)); };
        QCOMPARE(below(cards.at(0), "cardName")->property("text").toString(), QStringLiteral("one.png"));
        QCOMPARE(below(cards.at(0), "cardCaption")->property("text").toString(), QStringLiteral("output"));
        // The caption reads output, plus " · sub" when the subfolder is not empty.
        QCOMPARE(below(cards.at(1), "cardCaption")->property("text").toString(), QStringLiteral("output · sub"));
        QVERIFY(below(cards.at(1), "cardPlaceholder")->isVisible());
        QVERIFY(!below(cards.at(1), "cardPicture")->isVisible());
        QVERIFY(below(cards.at(0), "cardPicture")->isVisible());
        QTRY_COMPARE(below(cards.at(2), "cardPicture")->property("status").toInt(), 1); // Image.Ready
        // The 8000 px picture is requested at a source width under 1000, so the card does not
        // decode it at full size.
        QVERIFY(below(cards.at(2), "cardPicture")->property("sourceSize").toSize().width() < 1000);

        CanvasOpenRecorder recorder;
        // The button is brought into view first, so the click lands on it and not on whatever
        // covers its spot.
        scrollTo(rig, below(cards.at(1), "openButton"));
        rig.scene.click(QmlScene::centreOf(below(cards.at(1), "openButton")));
        QTRY_COMPARE(recorder.opened.size(), 1);
        // The address opened is the result's own url, untouched.
        QCOMPARE(recorder.opened.first(), rig.studio->images().at(1).url);

        for (QQuickItem *card : cards) {
            for (const char *name : {"cardName", "cardCaption"}) {
                const double worst = Contrast::worstBehind(rig.scene.window(), below(card, name));
                QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(worst)));
            }
        }
        // Clearing the images brings the empty placeholder back.
        rig.studio->setImages({});
        QTRY_VERIFY(empty->isVisible());
    }

    void hugeCheckpointMenuOpens()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).neverAnswer();
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QStringList names;
        for (int i = 0; i < 5000; ++i)
            names.append(QStringLiteral("model-%1-").arg(i, 4, 10, QLatin1Char('0')) + QString(i < 3 ? 2000 : 20, QLatin1Char('n')));
        rig.studio->setCheckpoints(names);
        rig.studio->setSelectedCheckpoint(names.first());
        // The timer covers filling the menu and opening its popup, which must together take under
        // 15 seconds.
        QElapsedTimer timer;
        timer.start();
        QQuickItem *menu = rig.item("checkpointMenu");
        QTRY_COMPARE(menu->property("count").toInt(), 5000);
        rig.click(QStringLiteral("checkpointMenu"));
        QObject *popup = menu->property("popup").value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QQuickItem *chosen = rig.item("checkpointMenuText");
        // The selected name is the first one, 2000 characters long, so its label must be elided.
        QVERIFY(chosen->property("truncated").toBool());
        QVERIFY(chosen->mapRectToScene(chosen->boundingRect()).right() <= 361);
        // Escape closes the popup.
        QTest::keyClick(&rig.scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void typedAddressesWaitForRefresh_data()
    {
        QTest::addColumn<QString>("typed");
        // Rows: a host with no scheme, blanks only, and 10 KB of x.
        QTest::newRow("no scheme") << "localhost:8188";
        QTest::newRow("blanks") << "    ";
        QTest::newRow("10 KB") << QString(10 * 1024, QLatin1Char('x'));
    }

    void typedAddressesWaitForRefresh()
    {
        QFETCH(QString, typed);
        FakeHttpServer server;
        ComfyTesting::scriptFinishedRun(server);
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Online · queue 2"));
        QQuickItem *field = rig.item("urlField");
        field->forceActiveFocus();
        // Ctrl+A selects the existing address so the paste replaces it.
        QTest::keyClick(&rig.scene.window(), Qt::Key_A, Qt::ControlModifier);
        // Pasted, as a long address would be.
        QGuiApplication::clipboard()->setText(typed);
        QTest::keyClick(&rig.scene.window(), Qt::Key_V, Qt::ControlModifier);
        // Return commits the field, and the model keeps the raw text exactly as pasted.
        QTest::keyClick(&rig.scene.window(), Qt::Key_Return);
        QTRY_COMPARE(rig.studio->baseURLString(), typed);
        // Committing alone must not start a probe, so after 200 ms the chip still shows the
        // earlier online state.
        QTest::qWait(200);
        QCOMPARE(rig.text("statusChipText"), QStringLiteral("Online · queue 2"));
        rig.click(QStringLiteral("refreshButton"));
        // Refresh rejects the address and reports Invalid ComfyUI URL without a request, which is
        // why the checkpoint count stays at 1.
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Invalid ComfyUI URL"));
        rig.click(QStringLiteral("generateButton"));
        // Generate fails the same way before sending anything.
        QTRY_COMPARE(rig.studio->state(), ComfyConnectionState::failed("Invalid ComfyUI URL"));
        QCOMPARE(server.requestsTo(QStringLiteral("/models/checkpoints")).size(), 1);
    }

    void aWholeRunAsANewUserTriesIt()
    {
        FakeHttpServer server;
        ComfyTesting::scriptFinishedRun(server);
        // The interrupt route answers 200 with an empty body.
        server.on("POST", QStringLiteral("/interrupt")).respond(200, "");
        // The first run's history comes late enough to be interrupted.
        server.on("GET", QStringLiteral("/history/") + ComfyTesting::fixturePromptID)
            .clear()
            .respond(200, "{}")
            .after(600ms)
            .respond(200, "{}")
            .after(600ms)
            .respond(200, ComfyTesting::fixture(QStringLiteral("wire/comfyui-history.json")));
        // The rig is built only after the routes are scripted, so its first probe already meets
        // them.
        CanvasRig rig(server);
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Online · queue 2"));

        rig.click(QStringLiteral("refreshButton"));
        // The refresh sends a second checkpoint request.
        QTRY_COMPARE(server.requestsTo(QStringLiteral("/models/checkpoints")).size(), 2);
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Online · queue 2"));

        // Choose the last checkpoint from the menu.
        rig.click(QStringLiteral("checkpointMenu"));
        QQuickItem *menu = rig.item("checkpointMenu");
        QObject *popup = menu->property("popup").value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *entry = nullptr;
        // Popup entries sit under the window's content item, not the scene root, so the test waits
        // until a visible entry with that text exists.
        QTRY_VERIFY((entry = visibleButtonWithText(rig.scene.window().contentItem(),
                                                   QStringLiteral("sd_xl_base_1.0.safetensors"))));
        rig.scene.click(QmlScene::centreOf(entry));
        QTRY_COMPARE(rig.studio->selectedCheckpoint(), QStringLiteral("sd_xl_base_1.0.safetensors"));

        rig.click(QStringLiteral("generateButton"));
        // While running, Generate is off and labelled Running, Interrupt is on, and the prompt ID
        // from the server is shown.
        QTRY_COMPARE(rig.text("generateLabel"), QStringLiteral("Running"));
        QVERIFY(!rig.enabled("generateButton"));
        QVERIFY(rig.enabled("interruptButton"));
        QTRY_VERIFY(rig.item("promptIdText")->isVisible());
        QCOMPARE(rig.text("promptIdText"), ComfyTesting::fixturePromptID);
        // Pressing again while it runs starts nothing.
        rig.click(QStringLiteral("generateButton"));
        rig.click(QStringLiteral("refreshButton"));

        // Interrupt turns the chip red with Interrupted and re-enables Refresh and Generate, while
        // the run's poll keeps going.
        rig.click(QStringLiteral("interruptButton"));
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Interrupted"));
        QVERIFY(rig.enabled("refreshButton"));
        QVERIFY(rig.enabled("generateButton"));
        QCOMPARE(rig.item("statusDot")->property("color").value<QColor>(), Colours::shared().light()->red);

        // The run's poll goes on and finishes it.
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Complete · 3 outputs"));
        QTRY_COMPARE(rig.cards().size(), 3);
        // Two queue lines and one submission: the presses while running started nothing.
        QCOMPARE(server.requestsTo(QStringLiteral("/prompt")).size(), 3);
        QList<FakeHttpServer::Request> posts;
        // Only POSTs submit a run; the other requests to /prompt are GETs for the queue line.
        for (const auto &request : server.requestsTo(QStringLiteral("/prompt")))
            if (request.method == "POST")
                posts.append(request);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(server.requestsTo(QStringLiteral("/models/checkpoints")).size(), 2);
        // The seed the run used, as drawn and sent.
        const QJsonObject sent = posts.first().json();
        // The seed sits at prompt, node "3", inputs, seed in the submitted workflow.
        const qint64 sentSeed = sent.value(QStringLiteral("prompt")).toObject().value(QStringLiteral("3")).toObject()
                                    .value(QStringLiteral("inputs")).toObject().value(QStringLiteral("seed")).toInteger();
        // With random seeds on, the seed shown afterwards must be the one actually sent.
        QCOMPARE(rig.text("seedText"), QString::number(sentSeed));
        QVERIFY(rig.item("historySummary")->isVisible());
        // After completion the raw history summary is shown and starts with its completed=true
        // line.
        QVERIFY(rig.text("historySummary").startsWith(QLatin1String("completed=true\n")));
        for (QQuickItem *card : rig.cards())
            QTRY_COMPARE(QmlScene::itemBelow(card, QStringLiteral("cardPicture"))->property("status").toInt(), 1);
        rig.scene.hover(QPoint(640, 790)); // no tooltip over the header
        // Waiting until Interrupt is no longer hovered keeps its tooltip out of the saved grab.
        QTRY_VERIFY(!rig.item("interruptButton")->property("hovered").toBool());
        QVERIFY(rig.scene.waitForLayout());
        QVERIFY(rig.scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ComfyStudio-finished-run.png")));
        // Each of these texts must keep at least 4.5 to 1 contrast in the finished state.
        for (const char *name : {"promptIdText", "historySummary", "generateLabel", "statusChipText"}) {
            const double worst = Contrast::worstBehind(rig.scene.window(), rig.item(QLatin1String(name)));
            QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(worst)));
        }
    }

    // A checkpoint name holding markup, as a hostile server may send: the
    // menu and its entries show it as it is, and the address it names is
    // never fetched, neither now nor when a new screen reads it back from
    // the saved settings.
    void hostileCheckpointNamesShowAsText()
    {
        // A second server whose only job is to record any fetch of the image address placed in the
        // markup.
        FakeHttpServer leak;
        const QString hostile =
            QStringLiteral("<img src=\"%1\"><b>Evil</b>").arg(leak.url(QStringLiteral("/leak.png")).toString());
        FakeHttpServer server;
        ComfyTesting::scriptFinishedRun(server);
        // The checkpoint list is replaced with the markup name first and a plain name second.
        server.on("GET", QStringLiteral("/models/checkpoints"))
            .clear()
            .respond(200, QJsonDocument(QJsonArray{hostile, QStringLiteral("plain.safetensors")}).toJson());
        {
            // The inner scope destroys this screen before the second one is built from the saved
            // settings.
            CanvasRig rig(server, QSize(1440, 900));
            QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
            // The markup name is selected by default, being first in the list.
            QTRY_COMPARE(rig.studio->selectedCheckpoint(), hostile);
            QTRY_COMPARE(rig.text("checkpointMenuText"), hostile);
            rig.click(QStringLiteral("checkpointMenu"));
            QObject *popup = rig.item("checkpointMenu")->property("popup").value<QObject *>();
            QTRY_VERIFY(popup->property("opened").toBool());
            QList<QQuickItem *> shown;
            // The entries are found from the content item, and the test waits until both delegates
            // exist.
            QTRY_VERIFY((shown = itemsNamed(rig.scene.window().contentItem(), "checkpointEntryText")).size() == 2);
            shown << rig.item("checkpointMenuText");
            for (QQuickItem *text : std::as_const(shown)) {
                QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
                if (text->property("text").toString() == hostile)
                    QVERIFY(text->property("implicitWidth").toReal() > 200); // the markup itself, not "Evil"
            }
            QVERIFY(QQuickTest::qWaitForPolish(&rig.scene.window()));
            QVERIFY(rig.scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ComfyStudio-hostile-menu.png")));
            // One second gives any image load started by rendering the markup time to reach the
            // leak server.
            QTest::qWait(1000);
            QTest::keyClick(&rig.scene.window(), Qt::Key_Escape);
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
        // The selection was saved under the checkpoint key exactly as received.
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("RodozizUvezir.ComfyUI.checkpoint")), hostile);
        {
            // A fresh screen over the same server reads that saved selection back and shows it as
            // text.
            CanvasRig again(server);
            QVERIFY2(again.scene.ready(), qPrintable(again.scene.errors()));
            QTRY_COMPARE(again.text("statusChipText"), QStringLiteral("Online · queue 2"));
            QCOMPARE(again.text("checkpointMenuText"), hostile);
            QTest::qWait(1000);
        }
        // The leak server must have logged no request; on failure the message shows the first
        // target it received.
        QVERIFY2(leak.requests().isEmpty(), qPrintable(leak.requests().value(0).target));
    }

    // The studio holds a bounded number of card pictures: a card scrolled
    // away lets its picture go, and one scrolled back fetches it again.
    void cardsScrolledBackFetchTheirPictureAgain()
    {
        FakeHttpServer server;
        ComfyTesting::scriptFinishedRun(server);
        // The history route is replaced with a finished run holding 20 pictures.
        server.on("GET", QStringLiteral("/history/") + ComfyTesting::fixturePromptID)
            .clear()
            .respond(200, ComfyTesting::historyWithPictures(20));
        CanvasRig rig(server, QSize(1440, 900));
        QVERIFY2(rig.scene.ready(), qPrintable(rig.scene.errors()));
        QTRY_COMPARE(rig.text("statusChipText"), QStringLiteral("Online · queue 2"));
        rig.click(QStringLiteral("generateButton"));
        // Twenty outputs can take longer than the default wait, so this step gets 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(rig.text("statusChipText"), QStringLiteral("Complete · 20 outputs"), 30000);
        // Each picture was fetched exactly once by the end of the run.
        QCOMPARE(server.requestsTo(QStringLiteral("/view")).size(), 20);
        QTRY_VERIFY(!rig.cards().isEmpty());
        const auto picture = [](QQuickItem *card) { return QmlScene::itemBelow(card, QStringLiteral("cardPicture")); };
        // Returns the visible card with index 0, or null once that card has scrolled out.
        const auto firstCard = [&rig] {
            for (QQuickItem *card : rig.cards())
                if (card->property("index").toInt() == 0)
                    return card;
            return static_cast<QQuickItem *>(nullptr);
        };
        QTRY_COMPARE(picture(firstCard())->property("status").toInt(), 1); // Image.Ready
        QVERIFY(QQuickTest::qWaitForPolish(&rig.scene.window()));
        QVERIFY(rig.scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ComfyStudio-grid.png")));
        // The studio holds no more pictures than its heldPictures cap.
        QVERIFY(rig.studio->heldPictureCount() <= ComfyStudioModel::heldPictures);

        QQuickItem *grid = rig.item("outputGrid");
        // Scrolling to the end takes card 0 out of view.
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        const auto shownIndexes = [&rig] {
            QStringList indexes;
            for (QQuickItem *card : rig.cards())
                indexes << card->property("index").toString();
            return indexes.join(' ');
        };
        // On failure the message lists the visible indexes, the scroll offset and the current
        // index.
        QTRY_VERIFY2(!firstCard(), qPrintable(shownIndexes() + " at " + grid->property("contentY").toString() + " current " + grid->property("currentIndex").toString()));
        // The last cards' pictures were let go at first and come now.
        QTRY_VERIFY(server.requestsTo(QStringLiteral("/view")).size() > 20);
        for (QQuickItem *card : rig.cards())
            QTRY_COMPARE(picture(card)->property("status").toInt(), 1);
        // Visible cards may hold pictures beyond the cap, so the bound is the larger of the two.
        QVERIFY(rig.studio->heldPictureCount() <= std::max<int>(ComfyStudioModel::heldPictures, rig.cards().size()));
        // Remembers the fetch count so the scroll back can prove a new fetch.
        const qsizetype afterEnd = server.requestsTo(QStringLiteral("/view")).size();

        // Back at the start, card 0 returns and must load again, because its picture was let go
        // while out of view.
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        QTRY_VERIFY(firstCard());
        QTRY_COMPARE(picture(firstCard())->property("status").toInt(), 1);
        // The model hands out a picture source for card 0's id again.
        QVERIFY(!rig.studio->pictureSource(firstCard()->property("modelData").toMap().value("id").toString()).isEmpty());
        QVERIFY2(server.requestsTo(QStringLiteral("/view")).size() > afterEnd,
                 "the first card's picture was let go while it was out of view and fetched again");
        QVERIFY(rig.studio->heldPictureCount() <= std::max<int>(ComfyStudioModel::heldPictures, rig.cards().size()));
        // No request reached a route the server had not been scripted for.
        QVERIFY(server.unexpected().isEmpty());
    }

private:
    static void scrollTo(CanvasRig &rig, QQuickItem *item)
    {
        // Centres the item inside the output grid's view, scrolling the grid as needed.
        QmlScene::centreIn(QmlScene::itemBelow(rig.scene.root(), QStringLiteral("outputGrid")), item);
    }
};

DZ_TEST(WorkflowCanvasViewTest)

#include "tst_WorkflowCanvasView.moc"
