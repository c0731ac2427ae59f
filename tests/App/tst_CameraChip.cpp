/*
 * Tests that a frame from a fake camera device becomes a caption through the vision lane, and that
 * the camera chip and its popover in the canvas header show it. CameraStudio points the Ollama
 * endpoint at a local FakeHttpServer, hands a FakeCameraBackend to CameraService, and wires the
 * captioner to the camera, the cluster client and the camera context. Each test first shows a
 * frame, then registers a scripted answer on /api/generate, then captures. It then checks the
 * request the server got, the caption shown, what the context keeps and the last line of the
 * camera debug log.
 */
#include "CanvasRig.h"

#include "support/Contrast.h"
#include "support/FakeCameraBackend.h"
#include "support/FakeHttpServer.h"
#include "support/PatientWaits.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Lanes/CameraCaptioner.h"
#include "App/MainCanvasState.h"
#include "Capture/CameraContextService.h"
#include "Capture/CameraService.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/QmlEnvironment.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// Must match the captioner's prompt character for character, because the first test compares the
// whole request JSON against it.
const QString captionPromptText = QStringLiteral(
    "Describe what the device camera sees right now. Be concrete and concise. Mention visible people, objects, "
    "screens, text, and environment details that may help the active Dazeror agent answer follow-up questions.");
// The text the captioner shows when the model gives no usable words; in the outcomes rows that use
// it, the camera context keeps its earlier caption.
const QString emptyCaption = QStringLiteral("(camera vision returned empty)");
// Ollama's answer for a model it does not have.
const QByteArray missingModelBody = "{\"error\": \"model \\\"llava:7b\\\" not found\"}";

