/*
 * Tests LoginStripModel over a StripRig of real services by changing a service and then reading
 * back the strip's strings, flags, counts and posted notifications. Profile edits, capture
 * records, adapter folders, the on-device model service, voice mode, the annotation store, the
 * camera and the captioner each feed the strip. The notification center carries the strip's
 * outgoing actions and its incoming model-browser requests. Two helpers in the unnamed namespace
 * support the tests: one writes an executable recorder script, the other collects the
 * notifications posted while an action runs. QTRY macros are used wherever the checked value
 * arrives through the event loop rather than at once.
 */
#include "StripRig.h"

#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Platform/NotificationCenter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The two capture tooltips. The first shows while the profile has no "contribute" lane set, and
// the second once that lane is set to true, as profileTexts checks.
const QString localCaptures = QStringLiteral("Captures stay on this machine only.\nClick to browse and manage.");
const QString corpusCaptures =
    QStringLiteral("Contributing anonymized captures to the corpus.\nClick to browse and manage.");

// A stand-in `ffmpeg` that records until it reads "q".
QString writeStripRecorder(const QString &folder)
{
    // The script is named ffmpeg inside the given folder, so its path can be set as the ffmpegTool
    // endpoint in recordStartsAndStopsTheRecorder.
    const QString path = folder + QStringLiteral("/ffmpeg");
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    // The bash loop reads standard input one character at a time and exits with status 0 when it
    // sees q. The process therefore stays alive until it is sent q; end of input also ends the
    // loop.
    script.write("#!/bin/bash\nwhile IFS= read -r -n1 c; do [ \"$c\" = q ] && exit 0; done\n");
    script.close();
    // Without the owner-execute bit the script could not be launched, and the test would see the
    // idle look instead of a recording.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

// The notifications posted while `action` runs, in order.
QStringList postsDuring(const std::function<void()> &action)
{
    // The spy must exist before action runs, because QSignalSpy only records emissions made after
    // it is constructed.
    QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
    action();
    QStringList names;
    for (const QList<QVariant> &post : posts) {
        // Argument 0 of each post is the notification name and argument 1 is its user-info map. A
        // non-empty map adds the marker "<user info>" after the name, so a comparison with just
        // the names also proves that no user info was sent.
        names << post.at(0).toString();
        if (!post.at(1).toMap().isEmpty())
            names << QStringLiteral("<user info>");
    }
    return names;
}

} // namespace

