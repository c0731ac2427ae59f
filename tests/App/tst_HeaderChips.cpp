/*
 * Tests the canvas header's status chips: the sustained-dialogue chip's countdown, tooltip and
 * stop button, the today's-briefs chip's count of video files in the dailies folder, and the chips
 * together inside the main canvas scene. The unit tests drive the chip classes directly, with
 * fixed inputs or an injected clock. The canvas tests build a CanvasRig, expose real services to
 * QML by name, load MainCanvasV2 and look up chip items by object name. DialogueStudio gives each
 * test a real meeting service whose model servers never reply, so a started dialogue stays active
 * until the test stops it. The tests check visibility, texts, contrast against the rendered
 * header, row layout and what a click does to MainCanvasState, and they save header screenshots.
 */
#include "CanvasRig.h"
#include "DeviceRigs.h"

#include "Fleet/FleetFakes.h"
#include "support/PrivateSoundServer.h"

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/Contrast.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/MainCanvasState.h"
#include "App/PhoneWebAppServer.h"
#include "Capture/GlassesContextService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/MobileAppServerService.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"
#include "App/SustainedDialogueChip.h"
#include "App/TodaysBriefsChip.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "Cast/BriefFiles.h"
#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <ctime>

#include <QCoro/QCoroTask>

namespace {

// The folder the brief counter reads, under the current home directory; the tests here create,
// fill and delete it.
QString dailiesFolder()
{
    return QDir::homePath() + QStringLiteral("/Downloads/cast-talking-heads/dailies");
}

// The seven labels the header counts against, which is why every count reads "N/7"; the counts
// test also requires BriefFiles::labels() to equal this list in this order.
const QStringList briefLabels{"overlord", "zoruviz", "companion", "designer", "o", "videdi", "lex"};

// Writes a small file for each name inside the dailies folder; the names come from briefNames.
void writeBriefs(const QStringList &names)
{
    for (const QString &name : names)
        writeFile(dailiesFolder() + u'/' + name, "video");
}

// Builds one file name per label, for example label "lex" and date text D give "lex-daily-D.mp4";
// by default it covers all seven labels.
QStringList briefNames(const QString &date, const QStringList &labels = briefLabels)
{
    QStringList names;
    for (const QString &label : labels)
        names << label + QStringLiteral("-daily-") + date + QStringLiteral(".mp4");
    return names;
}

// The real meeting service with the real engine, over Ollama fakes on
// loopback that take every turn and never answer, so a dialogue runs until
// it is stopped.
struct DialogueStudio
{
    // Stands in for this machine's model server; the second fake sits on another loopback address
    // so the two endpoints stay distinct.
    FakeHttpServer mac{QStringLiteral("127.0.0.1")};
    FakeHttpServer lan{QStringLiteral("127.0.0.2")};
    // The chat model is built over this cluster client and the meeting is attached to both in the
    // constructor.
    ClusterClient cluster;
    ChatViewModel chat{cluster};
    OllamaCatalogService catalog;
    MeetingService meeting;

    DialogueStudio()
    {
        // Points both model endpoints at the fakes, so nothing in the meeting engine reaches a
        // real server.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, lan.baseUrl().toString());
        // Each fake lists no models and holds every generate and chat request open, so a dialogue
        // turn never completes.
        for (FakeHttpServer *server : {&mac, &lan}) {
            server->on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
            server->on("POST", "/api/generate").neverAnswer();
            server->on("POST", "/api/chat").neverAnswer();
        }
        // The last two collaborators are left null; these tests only need the chat, cluster and
        // catalog.
        meeting.attach(&chat, &cluster, &catalog, nullptr, nullptr);
    }
};

} // namespace

