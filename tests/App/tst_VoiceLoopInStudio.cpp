#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/SpeechTesting.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "Core/QmlScene.h"
#include "Platform/Endpoints.h"
#include "Platform/FileAudioInput.h"
#include "Platform/NotificationCenter.h"
#include "VoiceInput/BargeInService.h"
#include "VoiceInput/SpeechService.h"
#include "VoiceInput/VoiceModeService.h"
#include "VoiceOutput/VoiceFakes.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using State = VoiceModeService::State;

// A returning user talks with the designer hands-free in the running studio:
// PocketSphinx hears an espeak-ng recording in place of the microphone, the
// routing daemon and the cloned-voice daemon are played on loopback.
class VoiceLoopInStudioTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void aHandsFreeTurn()
    {
        FakeHttpServer router;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        router.on("POST", "/classify").respondJson({{"agent", "designer"}});
        router.on("POST", "/route").respondJson({{"text", "The header is blue now."}});
        FakeHttpServer daemon;
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::localVoiceService, QStringLiteral("http://127.0.0.1:9"));
        daemon.on("GET", "/tts").respond(200, VoiceFiles::espeakWav(QStringLiteral("fine")), "audio/wav");
        daemon.on("GET", "/healthz").respondJson({{"status", "ok"}});
        daemon.on("GET", "/").respondJson({{"status", "ok"}});
        VoiceFiles::installToolchain({QStringLiteral("designer"), QStringLiteral("companion")});

        const QString wav = m_dir.filePath(QStringLiteral("header.wav"));
        QVERIFY(SpeechTesting::speakToWav(wav, {QStringLiteral("make the header blue")}, 0.5, 8));
        TempHome::overrideEndpoint(Endpoints::speechInputFile, wav);
        const QString grammar = m_dir.filePath(QStringLiteral("phrases.gram"));
        writeFile(grammar, "#JSGF V1.0;\ngrammar phrases;\npublic <phrase> = make the header blue | paint it red | "
                           "hello world | good morning;\n");
        const QString quiet = m_dir.filePath(QStringLiteral("quiet.wav"));
        QVERIFY(SpeechTesting::writeSilence(quiet, 1.0));

        auto players = std::make_shared<FakeAudioPlayerFactory>();
        RodozizUvezirApp::Options options;
        options.makeSpeech = [grammar] {
            SpeechService::Layers layers = SpeechService::Layers::platformDefault();
            layers.makeRecognizer = [grammar](const QString &) {
                PocketSphinxRecognizer::Model model = PocketSphinxRecognizer::Model::debianEnUs();
                model.grammarFile = grammar;
                return std::make_unique<PocketSphinxRecognizer>(model);
            };
            return std::make_unique<SpeechService>(layers);
        };
        options.makeVoiceOutput = [players] {
            VoiceOutputService::Layers layers{players, std::make_shared<FakeSystemVoices>(),
                                              std::make_shared<FakeSynthesizer>(), std::make_shared<FakePersonalVoice>(),
                                              nullptr};
            return std::make_unique<VoiceOutputService>(layers);
        };
        options.makeBargeIn = [quiet] {
            return std::make_unique<BargeInService>(
                [quiet] { return std::make_unique<FileAudioInput>(quiet, FileAudioInput::Pace::realTime); });
        };
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app(options);
        app.profileStore().markChatLandingSeen();
        app.profileStore().update([](Profile &p) { p.voiceModeContinuous = true; });
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 20000);
        app.chat().setTargetAgent(QStringLiteral("designer"));

        QList<State> states{app.voiceMode().state()};
        connect(&app.voiceMode(), &VoiceModeService::stateChanged, this,
                [&] { states << app.voiceMode().state(); });
        // The menu's own path.
        NotificationCenter::shared().post(QStringLiteral("dazeror.voiceModeToggle"));
        QTRY_VERIFY_WITH_TIMEOUT(states.size() >= 7, 60000);
        const QList<State> expected{State::idle,     State::speaking, State::listening, State::transcribing,
                                    State::thinking, State::speaking, State::listening};
        QCOMPARE(states.mid(0, 7), expected);
        QCOMPARE(router.requestsTo(QStringLiteral("/classify")).size(), 1);
        const QJsonObject asked = QJsonDocument::fromJson(router.requestsTo(QStringLiteral("/classify"))[0].body).object();
        QCOMPARE(asked.value("text").toString(), QStringLiteral("make the header blue"));
        QCOMPARE(asked.value("current").toString(), QStringLiteral("designer"));
        QVERIFY(!app.voiceOutput().isSpeaking());

        // The pane's card shows; End stops the loop.
        QTRY_VERIFY(clickableItem(window, QStringLiteral("voiceOverlayEnd")));
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-voice-listening.png")));
        QVERIFY(clickOnce(window, QStringLiteral("voiceOverlayEnd")));
        QTRY_COMPARE(app.voiceMode().state(), State::ended);
        QTRY_VERIFY(!visibleItem(window->contentItem(), QStringLiteral("voiceOverlayCard")));
        QVERIFY(!app.speech().isListening());
    }
};

DZ_TEST(VoiceLoopInStudioTest)
#include "tst_VoiceLoopInStudio.moc"