// The strip's texts and actions over the real services.
class LoginStripModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Starts with no profile, where the strip shows "guest", hides the voice button and uses the
    // local capture text. It then creates a profile, edits it and sets the agent, and checks that
    // each text follows.
    void profileTexts()
    {
        StripRig rig;
        LoginStripModel &strip = rig.strip;
        QCOMPARE(strip.displayName(), QStringLiteral("guest"));
        QCOMPARE(strip.nameTooltip(), QStringLiteral("no profile yet"));
        QVERIFY(!strip.voiceButtonShown());
        QCOMPARE(strip.captureTooltip(), localCaptures);

        // The spy is made before the profile changes so that it catches the displayChanged
        // emissions those changes cause.
        QSignalSpy redraws(&strip, &LoginStripModel::displayChanged);
        rig.profileStore.createProfile(QStringLiteral("a@b.c"), QString(), QStringLiteral("Ann"));
        rig.profileStore.update([](Profile &profile) {
            profile.voiceModeEnabled = true;
            // A contribute lane set to true is what switches the capture tooltip from
            // localCaptures to corpusCaptures further down.
            profile.connectedLanes.insert(QStringLiteral("contribute"), true);
        });
        rig.chat.setTargetAgent(QStringLiteral("designer"));
        QVERIFY(!redraws.isEmpty());
        QCOMPARE(strip.displayName(), QStringLiteral("Ann"));
        QCOMPARE(strip.nameTooltip(), QStringLiteral("a@b.c"));
        QVERIFY(strip.voiceButtonShown());
        // The voice tooltip names the chat's target agent, so setTargetAgent must run before this
        // check.
        QCOMPARE(strip.voiceTooltip(), QStringLiteral("Voice Mode · Ctrl+Shift+V · current agent: designer"));
        QCOMPARE(strip.captureTooltip(), corpusCaptures);
        // A known agent's accent comes from StandardAgents::accentColor; the dereference relies on
        // that call returning a value for "designer".
        QCOMPARE(strip.currentAgentAccent(), *StandardAgents::accentColor(QStringLiteral("designer")));

        // An agent without a built-in accent takes the strip's violet.
        rig.chat.setTargetAgent(QStringLiteral("someone-new"));
        QCOMPARE(strip.currentAgentAccent(), QColor::fromRgbF(0.61f, 0.44f, 0.94f));

        // Markup and line breaks stay one plain line.
        rig.profileStore.update([](Profile &profile) {
            profile.displayName = QStringLiteral("<b>Ann</b>") + QString(5000, QLatin1Char('n'));
            profile.email = QStringLiteral("a@b.c\nsecond line");
        });
        QVERIFY(strip.displayName().startsWith(QStringLiteral("<b>Ann</b>")));
        // Nothing is cut or stripped. "<b>Ann</b>" is 10 characters, and 10 plus the 5000 n's
        // gives 5010, so the markup survives as literal text at full length.
        QCOMPARE(strip.displayName().size(), 5010);
        // The newline in the email becomes a single space, which keeps the tooltip on one line.
        QCOMPARE(strip.nameTooltip(), QStringLiteral("a@b.c second line"));
    }

    void captureBadgeFollowsTodaysCount()
    {
        StripRig rig;
        // The capture service reads the profile store only once it is attached. The profile exists
        // before the folder is cleared and the count refreshed, so the badge starts from a known
        // "0 today".
        rig.captureService.attachProfileStore(&rig.profileStore);
        rig.profileStore.createProfile(QStringLiteral("a@b.c"), QString());
        // The local captures folder is shared across runs. It is cleared here and again at the end
        // so that earlier captures cannot inflate the count.
        QDir(CaptureService::localCapturesDir()).removeRecursively();
        rig.captureService.refreshTodayCount();
        QCOMPARE(rig.strip.captureBadgeText(), QStringLiteral("0 today"));
        for (int i = 0; i < 3; ++i)
            rig.captureService.record(QStringLiteral("designer"), QStringLiteral("prompt %1").arg(i),
                                      QStringLiteral("reply"), false, QStringLiteral("c"), std::nullopt,
                                      QStringLiteral("chat"), 1.0);
        // Three record calls with distinct prompts should raise the badge to 3. QTRY_COMPARE waits
        // because the count reaches the badge later.
        QTRY_COMPARE(rig.strip.captureBadgeText(), QStringLiteral("3 today"));
        QDir(CaptureService::localCapturesDir()).removeRecursively();
    }

    // Each row gives the adapter state to create (active adapter name, folder count, discovered
    // count, whether the on-device model is on) and the badge look that should follow. A row with
    // shown false leaves the other expected columns empty, since adapterBadge returns before
    // reading them.
    void adapterBadge_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("discovered");
        QTest::addColumn<bool>("apple");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<double>("fill");
        QTest::addColumn<double>("stroke");
        QTest::addColumn<QString>("tooltip");
        // %1 takes the discovered count, so rows with none discovered read "all 0".
        const QString allOf = QStringLiteral("Designer adapter trained on accepted designs · click to see all %1");
        QTest::newRow("nothing trained") << "" << 0 << 0 << true << false << "" << "" << 0.0 << 0.0 << "";
        // Two folders with the on-device model on and nothing discovered give the neutral tint at
        // fill 0.1 and stroke 0.55. The same counts with three discovered switch only the tint (to
        // trained) and the count.
        QTest::newRow("on-device, two folders")
            << "" << 2 << 0 << true << true << "sparkles" << "neutral" << 0.1 << 0.55 << allOf.arg(0);
        QTest::newRow("on-device, three discovered")
            << "" << 2 << 3 << true << true << "sparkles" << "trained" << 0.1 << 0.55 << allOf.arg(3);
        // With an active adapter the symbol becomes the seal and the tooltip names the adapter
        // instead of giving a count.
        QTest::newRow("a running adapter")
            << "o-designer-0301" << 1 << 0 << false << true << "checkmark.seal.fill" << "trained" << 0.1 << 0.55
            << "Designer is running the trained adapter 'o-designer-0301' · click to see all";
        // One folder with the on-device model off gets the untrained look: fill 0.0 and stroke
        // 0.4.
        QTest::newRow("a folder only") << "" << 1 << 0 << false << true << "brain.head.profile.fill" << "untrained"
                                       << 0.0 << 0.4 << allOf.arg(0);
    }
    void adapterBadge()
    {
        QFETCH(QString, active);
        QFETCH(int, folders);
        QFETCH(int, discovered);
        QFETCH(bool, apple);
        QFETCH(bool, shown);
        StripRig rig;
        if (apple)
            rig.appleOn();
        // An empty active column maps to std::nullopt, so writeAdapters never receives an empty
        // adapter name.
        rig.writeAdapters(active.isEmpty() ? std::nullopt : std::optional<QString>(active), folders, discovered);
        QCOMPARE(rig.strip.adapterBadgeShown(), shown);
        // A hidden badge is not checked further, because its symbol, tint and opacities are not
        // tabulated.
        if (!shown)
            return;
        QTEST(rig.strip.adapterSymbol(), "symbol");
        QTEST(rig.strip.adapterTint(), "tint");
        QTEST(rig.strip.adapterFillOpacity(), "fill");
        QTEST(rig.strip.adapterStrokeOpacity(), "stroke");
        QTEST(rig.strip.adapterTooltip(), "tooltip");
        // The label is not tabulated; it must equal the status service's own statusLabel for the
        // same files.
        QCOMPARE(rig.strip.adapterLabel(), rig.adapterStatus.statusLabel());
    }

    void adapterBadgeClickRefreshesThenToggles()
    {
        StripRig rig;
        rig.writeAdapters(std::nullopt, 1, 0);
        QSignalSpy refreshes(&rig.adapterStatus, &DesignerAdapterStatusService::statusChanged);
        QSignalSpy toggles(&rig.strip, &LoginStripModel::adapterPopoverOpenChanged);
        // The toggle comes after the refresh, so the popover lists what is there now.
        connect(&rig.strip, &LoginStripModel::adapterPopoverOpenChanged, this,
                [&] { QCOMPARE(refreshes.size(), toggles.size()); });
        rig.strip.clickAdapterBadge();
        QVERIFY(rig.strip.adapterPopoverOpen());
        rig.strip.clickAdapterBadge();
        QVERIFY(!rig.strip.adapterPopoverOpen());
        // Two clicks give two refreshes, so closing the popover refreshes as well.
        QCOMPARE(refreshes.size(), 2);
    }

    void onDeviceSync()
    {
        StripRig rig;
        // Linux's layer never has the model: a flag left true goes false once.
        rig.adapterStatus.updateAppleAIState(true);
        QSignalSpy refreshes(&rig.adapterStatus, &DesignerAdapterStatusService::statusChanged);
        rig.strip.syncOnDeviceModel();
        QVERIFY(!rig.adapterStatus.appleAIAvailable());
        QCOMPARE(refreshes.size(), 1);

        // unknown → unavailable with the flag already false: no refresh.
        rig.appleAI->probeAvailability();
        QCOMPARE(rig.appleAI->availability().kind, AppleIntelligenceAvailability::Kind::Unavailable);
        rig.strip.syncOnDeviceModel();
        QCOMPARE(refreshes.size(), 1);

        // The double's model turning available: true and one refresh.
        auto model = FakeSystemLanguageModel::make();
        auto appleAI = std::make_unique<AppleIntelligenceService>(model);
        // After setAppleAI, the strip follows the new service's probe by itself. The availability
        // change sets the flag and refreshes once without any explicit sync, and the sync that
        // follows finds nothing to change.
        rig.strip.setAppleAI(appleAI.get());
        appleAI->probeAvailability();
        QVERIFY(rig.adapterStatus.appleAIAvailable());
        QCOMPARE(refreshes.size(), 2);
        rig.strip.syncOnDeviceModel();
        QCOMPARE(refreshes.size(), 2);
        // The strip is detached before appleAI is destroyed at the end of the scope, so the strip
        // is not left pointing at a deleted service.
        rig.strip.setAppleAI(nullptr);
    }

    void voiceSettingsFollowChangesOnly()
    {
        StripRig rig;
        // This test's own strip appears once the profile exists.
        rig.strip.setVoiceMode(nullptr);
        rig.profileStore.createProfile(QStringLiteral("a@b.c"), QString());
        rig.profileStore.update([](Profile &profile) {
            profile.voiceModeEnabled = true;
            profile.voiceModeContinuous = true;
            profile.voiceModeSilenceThreshold = 3.0;
        });
        // A strip that appears now leaves the loop's values as they are.
        rig.voiceMode.setContinuousMode(false);
        rig.voiceMode.setSilenceThreshold(2.0);
        // Voice mode is attached before the profile store. The checks after it show that attaching
        // to an existing profile does not push that profile's continuous and threshold values into
        // the loop.
        LoginStripModel strip;
        strip.setVoiceMode(&rig.voiceMode);
        strip.setProfileStore(&rig.profileStore);
        QVERIFY(!rig.voiceMode.continuousMode());
        QCOMPARE(rig.voiceMode.silenceThreshold(), 2.0);

        QSignalSpy states(&rig.voiceMode, &VoiceModeService::stateChanged);
        rig.profileStore.update([](Profile &profile) { profile.voiceModeEnabled = false; });
        // Turning voice mode off in the profile stops the loop, with exactly one stateChanged and
        // the state ended.
        QTRY_COMPARE(rig.voiceMode.state(), VoiceModeService::State::ended);
        const int stops = int(states.size());
        QCOMPARE(stops, 1);
        rig.profileStore.update([](Profile &profile) { profile.voiceModeEnabled = true; });
        // Turning it back on does not restart the loop: after 100 ms there is no new state change
        // and the state is still ended.
        QTest::qWait(100);
        QCOMPARE(states.size(), stops);
        QCOMPARE(rig.voiceMode.state(), VoiceModeService::State::ended);

        rig.profileStore.update([](Profile &profile) {
            profile.voiceModeContinuous = false;
            profile.voiceModeSilenceThreshold = 2.5;
        });
        QVERIFY(!rig.voiceMode.continuousMode());
        QCOMPARE(rig.voiceMode.silenceThreshold(), 2.5);
        // Changing only the continuous flag leaves the threshold at 2.5, so only fields that
        // changed are applied.
        rig.profileStore.update([](Profile &profile) { profile.voiceModeContinuous = true; });
        QVERIFY(rig.voiceMode.continuousMode());
        QCOMPARE(rig.voiceMode.silenceThreshold(), 2.5);

        // Clearing the profile: the defaults, and no stop.
        rig.profileStore.reset();
        QVERIFY(!rig.voiceMode.continuousMode());
        // A reset profile restores continuous off and a threshold of 1.5 without emitting a state
        // change.
        QCOMPARE(rig.voiceMode.silenceThreshold(), 1.5);
        QCOMPARE(states.size(), stops);
    }

    void actionsPostTheirNotifications_data()
    {
        // Each row names an invokable method of the strip and the one notification name it must
        // post.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::newRow("digital twin") << "openDigitalTwin" << "dazeror.openOBrain";
        QTest::newRow("lineage") << "openLineage" << "dazeror.openLineage";
        QTest::newRow("setup") << "openSetup" << "DazerorReopenSetup";
    }
    void actionsPostTheirNotifications()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        StripRig rig;
        const QStringList posts =
            postsDuring([&] { QVERIFY(QMetaObject::invokeMethod(&rig.strip, action.toLatin1().constData())); });
        // Comparing with a one-element list proves that exactly one notification was posted and
        // that it carried no user info, because any user info would add "<user info>".
        QCOMPARE(posts, QStringList{name});
    }

    void annotateFlipsTheStoresMode()
    {
        StripRig rig;
        // Annotate mode is forced off so the idle symbol and texts are checked from a known state.
        rig.annotationStore.setAnnotateMode(false);
        QCOMPARE(rig.strip.annotateSymbol(), QStringLiteral("scribble"));
        QCOMPARE(rig.strip.annotateTooltip(), QStringLiteral("Annotate the app — drop markers + route to Claude / O"));
        QCOMPARE(rig.strip.annotateMenuTitle(), QStringLiteral("Annotate App"));
        // toggleAnnotate flips the annotation store's mode, and the strip's own flag, symbol,
        // tooltip and menu title follow the store.
        rig.strip.toggleAnnotate();
        QVERIFY(rig.annotationStore.annotateMode());
        QVERIFY(rig.strip.annotateMode());
        QCOMPARE(rig.strip.annotateSymbol(), QStringLiteral("scribble.variable"));
        QCOMPARE(rig.strip.annotateTooltip(),
                 QStringLiteral("Annotate ON — click anywhere to drop a marker. Click again to disable."));
        QCOMPARE(rig.strip.annotateMenuTitle(), QStringLiteral("Turn Off Annotation"));
        rig.strip.toggleAnnotate();
        QVERIFY(!rig.annotationStore.annotateMode());
    }

    void recordStartsAndStopsTheRecorder()
    {
        QTemporaryDir bin;
        // The override is set before the rig is built, so the strip launches the script just
        // written.
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, writeStripRecorder(bin.path()));
        StripRig rig;
        QCOMPARE(rig.strip.recordSymbol(), QStringLiteral("record.circle"));
        QCOMPARE(rig.strip.recordTooltip(), QStringLiteral("Remember — record this session (screen + sound)"));
        QCOMPARE(rig.strip.recordMenuTitle(), QStringLiteral("Record Session"));
        rig.strip.toggleRecording();
        // isRecording turns true only once the process has started, hence the wait.
        QTRY_VERIFY(rig.strip.isRecording());
        QCOMPARE(rig.strip.recordSymbol(), QStringLiteral("stop.circle.fill"));
        QCOMPARE(rig.strip.recordTooltip(), QStringLiteral("Recording session — click to stop & save"));
        QCOMPARE(rig.strip.recordMenuTitle(), QStringLiteral("Stop Recording"));
        // The second toggle ends the recording. The script exits only on reading q or at the end
        // of input.
        rig.strip.toggleRecording();
        QTRY_VERIFY(!rig.strip.isRecording());
        QCOMPARE(rig.strip.recordSymbol(), QStringLiteral("record.circle"));

        // A recorder that cannot start keeps the idle look.
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, bin.filePath(QStringLiteral("missing/ffmpeg")));
        rig.strip.toggleRecording();
        // The 200 ms wait gives a failed launch time to show. The strip must stay idle and keep
        // the "Record Session" title throughout.
        QTest::qWait(200);
        QVERIFY(!rig.strip.isRecording());
        QCOMPARE(rig.strip.recordMenuTitle(), QStringLiteral("Record Session"));
    }

    void cameraButtonOpensThePopoverAndStartsTheCameraOnce()
    {
        StripRig rig;
        QCOMPARE(rig.strip.cameraTooltip(), QStringLiteral("Connect camera vision lane"));
        rig.strip.clickCamera();
        QVERIFY(rig.strip.cameraPopoverOpen());
        // The camera starts asynchronously after the first open, so the test waits for it.
        QTRY_VERIFY(rig.camera->isRunning());
        QCOMPARE(rig.strip.cameraTooltip(), QStringLiteral("Camera connected — open preview"));
        rig.strip.clickCamera();
        QVERIFY(!rig.strip.cameraPopoverOpen());
        QTest::qWait(100);
        // Closing the popover does not stop the camera; the 100 ms wait shows it is not stopped
        // later either.
        QVERIFY(rig.camera->isRunning());
        // Opening while it runs does not start it again; rapid clicks end
        // where the last one leaves the popover.
        for (int i = 0; i < 7; ++i)
            rig.strip.clickCamera();
        // Seven clicks from closed end open, because each click toggles the popover.
        QVERIFY(rig.strip.cameraPopoverOpen());
        QTest::qWait(100);
        // opens counts how often the scripted device was opened, so 1 means the camera started
        // once across all the clicks.
        QCOMPARE(rig.cameraDevice->opens, 1);
    }

    void rapidClicksOnAStoppedCameraStartItOnce()
    {
        StripRig rig;
        for (int i = 0; i < 5; ++i)
            rig.strip.clickCamera();
        // Five clicks on a stopped camera leave the popover open, yet the device is opened only
        // once even though clicks arrive before the first start has finished.
        QVERIFY(rig.strip.cameraPopoverOpen());
        QTRY_VERIFY(rig.camera->isRunning());
        QTest::qWait(100);
        QCOMPARE(rig.cameraDevice->opens, 1);
    }

    void modelBrowserRequests()
    {
        StripRig rig;
        QSignalSpy opens(&rig.strip, &LoginStripModel::modelBrowserOpenChanged);
        // A hundred identical requests open the browser once; only the first changes
        // modelBrowserOpen, so the change signal fires once.
        for (int i = 0; i < 100; ++i)
            NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QVERIFY(rig.strip.modelBrowserOpen());
        QCOMPARE(opens.size(), 1);
        rig.strip.setModelBrowserOpen(false);
        NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QVERIFY(rig.strip.modelBrowserOpen());

        // A host that presents the browser itself: the strip stands aside.
        rig.strip.setModelBrowserOpen(false);
        // With presentsModelBrowser false, a request leaves the strip's flag false.
        rig.strip.setProperty("presentsModelBrowser", false);
        NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QVERIFY(!rig.strip.modelBrowserOpen());
    }

    void captionThroughTheStripsOwnCaptioner()
    {
        StripRig rig;
        // showFrame gives the camera a frame, so a capture has an image to send.
        rig.showFrame();
        // The 400 ms delay keeps the request in flight long enough to check cameraVisionInFlight
        // and to close the popover before the answer arrives.
        rig.ollama.on("POST", "/api/generate").respond(200, R"({"response": "A desk"})").after(400ms);
        // Another captioner on the same camera, as the canvas chip has.
        CameraCaptioner canvasChip;
        canvasChip.setCamera(rig.camera.get());
        canvasChip.setCluster(&rig.cluster);
        canvasChip.setCameraContext(&rig.cameraContext);

        rig.strip.setCameraPopoverOpen(true);
        rig.strip.captureCameraCaption();
        QVERIFY(rig.strip.cameraVisionInFlight());
        // Closing the popover cancels nothing.
        rig.strip.clickCamera();
        // The answer still reaches the strip's caption after the popover was closed.
        QTRY_COMPARE(rig.strip.cameraCaption().toString(), QStringLiteral("A desk"));
        QVERIFY(!rig.strip.cameraVisionInFlight());
        // The strip's captioner is separate from canvasChip's, so the chip's caption stays null.
        QVERIFY(canvasChip.cameraCaption().isNull());
        // The answer is also stored as the camera context's latest caption.
        QCOMPARE(rig.cameraContext.latestCaption(), std::optional<QString>(QStringLiteral("A desk")));
        const auto requests = rig.ollama.requestsTo(QStringLiteral("/api/generate"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].json()["model"].toString(), QStringLiteral("llava:7b"));
        QCOMPARE(requests[0].json()["prompt"].toString().size(), 211);
        // The request sends the camera's current frame as base64 PNG and asks for a non-streamed
        // reply.
        QCOMPARE(requests[0].json()["images"][0].toString(), *rig.camera->captureBase64PNG());
        QCOMPARE(requests[0].json()["stream"], QJsonValue(false));

        // An error object reads as the empty answer and leaves the agents' context alone.
        rig.ollama.on("POST", "/api/generate").respond(404, "{\"error\": \"model llava:7b not found\"}");
        rig.strip.clickCamera();
        rig.strip.captureCameraCaption();
        // The 404 error body is read as an empty answer, which shows the placeholder text.
        QTRY_COMPARE(rig.strip.cameraCaption().toString(), QStringLiteral("(camera vision returned empty)"));
        // The context keeps the earlier "A desk", so an empty answer never overwrites it.
        QCOMPARE(rig.cameraContext.latestCaption(), std::optional<QString>(QStringLiteral("A desk")));
        QVERIFY(canvasChip.cameraCaption().isNull());

        // The canvas chip's capture leaves the strip's caption alone.
        rig.ollama.on("POST", "/api/generate").respond(200, R"({"response": "The chip view"})");
        // waitFor blocks until the chip's capture coroutine finishes, so the chip's caption is set
        // before the checks that follow.
        QCoro::waitFor(canvasChip.captureCameraCaption());
        QCOMPARE(canvasChip.cameraCaption().toString(), QStringLiteral("The chip view"));
        QCOMPARE(rig.strip.cameraCaption().toString(), QStringLiteral("(camera vision returned empty)"));
    }
};

DZ_TEST(LoginStripModelTest)

#include "tst_LoginStripModel.moc"