// The dialogue chip's texts, and its stop on a real timed dialogue.
class SustainedDialogueChipTest : public QObject
{
    Q_OBJECT
private slots:
    // The countdown is minutes and two-digit seconds: 75 s is 1 min 15 s, giving "1:15", while
    // 3600 s reads "60:00" because minutes are never folded into hours; zero and negative times
    // both clamp to "0:00".
    void countdown_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("75 s") << qint64(75) << "1:15";
        QTest::newRow("5 s") << qint64(5) << "0:05";
        QTest::newRow("an hour") << qint64(3600) << "60:00";
        QTest::newRow("end passed") << qint64(0) << "0:00";
        QTest::newRow("below zero") << qint64(-4) << "0:00";
    }
    void countdown()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, shown);
        QCOMPARE(SustainedDialogueChip::dialogueCountdown(seconds), shown);
    }

    // Participant ids are shown as titles joined by " · ": plain ids are capitalised part by part
    // ("guest-agent" becomes "Guest-Agent"), "overlord" has its own title, and an empty list
    // leaves an empty slot before the separator.
    void tooltip_data()
    {
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<int>("turns");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("two agents") << QStringList{"designer", "companion"} << 3
                                    << "Sustained dialogue: Designer · Companion · captured 3 turns so far. Click to "
                                       "stop early.";
        QTest::newRow("titles of their own") << QStringList{"overlord", "guest-agent"} << 0
                                             << "Sustained dialogue: M · Guest-Agent · captured 0 turns so far. Click "
                                                "to stop early.";
        QTest::newRow("nobody") << QStringList{} << 1
                                << "Sustained dialogue:  · captured 1 turns so far. Click to stop early.";
    }
    void tooltip()
    {
        QFETCH(QStringList, participants);
        QFETCH(int, turns);
        QFETCH(QString, tooltip);
        QCOMPARE(SustainedDialogueChip::dialogueTooltip(participants, turns), tooltip);
    }

    // Three stages: no meeting service, an ordinary meeting, then a timed one that the chip itself
    // stops.
    void showsOnlyForATimedDialogueAndStopsIt()
    {
        SustainedDialogueChip chip;
        QVERIFY(!chip.shown()); // no meeting service: never shown
        // The rig is built after the chip, so the chip's first state is checked with no service at
        // all.
        DialogueStudio rig;
        chip.setMeeting(&rig.meeting);
        QVERIFY(!chip.shown());

        // An ordinary meeting has no end time, so the chip must stay hidden even though the
        // service is active.
        rig.meeting.start(QStringLiteral("an ordinary meeting"), {"designer", "companion"}, 1, false);
        QVERIFY(rig.meeting.isActive());
        QVERIFY(!chip.shown());
        rig.meeting.stop();
        // Waits until the ordinary meeting is really over, so the sustained start below begins
        // from an idle service.
        QTRY_VERIFY(!rig.meeting.isActive());

        // The spy is set up before the start so that change signals emitted during the start are
        // counted.
        QSignalSpy looks(&chip, &SustainedDialogueChip::looksChanged);
        // A 75-second dialogue must show "1:15" at once: these checks do not wait for the event
        // loop.
        rig.meeting.startSustained(QStringLiteral("pricing"), {"designer", "companion"}, 75, false);
        QVERIFY(chip.shown());
        QCOMPARE(chip.countdown(), QStringLiteral("1:15"));
        QVERIFY(chip.tooltip().startsWith(QStringLiteral("Sustained dialogue: Designer · Companion · captured ")));
        QVERIFY(looks.count() > 0);
        // Stopping through the chip must end the meeting and hide the chip immediately, with no
        // event-loop turn in between.
        chip.stop();
        QVERIFY(!rig.meeting.isActive());
        QVERIFY(!chip.shown());
    }
};