// Reads the whole camera debug log under the app support folder; an unopenable or absent file
// gives an empty string, so before-and-after comparisons still work when nothing has been logged
// yet.
QString cameraLogText()
{
    QFile file(AppPaths::appSupport() + QStringLiteral("/camera-debug.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Drops the first space-separated field of the last non-empty line, keeping the rest. For "X
// camera vision caption='a b'" it returns "camera vision caption='a b'"; with no lines it returns
// an empty string.
QString lastCameraLogMessage()
{
    const QStringList lines = cameraLogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constLast().section(QLatin1Char(' '), 1);
}

// A frame with something to see: a warm square on a cool ground.
QImage sceneFrame(int width = 64, int height = 48)
{
    // For the default 64x48 frame the orange square is 32x24 at (16,12), so the image is not one
    // flat colour.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 140));
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(230, 160, 60));
    return image;
}

// The camera with its fake device, the camera context and a fake Ollama on
// this machine's endpoint.
struct CameraStudio
{
    // Members are built in this order and destroyed in reverse. The script is declared before the
    // camera, so it outlives the CameraService that owns the backend reading it.
    FakeHttpServer ollama;
    FakeCameraBackend::Script script;
    // Non-owning; the device itself belongs to the camera after construction, so this stays valid
    // for the studio's life.
    FakeCameraBackend *backend = nullptr;
    std::unique_ptr<CameraService> camera;
    CameraContextService context;
    ClusterClient cluster;
    CameraCaptioner captioner;

    CameraStudio()
    {
        // Sends the captioner's HTTP traffic to the fake server; the "nothing listening" row in
        // outcomes repoints this endpoint again after construction.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        auto device = std::make_unique<FakeCameraBackend>(&script);
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        backend = device.get();
        camera = std::make_unique<CameraService>(std::move(device));
        captioner.setCamera(camera.get());
        captioner.setCluster(&cluster);
        captioner.setCameraContext(&context);
    }

    // Blocks until the camera has started, then waits until the frame counter passes its old
    // value. A capture run after this therefore has a frame to send.
    void showFrame(const QImage &frame = sceneFrame())
    {
        QCoro::waitFor(camera->start());
        const int before = camera->frameNumber();
        backend->sendFrame(frame);
        // Frame delivery is asynchronous, so this polls with the event loop running instead of
        // checking once.
        QTRY_VERIFY(camera->frameNumber() > before);
    }
};

} // namespace

// The caption of one frame through the vision lane, against a fake Ollama.
class CameraCaptionerTest : public QObject
{
    Q_OBJECT
private slots:
    // Checks the exact shape of the one vision request a capture sends.
    void sendsTheFrameAsTheVisionRequest()
    {
        CameraStudio studio;
        ClusterClient &cluster = studio.cluster;
        CameraCaptioner &captioner = studio.captioner;
        studio.showFrame();
        // The route is registered after the frame so the request is the only traffic it records.
        studio.ollama.on("POST", "/api/generate").respond(200, R"({"response": "A desk with a laptop"})");

        QCoro::waitFor(captioner.captureCameraCaption());
        // The default vision timeout, in seconds, is 60.
        QCOMPARE(cluster.visionTimeout(), 60.0);
        const auto requests = studio.ollama.requestsTo(QStringLiteral("/api/generate"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].headers.value("content-type"), QByteArray("application/json"));
        // Uses the camera's own current base64 PNG, so the request must carry the latest frame.
        // QJsonObject equality also rules out any extra keys.
        const QJsonObject expected{{"images", QJsonArray{*studio.camera->captureBase64PNG()}},
                                   {"model", "llava:7b"},
                                   {"prompt", captionPromptText},
                                   {"stream", false}};
        QCOMPARE(requests[0].json(), expected);
        // The raw body holds no escaped newline, so the base64 image is not line-wrapped and the
        // prompt is sent on one line.
        QVERIFY(!requests[0].body.contains("\\n"));
        // Decoding the sent image gives back 64x48, so the frame is not scaled before sending.
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(requests[0].json()["images"][0].toString().toLatin1()))
                     .size(),
                 QSize(64, 48));
    }

    // The answer column is either a literal 200 body or a keyword: 404, 500, refused, silent or no
    // frame. The context column is what the camera context should hold afterwards, with "earlier"
    // meaning it was left alone. An empty logLine means the log must not change.
    void outcomes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("logLine");
        const QString failure = QStringLiteral("camera vision failed: ");
        const QString longText = QString(300, QLatin1Char('w'));
        QTest::newRow("a caption") << R"({"response": "A desk with a laptop"})" << "A desk with a laptop"
                                   << "A desk with a laptop" << "camera vision caption='A desk with a laptop'";
        // A 300-character caption is kept whole in the caption and the context, but its log line
        // shows only the first 240 characters.
        QTest::newRow("300 characters")
            << QStringLiteral(R"({"response": "%1"})").arg(longText) << longText << longText
            << QStringLiteral("camera vision caption='%1'").arg(longText.left(240));
        QTest::newRow("empty response") << R"({"response": ""})" << emptyCaption << "earlier"
                                        << "camera vision caption='" + emptyCaption + "'";
        QTest::newRow("no response") << "{}" << emptyCaption << "earlier" << "camera vision caption='" + emptyCaption + "'";
        QTest::newRow("the model is missing") << "404" << emptyCaption << "earlier"
                                              << "camera vision caption='" + emptyCaption + "'";
        // The failure rows give only the common prefix; the test matches the rest loosely, because
        // the detail after it varies.
        QTest::newRow("nothing listening") << "refused" << failure << "earlier" << failure;
        QTest::newRow("an HTML error page") << "500" << failure << "earlier" << failure;
        QTest::newRow("not a string") << R"({"response": 42})" << failure << "earlier" << failure;
        QTest::newRow("no answer in time") << "silent" << failure << "earlier" << failure;
        // With no frame the captioner shows a fixed message and writes no log line.
        QTest::newRow("no frame yet") << "no frame" << "No camera frame available yet." << "earlier" << "";
    }
    void outcomes()
    {
        QFETCH(QString, answer);
        QFETCH(QString, caption);
        QFETCH(QString, context);
        QFETCH(QString, logLine);
        CameraStudio studio;
        ClusterClient &cluster = studio.cluster;
        CameraCaptioner &captioner = studio.captioner;
        // Seeds the context so each row can show whether a capture replaced it.
        studio.context.update(QStringLiteral("earlier"));
        if (answer != QStringLiteral("no frame"))
            studio.showFrame();
        // The route is registered for every row, including those whose request never reaches it.
        auto &route = studio.ollama.on("POST", "/api/generate");
        if (answer == QStringLiteral("404"))
            route.respond(404, missingModelBody);
        else if (answer == QStringLiteral("500"))
            route.respond(500, "<html><body>Internal Server Error</body></html>", "text/html");
        else if (answer == QStringLiteral("silent"))
            route.neverAnswer();
        else
            route.respond(200, answer.toUtf8());
        if (answer == QStringLiteral("refused"))
            TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
        if (answer == QStringLiteral("silent"))
            cluster.setVisionTimeout(0.5);
        // Snapshot used by rows with an empty logLine to prove the log was not touched.
        const QString logBefore = cameraLogText();

        QCoro::waitFor(captioner.captureCameraCaption());
        const QString shown = captioner.cameraCaption().toString();
        // Failures must show the prefix and the llava:7b hint suffix, and the log's last message
        // must equal the whole shown text.
        if (caption.startsWith(QStringLiteral("camera vision failed: "))) {
            QVERIFY2(shown.startsWith(caption) && shown.endsWith(QStringLiteral(". Is Ollama running with llava:7b?")),
                     qPrintable(shown));
            QCOMPARE(lastCameraLogMessage(), shown);
        } else {
            QCOMPARE(shown, caption);
            if (logLine.isEmpty())
                QCOMPARE(cameraLogText(), logBefore);
            else
                QCOMPARE(lastCameraLogMessage(), logLine);
        }
        // Only real captions reach the context; empty and failed answers leave "earlier" in place.
        QCOMPARE(studio.context.latestCaption(), std::optional<QString>(context));
        // Every outcome, including failures and timeouts, clears the in-flight flag.
        QVERIFY(!captioner.cameraVisionInFlight());
    }

    void oneCaptureAtATimeAndItLandsAfterTheCanvasMovesOn()
    {
        CameraStudio studio;
        CameraCaptioner &captioner = studio.captioner;
        studio.showFrame(sceneFrame(4000, 3000)); // a large frame goes in one request
        // The 600 ms delay keeps the first request in flight while the extra capture calls run.
        studio.ollama.on("POST", "/api/generate").respond(200, R"({"response": "A tidy room"})").after(600ms);

        // capture() does not wait; the in-flight flag is already set when it returns.
        captioner.capture();
        QVERIFY(captioner.cameraVisionInFlight());
        // Calls made while a capture is in flight are dropped, so the server sees exactly one
        // request.
        captioner.capture();
        captioner.capture();
        QTRY_VERIFY(!captioner.cameraVisionInFlight());
        QCOMPARE(studio.ollama.requestsTo(QStringLiteral("/api/generate")).size(), 1);
        QCOMPARE(captioner.cameraCaption().toString(), QStringLiteral("A tidy room"));
        // The caption reaches the context after the request lands, not when capture() returns.
        QCOMPARE(studio.context.latestCaption(), std::optional<QString>("A tidy room"));
    }
};
DZ_TEST(CameraCaptionerTest)

