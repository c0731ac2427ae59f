/*
 * Runs two studio-level tests that share a helper building voice output entirely from fakes. The
 * first constructs the app with a voice toolchain installed and no cloud keys. It then checks the
 * active tier label right after construction, and again after the watchdog's first failed probe
 * against a closed port. The second sets up a private sound server whose default sink carries a
 * glasses description. It then checks that the app reports a live glasses session and that one
 * sent chat turn writes a single capture record tagged as glasses-live.
 */
#include "support/FakeHttpServer.h"
#include "support/PrivateSoundServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Capture/CaptureService.h"
#include "Chat/ChatViewModel.h"
#include "Core/KeychainHelper.h"
#include "Platform/Endpoints.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"
#include "VoiceOutput/VoiceFakes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Every layer is a fake and the last one is null. Both tests pass this function as the
// `makeVoiceOutput` factory.
std::unique_ptr<VoiceOutputService> quietVoice()
{
    VoiceOutputService::Layers layers{std::make_shared<FakeAudioPlayerFactory>(), std::make_shared<FakeSystemVoices>(),
                                      std::make_shared<FakeSynthesizer>(), std::make_shared<FakePersonalVoice>(),
                                      nullptr};
    return std::make_unique<VoiceOutputService>(layers);
}

} // namespace

// The voice output's health check in the running studio, against the closed
// port of the temporary home: with the cloned voice as the tier that speaks,
// the first failed probe names itself in the voice label.
class DaemonHealthInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void theFirstFailedProbeShowsInTheLabel()
    {
        // The toolchain is installed before the app is constructed, because the tier label is read
        // immediately after construction.
        VoiceFiles::installToolchain({QStringLiteral("companion"), QStringLiteral("designer")});
        // No cloud key: the keyring is shared with the test classes that store them.
        QVERIFY(!KeychainHelper::hasValue(VoiceOutputService::elevenLabsAccount));
        // Both key checks must pass; otherwise a stored cloud key could make a different tier the
        // active one.
        QVERIFY(!KeychainHelper::hasValue(VoiceOutputService::openAIAccount));
        TempHome::writeFinishedProfile();
        RodozizUvezirApp::Options options;
        options.makeVoiceOutput = quietVoice;
        RodozizUvezirApp app(options);
        // Read before the window is shown or startup has run.
        QCOMPARE(app.voiceOutput().activeTierLabel(), QStringLiteral("F5-TTS cloned · local"));
        QVERIFY(app.showMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 30000);
        QVERIFY(app.startup()->trace().contains(3));
        // The watchdog runs, but the daemon is not alive because the endpoint is a closed port.
        QVERIFY(app.voiceWatchdog().isRunning());
        QVERIFY(!app.voiceWatchdog().alive());
        // Waits up to 30 s for the first failed probe, counted as 1 of 3, to replace the label.
        QTRY_COMPARE_WITH_TIMEOUT(app.voiceOutput().activeTierLabel(),
                                  QStringLiteral("Cloned voice · probing (1/3 fails)"), 30000);
        QVERIFY(!app.voiceOutput().f5DaemonReady());
    }
};

// A turn taken while the desktop's default output is a pair of glasses is
// captured as a live glasses session.
class GlassesInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aTurnOnTheGlassesIsCapturedAsLive()
    {
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        // The sinks and the default are created before the app is built, so the app finds the
        // glasses already set as the default output.
        QVERIFY(server.addNullSink(QStringLiteral("glasses"), QStringLiteral("Ray-Ban Meta 0A1B")));
        QVERIFY(server.addNullSink(QStringLiteral("kitchen"), QStringLiteral("Kitchen HomePod")));
        QVERIFY(server.setDefaultSink(QStringLiteral("glasses")));
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        FakeHttpServer router;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        // A canned reply lets `sendAndWait` complete without a real router.
        router.on("POST", "/route").respondJson({{"text", "Seen through your glasses."}});
        TempHome::writeFinishedProfile();

        RodozizUvezirApp::Options options;
        options.makeVoiceOutput = quietVoice;
        RodozizUvezirApp app(options);
        QVERIFY(app.showMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 30000);
        const QList<int> &trace = app.startup()->trace();
        // The eight trace entries starting at the first 7 must run 7 to 14 in order. If 7 is
        // absent, `indexOf` gives -1 and the slice no longer matches.
        QCOMPARE(trace.mid(trace.indexOf(7), 8), (QList<int>{7, 8, 9, 10, 11, 12, 13, 14}));
        // The chat holds a pointer to the app's own `glassesAudio` instance, not a separate copy.
        QCOMPARE(app.chat().glassesAudio(), &app.glassesAudio());
        QTRY_VERIFY_WITH_TIMEOUT(app.glassesAudio().isLiveGlassesSession(), 20000);
        QCOMPARE(app.glassesAudio().pairedDeviceName(), std::optional<QString>("Ray-Ban Meta 0A1B"));
        QTRY_COMPARE_WITH_TIMEOUT(app.homePod().availableHomePods().size(), 1, 20000);
        QCOMPARE(app.homePod().currentOutputDeviceName(), std::optional<QString>("Ray-Ban Meta 0A1B"));

        // Blocks until the send coroutine finishes, so the capture can be checked afterwards.
        QCoro::waitFor(app.chat().sendAndWait(QStringLiteral("what am I looking at")));
        // The capture path is derived from the current UTC time.
        QFile captures(CaptureService::localPath(QDateTime::currentDateTimeUtc()));
        QTRY_VERIFY_WITH_TIMEOUT(captures.exists() && captures.size() > 0, 20000);
        QVERIFY(captures.open(QIODevice::ReadOnly));
        // The data is trimmed first so that a trailing newline does not count as a second record;
        // exactly one line means one record for the one turn.
        const QList<QByteArray> lines = captures.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        // The source value is split at the first colon, and only the tag before it is compared.
        const QJsonObject record = QJsonDocument::fromJson(lines.constFirst()).object();
        // The capture tag, then the lane that answered.
        QCOMPARE(record.value(QStringLiteral("source")).toString().section(QLatin1Char(':'), 0, 0),
                 QStringLiteral("glasses-live"));
    }
};

DZ_TEST(DaemonHealthInStudioTest)
DZ_TEST(GlassesInStudioTest)
#include "tst_VoiceServicesInStudio.moc"