// Today's brief videos as the header counts them, by the UTC date the
// briefing service names them with.
class TodaysBriefsChipTest : public QObject
{
    Q_OBJECT
    QByteArray m_zone;

private slots:
    // With the zone set to Los Angeles, the local calendar day differs from the UTC day at the
    // clock's hour; tzset makes the C library pick up the new TZ value.
    void initTestCase()
    {
        m_zone = qgetenv("TZ");
        qputenv("TZ", "America/Los_Angeles");
        ::tzset();
    }
    void cleanupTestCase()
    {
        // An empty saved value is treated as unset, so TZ is removed rather than set to an empty
        // string.
        if (m_zone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        ::tzset();
    }
    // Runs before every test function and data row, so files from one row never count in the next.
    void init() { QDir(dailiesFolder()).removeRecursively(); }

    // The fixed clock is 01:00 UTC, which is the previous evening in local time. Files named with
    // the UTC day count 7/7, and files named with the day before count 0/7, so the count must
    // follow the UTC date.
    void counts_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("shown");
        // 17:00 on a winter day in Los Angeles is 01:00 UTC on the next day.
        QTest::newRow("no folder") << QStringList{} << "0/7";
        QTest::newRow("all seven for today") << briefNames("2025-01-16") << "7/7";
        QTest::newRow("all seven for yesterday") << briefNames("2025-01-15") << "0/7";
        // Only exact labels count: a longer id that merely starts with a label is not one of the
        // seven.
        QTest::newRow("an agent id in place of its label") << briefNames("2025-01-16", {"zoruviz-claude"}) << "0/7";
        QTest::newRow("two of them") << briefNames("2025-01-16", {"zoruviz", "o"}) << "2/7";
    }
    void counts()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, shown);
        writeBriefs(files);
        TodaysBriefsChip chip;
        // The injected clock replaces the real time, so every row sees the same instant.
        chip.setClock([] { return QDateTime(QDate(2025, 1, 16), QTime(1, 0), Qt::UTC); });
        QCOMPARE(chip.countText(), shown);
        QCOMPARE(BriefFiles::labels(), briefLabels);
        QCOMPARE(BriefFiles::briefDate(QDateTime(QDate(2025, 1, 16), QTime(1, 0), Qt::UTC)),
                 QStringLiteral("2025-01-16"));
    }

    // Checks that only regular files with a brief's exact name count, whatever else the folder
    // path or folder holds.
    void strangeFoldersCountOnlyRealVideos()
    {
        const QDateTime now(QDate(2025, 1, 16), QTime(12, 0), Qt::UTC);
        // The dailies path is a regular file.
        writeFile(dailiesFolder(), "not a folder");
        QCOMPARE(BriefFiles::countTodaysBriefs(now), 0);
        QVERIFY(QFile::remove(dailiesFolder()));
        // Dangling links and folders named like briefs, among many other files.
        QVERIFY(QDir().mkpath(dailiesFolder()));
        const QStringList today = briefNames("2025-01-16");
        // QFile::link takes the target first, so the link carries the first brief's name and
        // points at a file that is never created.
        QVERIFY(QFile::link(dailiesFolder() + "/gone.mp4", dailiesFolder() + u'/' + today.at(0)));
        // A folder carrying the second brief's name must not count either.
        QVERIFY(QDir().mkpath(dailiesFolder() + u'/' + today.at(1)));
        writeBriefs({today.at(2)});
        // Two thousand extra files whose names match no label, so the count has to pick the brief
        // out of a large listing.
        for (int i = 0; i < 2000; ++i)
            writeFile(dailiesFolder() + QStringLiteral("/other-%1.mp4").arg(i), "x");
        // Only the third name, written as a regular file, is counted.
        QCOMPARE(BriefFiles::countTodaysBriefs(now), 1);
    }

    // Uses the real clock, and init has already removed the folder, so the chip must notice files
    // created under a folder that did not exist when it started.
    void aVideoWrittenMeanwhileIsCountedAtOnce()
    {
        TodaysBriefsChip chip;
        chip.setClock([] { return QDateTime::currentDateTimeUtc(); });
        QCOMPARE(chip.count(), 0);
        const QString date = BriefFiles::briefDate();
        // The folder does not exist yet: its parents are watched.
        writeBriefs(briefNames(date, {"designer"}));
        // QTRY waits because the new file reaches the chip through change notification, not
        // through a direct call.
        QTRY_COMPARE(chip.countText(), QStringLiteral("1/7"));
        writeBriefs(briefNames(date, {"lex"}));
        QTRY_COMPARE(chip.countText(), QStringLiteral("2/7"));
    }

    void aClickOpensTheDesignersBriefs()
    {
        // The canvas state records which agent's dashboard and which tab a click asks for.
        MainCanvasState canvas;
        TodaysBriefsChip chip;
        chip.open(); // no canvas: nothing
        chip.setCanvasState(&canvas);
        chip.open();
        QCOMPARE(canvas.soulDashboardAgent().toString(), QStringLiteral("designer"));
        QCOMPARE(canvas.soulDashboardInitialTab(), QStringLiteral("briefs"));
    }
};