// The camera chip and its popover in the canvas header, with the camera's
// fake device and a fake Ollama behind them.
class CameraChipInCanvasTest : public QObject
{
    Q_OBJECT
private slots:
    // Drives the chip through open, close, pause, resume and capture in a full canvas scene, then
    // checks layout and contrast.
    void chipOpensThePreviewAndCaptions()
    {
        CanvasRig rig;
        CameraStudio studio;
        // QML reaches these objects under the names given here.
        QmlEnvironment::expose(*studio.camera, "CameraService");
        QmlEnvironment::expose(studio.context, "CameraContextService");
        // Lets the chat fold the latest camera caption into the prompts it frames.
        rig.chat->attachCameraContext(&studio.context);
        // The 800 ms delay keeps "Looking..." on screen long enough to check it and to close the
        // popover before the answer lands.
        studio.ollama.on("POST", "/api/generate").respond(200, R"({"response": "A desk with a laptop and a mug"})")
            .after(800ms);

        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        // These lambdas look items up again on every call, because popover items appear and
        // disappear as it opens and closes.
        const auto below = [&](const char *name) { return QmlScene::itemBelow(scene.window().contentItem(), name); };
        const auto text = [&](const char *name) { return below(name)->property("text").toString(); };
        QQuickItem *chip = scene.find("cameraVisionChip");
        QVERIFY(chip && chip->isVisible());
        QCOMPARE(text("cameraVisionChipTitle"), QStringLiteral("Camera"));
        // Before the camera starts, the chip offers to connect.
        QCOMPARE(text("cameraVisionChipStatus"), QStringLiteral("connect"));
        QCOMPARE(chip->property("tooltip").toString(), QStringLiteral("Connect device camera for the visual lane."));
        MainCanvasState *canvas = stateOf(scene);

        // Opening starts the camera; the preview waits for a frame.
        scene.click(QmlScene::centreOf(chip));
        QTRY_VERIFY(canvas->showingCameraPreview());
        QTRY_VERIFY(studio.camera->isRunning());
        QTRY_VERIFY(below("cameraPreviewPopover") || below("cameraHeaderLabel"));
        QTRY_COMPARE(text("cameraHeaderLabel"), QStringLiteral("Camera live"));
        QCOMPARE(text("cameraToggleButton"), QStringLiteral("Stop"));
        QCOMPARE(text("cameraVisionChipStatus"), QStringLiteral("live"));
        QCOMPARE(text("cameraWaitingText"), QStringLiteral("Waiting for camera frame..."));
        // Capture stays disabled until a frame arrives.
        QVERIFY(!below("captureToAgentButton")->isEnabled());

        // Closing leaves it running; opening again does not start it again.
        scene.click(QmlScene::centreOf(chip));
        QTRY_VERIFY(!canvas->showingCameraPreview());
        QVERIFY(studio.camera->isRunning());
        scene.click(QmlScene::centreOf(chip));
        QTRY_VERIFY(canvas->showingCameraPreview());
        // One start across two openings proves the popover reuses the running camera.
        QCOMPARE(studio.backend->starts, 1);

        // Stop and Start go through the camera's toggle.
        QQuickItem *toggle = below("cameraToggleButton");
        QTRY_VERIFY(toggle->isVisible());
        // The first click pauses and the second resumes, both through the camera's toggle.
        scene.click(QmlScene::centreOf(toggle));
        QTRY_COMPARE(text("cameraHeaderLabel"), QStringLiteral("Camera paused"));
        QCOMPARE(text("cameraToggleButton"), QStringLiteral("Start"));
        scene.click(QmlScene::centreOf(toggle));
        QTRY_COMPARE(text("cameraHeaderLabel"), QStringLiteral("Camera live"));

        // A frame arrives; a capture runs once, and lands though the popover closed.
        studio.backend->sendFrame(sceneFrame(640, 480));
        QQuickItem *capture = below("captureToAgentButton");
        QTRY_VERIFY(capture->isEnabled());
        QTRY_VERIFY(below("cameraFrame")->isVisible());
        scene.click(QmlScene::centreOf(capture));
        QTRY_COMPARE(text("captureToAgentLabel"), QStringLiteral("Looking..."));
        // The button is disabled while a capture is in flight, so the second click below sends
        // nothing.
        QVERIFY(!capture->isEnabled());
        scene.click(QmlScene::centreOf(capture));
        // Closing the popover does not cancel the capture; the caption still lands in the canvas
        // state.
        scene.click(QmlScene::centreOf(chip));
        QTRY_VERIFY(!canvas->showingCameraPreview());
        QTRY_COMPARE(canvas->cameraCaption().toString(), QStringLiteral("A desk with a laptop and a mug"));
        QCOMPARE(studio.ollama.requestsTo(QStringLiteral("/api/generate")).size(), 1);
        QCOMPARE(studio.context.latestCaption(), std::optional<QString>("A desk with a laptop and a mug"));
        // The chat prompt now carries the caption under a camera context heading.
        QVERIFY(rig.chat->framedPromptForLLM(QStringLiteral("what do you see?"), {})
                    .contains(QStringLiteral("## Recent camera context (device camera)\nThe camera vision lane most "
                                             "recently saw:\n- A desk with a laptop and a mug\n")));

        scene.click(QmlScene::centreOf(chip));
        QTRY_VERIFY(canvas->showingCameraPreview());
        QTRY_COMPARE(text("cameraCaptionText"), QStringLiteral("A desk with a laptop and a mug"));
        QTRY_COMPARE(text("captureToAgentLabel"), QStringLiteral("Capture to agent"));
        // The layout is settled and the opening transition given time before the screenshot.
        QVERIFY(scene.waitForLayout());
        QTest::qWait(300); // the popover's opening transition
        QVERIFY(scene.window().grabWindow().save(screenshotPath("camera-popover.png")));

        QQuickItem *popoverBox = below("cameraPreviewArea");
        const QRectF chipRect = sceneRect(chip);
        // The popover opens below the chip, not over it.
        QVERIFY(sceneRect(popoverBox).top() > chipRect.bottom());
        // Each label's text must meet its required contrast ratio against the worst pixel behind
        // it.
        for (const char *name : {"cameraVisionChipTitle", "cameraVisionChipStatus", "cameraHeaderLabel",
                                 "captureToAgentLabel", "visionLaneLabel", "cameraCaptionText"}) {
            QQuickItem *item = below(name);
            const double worst = Contrast::worstBehind(scene.window(), item);
            QVERIFY2(worst >= Contrast::required(item), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }
    }

    // At the window's default size: the popover points at its chip, and a
    // very long caption scrolls inside it, whole and selectable, while the
    // popover stays inside the window.
    void aLongCaptionScrollsInsideThePopover()
    {
        // Checks that a very long caption scrolls inside a popover that stays within a 1440x900
        // window.
        CanvasRig rig;
        CameraStudio studio;
        QmlEnvironment::expose(*studio.camera, "CameraService");
        QmlEnvironment::expose(studio.context, "CameraContextService");
        QString longCaption;
        // Sixty numbered sentences, well beyond what the popover can show at once.
        for (int i = 0; i < 60; ++i)
            longCaption += QStringLiteral("Sentence %1 of what the camera sees, a desk and a window. ").arg(i);
        // Removes the trailing space so the exact comparisons below match.
        longCaption = longCaption.trimmed();
        studio.ollama.on("POST", "/api/generate")
            .respondJson({{"response", longCaption}, {"done", true}});

        QmlScene scene("MainCanvasV2 { width: 1440; height: 900 }", {1440, 900});
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        const auto below = [&](const char *name) { return QmlScene::itemBelow(scene.window().contentItem(), name); };
        QQuickItem *chip = scene.find("cameraVisionChip");
        scene.click(QmlScene::centreOf(chip));
        QTRY_VERIFY(studio.camera->isRunning());
        studio.backend->sendFrame(sceneFrame(640, 480));
        QQuickItem *capture = nullptr;
        // Assigning inside the poll retries the lookup until the button exists and is enabled.
        QTRY_VERIFY((capture = below("captureToAgentButton")) && capture->isEnabled());
        scene.click(QmlScene::centreOf(capture));
        QTRY_COMPARE(stateOf(scene)->cameraCaption().toString(), longCaption);
        QQuickItem *caption = nullptr;
        QTRY_VERIFY((caption = below("cameraCaptionText")) && caption->isVisible());
        QCOMPARE(caption->property("text").toString(), longCaption);
        QVERIFY(caption->property("selectByMouse").toBool());
        QVERIFY(scene.waitForLayout());
        QTest::qWait(300); // the popover's opening transition

        QQuickItem *scroll = below("cameraCaptionScroll");
        // The scroll view stays short while the caption inside it is taller, so the caption
        // scrolls instead of stretching the popover.
        QVERIFY(scroll->height() <= 160.5);
        QVERIFY(caption->height() > scroll->height());
        // Walks up the parents to the popup's own item, whose rect is the popover's box.
        QQuickItem *popover = below("cameraPreviewArea")->parentItem();
        while (popover && !popover->inherits("QQuickPopupItem"))
            popover = popover->parentItem();
        QVERIFY(popover);
        const QRectF window(QPointF(0, 0), QSizeF(scene.window().size()));
        QVERIFY2(window.contains(sceneRect(popover)), qPrintable(QDebug::toString(sceneRect(popover))));
        QVERIFY(sceneRect(scroll).bottom() <= sceneRect(popover).bottom());
        QQuickItem *arrow = below("cameraPopoverArrow");
        QVERIFY(arrow && arrow->isVisible());
        // The arrow is centred on the chip within 1.5 and starts at or below its bottom edge.
        QVERIFY(qAbs(sceneRect(arrow).center().x() - sceneRect(chip).center().x()) <= 1.5);
        QVERIFY(sceneRect(arrow).top() >= sceneRect(chip).bottom() - 0.5);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("camera-popover-long-caption.png")));
    }

    // Checks that camera errors replace the waiting text and wrap inside the preview.
    void theWaitingTextShowsTheCamerasError()
    {
        CanvasRig rig;
        CameraStudio studio;
        // With no device name, starting the camera yields "No camera device found".
        studio.script.deviceName.reset();
        QmlEnvironment::expose(*studio.camera, "CameraService");
        QmlEnvironment::expose(studio.context, "CameraContextService");
        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY(scene.ready());
        const auto below = [&](const char *name) { return QmlScene::itemBelow(scene.window().contentItem(), name); };
        scene.click(QmlScene::centreOf(scene.find("cameraVisionChip")));
        QTRY_VERIFY(below("cameraWaitingText"));
        QTRY_COMPARE(below("cameraWaitingText")->property("text").toString(), QStringLiteral("No camera device found"));

        // A long error wraps inside the preview.
        studio.backend->fail(QString(2048, QLatin1Char('e')).replace(QRegularExpression("(e{40})"), "\\1 "));
        QQuickItem *waiting = below("cameraWaitingText");
        // More than one line proves the text wraps instead of running off one line.
        QTRY_VERIFY(waiting->property("lineCount").toInt() > 1);
        // Both the bottom and right edges must stay inside the preview area.
        QTRY_VERIFY(sceneRect(waiting).bottom() <= sceneRect(below("cameraPreviewArea")).bottom());
        QTRY_VERIFY(sceneRect(waiting).right() <= sceneRect(below("cameraPreviewArea")).right());
    }
};
DZ_TEST(CameraChipInCanvasTest)

#include "tst_CameraChip.moc"