// The three chips in the canvas header, with the real services behind them.
class HeaderChipsInCanvasTest : public QObject
{
    Q_OBJECT
private slots:
    // All three chips inside the real canvas scene: their idle texts, their texts after each input
    // changes, contrast, and what a click does.
    void threeChipsReadAndAnswer()
    {
        CanvasRig canvasRig;
        DialogueStudio dialogue;
        QmlEnvironment::expose(dialogue.meeting, "MeetingService");
        VoiceCaptureTagsService tags;
        QmlEnvironment::expose(tags, "VoiceCaptureTagsService");
        // Nothing here runs init, so the dailies folder is cleared by hand to make the count start
        // at "0/7".
        QDir(dailiesFolder()).removeRecursively();

        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY(scene.ready());
        // Reads the "text" property of the scene item with the given object name.
        const auto text = [&](const char *name) { return scene.find(name)->property("text").toString(); };
        QVERIFY(!scene.find("sustainedDialogueChip")->isVisible());
        QCOMPARE(text("voiceCaptureTagChipTitle"), QStringLiteral("Tag capture"));
        QCOMPARE(text("todaysBriefsChipTitle"), QStringLiteral("Today's briefs"));
        QCOMPARE(text("todaysBriefsChipDetail"), QStringLiteral("0/7"));
        QCOMPARE(scene.find("todaysBriefsChip")->property("tooltip").toString(),
                 QStringLiteral("Watch today's animated daily briefs (Soul Dashboard \u2192 Briefs)"));

        // Changes each chip's input in turn: two tags, one recorded turn, two of today's briefs
        // and a 75-second dialogue.
        tags.setTagsFromString(QStringLiteral("acme, retail"));
        tags.recordTurn(QStringLiteral("user"), std::nullopt, QStringLiteral("hello"), QStringLiteral("typed"));
        writeBriefs(briefNames(BriefFiles::briefDate(), {"zoruviz", "o"}));
        dialogue.meeting.startSustained(QStringLiteral("pricing"), {"designer", "companion"}, 75, false);
        QTRY_VERIFY(scene.find("sustainedDialogueChip")->isVisible());
        QCOMPARE(text("sustainedDialogueChipTitle"), QStringLiteral("Dialogue"));
        QCOMPARE(text("sustainedDialogueChipDetail"), QStringLiteral("1:15"));
        QCOMPARE(text("voiceCaptureTagChipTitle"), QStringLiteral("acme + retail"));
        // The tag chip's detail counts recorded turns; the single turn recorded above gives "· 1".
        QCOMPARE(text("voiceCaptureTagChipDetail"), QStringLiteral("· 1"));
        // The brief count arrives through file watching, so the test waits for it instead of
        // reading it once.
        QTRY_COMPARE(text("todaysBriefsChipDetail"), QStringLiteral("2/7"));

        scene.waitForLayout();
        // Saves only the top 62 pixels of the 1280-wide window, the header strip with the chips.
        QVERIFY(scene.window().grabWindow().copy(0, 0, 1280, 62).save(screenshotPath("header-chips.png")));
        // For each chip text, measures the worst contrast ratio against what is rendered behind it
        // and requires at least the item's required ratio; a failure names the item and the
        // measured ratio.
        for (const char *name : {"sustainedDialogueChipTitle", "sustainedDialogueChipDetail", "voiceCaptureTagChipTitle",
                                 "voiceCaptureTagChipDetail", "todaysBriefsChipTitle", "todaysBriefsChipDetail"}) {
            QQuickItem *item = scene.find(name);
            const double worst = Contrast::worstBehind(scene.window(), item);
            QVERIFY2(worst >= Contrast::required(item), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }

        // Clicking the dialogue chip stops the meeting; both the stop and the chip hiding are
        // awaited.
        scene.click(QmlScene::centreOf(scene.find("sustainedDialogueChip")));
        QTRY_VERIFY(!dialogue.meeting.isActive());
        QTRY_VERIFY(!scene.find("sustainedDialogueChip")->isVisible());

        // Clicking the briefs chip must open the designer's dashboard on its briefs tab, as the
        // unit test does without a scene.
        scene.click(QmlScene::centreOf(scene.find("todaysBriefsChip")));
        MainCanvasState *canvas = stateOf(scene);
        QTRY_COMPARE(canvas->soulDashboardAgent().toString(), QStringLiteral("designer"));
        QCOMPARE(canvas->soulDashboardInitialTab(), QStringLiteral("briefs"));
    }
};

// All nine chips over the studio's own services, their inputs faked: the
// memory guard on a meminfo file, the glasses router and the speaker routing
// on a sound server of the test's own, the glasses context on a companion's
// file, the paired phone on loopback and the canvas's phone web-app server.
class DeviceChipsInCanvasTest : public QObject
{
    Q_OBJECT
private slots:
    // Checks that all nine chips show their devices' state from faked inputs, pass the contrast
    // check, and open their sheets or menu when clicked.
    void nineChipsShowTheDevicesAndOpenTheirSheets()
    {
        CanvasRig canvasRig;
        DialogueStudio dialogue;
        QmlEnvironment::expose(dialogue.meeting, "MeetingService");
        VoiceCaptureTagsService tags;
        QmlEnvironment::expose(tags, "VoiceCaptureTagsService");

        MemoryRig memory;
        // The figures are expected as "3.2/16GB": the 15.9 total is shown rounded to 16.
        memory.setMemory(15.9, 3.2);
        MemoryPressureGuard guard(memory.options());
        // The guard starts before it is exposed, so the chip reads a figure that has already been
        // taken.
        guard.start();
        QmlEnvironment::expose(guard, "MemoryPressureGuard");

        PrivateSoundServer sound;
        QVERIFY(sound.isRunning());
        // The routing services run the sound server's command-line tool under this name, against
        // the test's own server.
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        // Two silent sinks: one marked as an internal device and one named as the speaker, which
        // is made the default so the speaker chip starts out "live".
        QVERIFY(sound.addNullSink("desk", "Desk Speakers", {{"device.form_factor", "internal"}}));
        QVERIFY(sound.addNullSink("kitchen", "Kitchen HomePod"));
        QVERIFY(sound.setDefaultSink("kitchen"));
        GlassesAudioRouter glassesAudio;
        QmlEnvironment::expose(glassesAudio, "GlassesAudioRouter");
        HomePodRoutingService homePod;
        // The first refresh finishes before the scene loads, so the chip starts with the current
        // output.
        QCoro::waitFor(homePod.refresh());
        // It polls, as in the studio: a read that a loaded machine lets time
        // out is made good by the next round, not left standing.
        homePod.start();
        QmlEnvironment::expose(homePod, "HomePodRoutingService");

        // Clears the learning folder so that only the scene written next is there when the service
        // attaches.
        QDir(AppPaths::learningDir()).removeRecursively();
        GlassesContextService glassesContext(AppPaths::learningDir());
        // The scene text is written before the service attaches, so it is present from the start.
        writeGlassesScene("a red mug on a wooden desk");
        glassesContext.attach();
        QmlEnvironment::expose(glassesContext, "GlassesContextService");

        PairedPhone phone;
        // Finds the paired phone described by ablePhone; its service feeds the phone compute chip.
        QVERIFY(phone.find(ablePhone));
        QmlEnvironment::expose(phone.service, "IPhoneComputeService");

        // Listening on port 0 takes a free port; it is closed again so the phone web-app server
        // can bind that number.
        QTcpServer portProbe;
        QVERIFY(portProbe.listen(QHostAddress::Any, 0));
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(portProbe.serverPort()));
        portProbe.close();
        MainCanvasState::setMobileAppServerFactory(&PhoneWebAppServer::make);
        // Clears the factory when the test ends, so later tests do not build a phone web-app
        // server.
        const auto noServerAfter = qScopeGuard([] { MainCanvasState::setMobileAppServerFactory({}); });
        // Starting the dialogue before the scene loads lets the dialogue chip count among the nine
        // from the first layout.
        dialogue.meeting.startSustained(QStringLiteral("pricing"), {"designer", "companion"}, 75, false);

        QmlScene scene("MainCanvasV2 { width: 1680; height: 800 }", {1680, 800});
        QVERIFY(scene.ready());
        QQuickItem *row = scene.find("statusChips");
        // Counts the row's children that are visible; the test waits until all nine are.
        const auto visibleChips = [row] {
            int shown = 0;
            for (QQuickItem *child : row->childItems())
                shown += child->isVisible() ? 1 : 0;
            return shown;
        };
        QTRY_COMPARE(visibleChips(), 9);
        const auto text = [&](const char *name) { return scene.find(name)->property("text").toString(); };
        const auto tooltip = [&](const char *name) { return scene.find(name)->property("tooltip").toString(); };

        QCOMPARE(text("ramPressureChipFigures"), QStringLiteral("3.2/16GB"));
        QVERIFY(!scene.find("ramPressureChipNote")->isVisible());
        QCOMPARE(scene.find("ramPressureChipSymbol")->property("name").toString(), QStringLiteral("memorychip"));
        QCOMPARE(tooltip("ramPressureChip"), QStringLiteral("System memory · RAM low · recommended: smallLocal. "));

        // The chip shows a shortened form of the scene text, while the tooltip below carries all
        // of it.
        QTRY_COMPARE(text("glassesChipStatus"), QStringLiteral("seeing a red mug on"));
        QCOMPARE(text("glassesChipTitle"), QStringLiteral("Meta glasses"));
        QCOMPARE(tooltip("glassesChip"), QStringLiteral("Glasses connected · seeing a red mug on a wooden desk"));

        QTRY_COMPARE(text("mobileInstallChipStatus"), QStringLiteral("scan"));
        QCOMPARE(text("mobileInstallChipTitle"), QStringLiteral("iPhone app"));
        QCOMPARE(tooltip("mobileInstallChip"), QStringLiteral("Scan to open Dazeror Mobile on your iPhone."));

        QCOMPARE(text("iphoneComputeChipTitle"), QStringLiteral("iPhone"));
        // The detail text and symbol come from the paired phone fake and are compared as they are.
        QCOMPARE(text("iphoneComputeChipDetail"), QStringLiteral("STT·emb·ack·🔋85%"));
        QCOMPARE(scene.find("iphoneComputeChipSymbol")->property("name").toString(), QStringLiteral("iphone.gen3"));

        // "live" in the title goes with the default sink being the speaker; the detail names that
        // sink's description.
        QCOMPARE(text("homePodChipTitle"), QStringLiteral("HomePod · live"));
        QCOMPARE(text("homePodChipDetail"), QStringLiteral("Kitchen HomePod"));
        QCOMPARE(tooltip("homePodChip"),
                 QStringLiteral("Route this computer's audio output to HomePod / Apple TV via AirPlay. Once selected, "
                                "music, agent F5-TTS voice, and talking-head MP4 audio all play on the speaker. Mic "
                                "input stays on this computer / AirPods / Meta glasses."));

        scene.waitForLayout();
        QVERIFY(scene.window().grabWindow().copy(0, 0, 1680, 62).save(screenshotPath("header-device-chips.png")));
        for (const char *name : {"ramPressureChipFigures", "glassesChipTitle", "glassesChipStatus",
                                 "mobileInstallChipTitle", "mobileInstallChipStatus", "iphoneComputeChipTitle",
                                 "iphoneComputeChipDetail", "homePodChipTitle", "homePodChipDetail"}) {
            QQuickItem *item = scene.find(name);
            const double worst = Contrast::worstBehind(scene.window(), item);
            QVERIFY2(worst >= Contrast::required(item), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }

        MainCanvasState *canvas = stateOf(scene);
        scene.click(QmlScene::centreOf(scene.find("glassesChip")));
        QTRY_VERIFY(canvas->showingGlassesConnect());
        // A sheet host counts as open when its "current" object is not null.
        const auto sheetOpen = [&](const char *host) {
            return scene.find<QObject>(host)->property("current").value<QObject *>() != nullptr;
        };
        QTRY_VERIFY(sheetOpen("glassesConnectSheetHost"));
        // Closing through the canvas state rather than a click checks that the host follows the
        // state in both directions.
        canvas->setShowingGlassesConnect(false);
        QTRY_VERIFY(!sheetOpen("glassesConnectSheetHost"));
        scene.click(QmlScene::centreOf(scene.find("mobileInstallChip")));
        QTRY_VERIFY(canvas->showingMobileInstall());
        QTRY_VERIFY(sheetOpen("mobileInstallSheetHost"));
        canvas->setShowingMobileInstall(false);
        QTRY_VERIFY(!sheetOpen("mobileInstallSheetHost"));

        // The speaker menu: the current speaker, then the way back.
        scene.click(QmlScene::centreOf(scene.find("homePodChip")));
        QQuickItem *back = nullptr;
        // The menu items are searched below the window's content item; the assignment inside QTRY
        // keeps the found "way back" item for the click below.
        QTRY_VERIFY((back = QmlScene::itemBelow(scene.window().contentItem(), "homePodBuiltIn")) && back->isVisible());
        QQuickItem *speaker = QmlScene::itemBelow(scene.window().contentItem(), "homePodSpeaker");
        // The current speaker is marked both in its title and by its check symbol.
        QCOMPARE(speaker->property("title").toString(), QStringLiteral("Kitchen HomePod · active"));
        QCOMPARE(speaker->property("symbol").toString(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("header-speaker-menu.png")));
        scene.click(QmlScene::centreOf(back));
        // The way back runs the sound server's command-line tool four times.
        QTRY_VERIFY2_WITH_TIMEOUT(text("homePodChipTitle") == QStringLiteral("HomePod"),
                                  qPrintable(QStringLiteral("title \"%1\", routing error \"%2\", output \"%3\"")
                                                 .arg(text("homePodChipTitle"), homePod.lastError().value_or(QString()),
                                                      homePod.currentOutputDeviceName().value_or(QString()))),
                                  30000);
        // After routing back, the detail no longer names a speaker.
        QCOMPARE(text("homePodChipDetail"), QString());
        // Stops the dialogue before the services and the rig are destroyed.
        dialogue.meeting.stop();
    }
};

// The header's status row: its nine places in order, and hidden chips taking
// no room, whatever the dialogue's state.
class StatusChipRowTest : public QObject
{
    Q_OBJECT
private slots:
    void ordersAndHidesItsChips_data()
    {
        QTest::addColumn<int>("dialogue"); // 0 none, 1 without an end time, 2 timed
        QTest::addColumn<QStringList>("shown");
        // With only the meeting and tag services exposed, the test expects the memory, phone
        // compute and speaker chips to stay hidden.
        const QStringList withoutDialogue{"glassesChip", "mobileInstallChip", "cameraVisionChip", "voiceCaptureTagChip",
                                          "todaysBriefsChip"};
        QTest::newRow("no dialogue") << 0 << withoutDialogue;
        QTest::newRow("dialogue without an end time") << 1 << withoutDialogue;
        QTest::newRow("timed dialogue") << 2
                                        << QStringList{"glassesChip", "mobileInstallChip", "cameraVisionChip",
                                                       "sustainedDialogueChip", "voiceCaptureTagChip",
                                                       "todaysBriefsChip"};
    }

    // Loads the canvas for each dialogue state and checks both the fixed order of all nine places
    // and which of them are visible.
    void ordersAndHidesItsChips()
    {
        QFETCH(int, dialogue);
        QFETCH(QStringList, shown);
        CanvasRig canvasRig;
        DialogueStudio studio;
        QmlEnvironment::expose(studio.meeting, "MeetingService");
        VoiceCaptureTagsService tags;
        QmlEnvironment::expose(tags, "VoiceCaptureTagsService");
        // The dialogue starts before the scene loads, so the row's first layout already reflects
        // it.
        if (dialogue == 1)
            studio.meeting.start(QStringLiteral("an ordinary meeting"), {"designer", "companion"}, 1, false);
        else if (dialogue == 2)
            studio.meeting.startSustained(QStringLiteral("pricing"), {"designer", "companion"}, 75, false);

        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY(scene.ready());
        QQuickItem *row = scene.find("statusChips");
        // Collects every child's name, visible or not, so the order is checked whatever is shown.
        QStringList places;
        for (QQuickItem *child : row->childItems())
            places << child->objectName();
        QCOMPARE(places, (QStringList{"ramPressureChip", "glassesChip", "mobileInstallChip", "cameraVisionChip",
                                      "iphoneComputeChip", "sustainedDialogueChip", "voiceCaptureTagChip",
                                      "homePodChip", "todaysBriefsChip"}));

        const auto visibleNames = [row] {
            QStringList names;
            for (QQuickItem *child : row->childItems())
                if (child->isVisible())
                    names << child->objectName();
            return names;
        };
        // Visibility can follow the services a little later, so the comparison is retried.
        QTRY_COMPARE(visibleNames(), shown);
        scene.waitForLayout();

        // Shown chips sit side by side 8 apart from the row's start: a hidden
        // place leaves no gap, and the row is exactly as wide as its chips.
        qreal x = 0;
        // With widths 100 and 50, the chips must sit at x 0 and 108, and x ends at 166.
        for (const QString &name : shown) {
            QQuickItem *chip = scene.find(qPrintable(name));
            QVERIFY(chip->width() > 0);
            QTRY_COMPARE(chip->x(), x);
            x += chip->width() + 8;
        }
        // The last chip adds no spacing after it, so the row's width is x minus 8: 158 in the
        // example above.
        QTRY_COMPARE(row->implicitWidth(), x - 8);
        // Stops a started dialogue before the studio is destroyed.
        if (dialogue)
            studio.meeting.stop();
    }
};

DZ_TEST(DeviceChipsInCanvasTest)
DZ_TEST(HeaderChipsInCanvasTest)
DZ_TEST(StatusChipRowTest)
DZ_TEST(SustainedDialogueChipTest)
DZ_TEST(TodaysBriefsChipTest)

#include "tst_HeaderChips.moc"
