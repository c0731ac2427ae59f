#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/SpeechTesting.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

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

#include <QProcess>
#include <QQuickItem>
#include <QUrlQuery>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using State = VoiceModeService::State;

namespace {

QString spokenText(const FakeHttpServer::Request &request)
{
    return QUrlQuery(QUrl(request.target).query()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

// The detector's microphone: each start plays whichever file the test names
// at that moment, in real time.
class SwitchedFileInput : public AudioInput
{
public:
    explicit SwitchedFileInput(std::shared_ptr<QString> file) : m_file(std::move(file)) {}

    Format format() const override { return FileAudioInput(*m_file).format(); }
    std::optional<QString> start() override
    {
        m_current = std::make_unique<FileAudioInput>(*m_file, FileAudioInput::Pace::realTime);
        m_current->installTap(requestedFrames(), [this](const AudioBuffer &buffer) { deliver(buffer); });
        return m_current->start();
    }
    void stop() override
    {
        if (m_current)
            m_current->stop();
    }
    bool isRunning() const override { return m_current && m_current->isRunning(); }

private:
    std::shared_ptr<QString> m_file;
    std::unique_ptr<FileAudioInput> m_current;
};

} // namespace

// The studio over its real loop, speech service, chat engine and voice
// output: PocketSphinx hears an espeak-ng recording in place of the
// microphone, the routing daemon and the cloned-voice daemon are played on
// loopback, and the barge-in detector hears `detectorFile`, read each time
// it starts listening.
struct VoiceStudio
{
    QTemporaryDir dir;
    FakeHttpServer router;
    FakeHttpServer daemon;
    std::shared_ptr<FakeAudioPlayerFactory> players = std::make_shared<FakeAudioPlayerFactory>();
    std::unique_ptr<RodozizUvezirApp> app;
    QQuickWindow *window = nullptr;
    QList<State> states;
    std::shared_ptr<QString> detectorFile = std::make_shared<QString>();

    bool prepare()
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        router.on("POST", "/classify").respondJson({{"agent", "designer"}});
        router.on("POST", "/route").respondJson({{"text", "The header is blue now."}});
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::localVoiceService, QStringLiteral("http://127.0.0.1:9"));
        daemon.on("GET", "/tts").respond(200, VoiceFiles::espeakWav(QStringLiteral("fine")), "audio/wav");
        daemon.on("GET", "/healthz").respondJson({{"status", "ok"}});
        daemon.on("GET", "/").respondJson({{"status", "ok"}});
        VoiceFiles::installToolchain({QStringLiteral("designer"), QStringLiteral("companion")});

        const QString wav = dir.filePath(QStringLiteral("header.wav"));
        if (!SpeechTesting::speakToWav(wav, {QStringLiteral("make the header blue")}, 0.5, 8))
            return false;
        TempHome::overrideEndpoint(Endpoints::speechInputFile, wav);
        const QString grammar = dir.filePath(QStringLiteral("phrases.gram"));
        writeFile(grammar, "#JSGF V1.0;\ngrammar phrases;\npublic <phrase> = make the header blue | paint it red | "
                           "hello world | good morning;\n");

        RodozizUvezirApp::Options options;
        options.makeSpeech = [grammar] { return SpeechTesting::grammarSpeech(grammar); };
        options.makeVoiceOutput = [players = players] {
            VoiceOutputService::Layers layers{players, std::make_shared<FakeSystemVoices>(),
                                              std::make_shared<FakeSynthesizer>(), std::make_shared<FakePersonalVoice>(),
                                              nullptr};
            return std::make_unique<VoiceOutputService>(layers);
        };
        *detectorFile = silence(1.0);
        options.makeBargeIn = [file = detectorFile] {
            return std::make_unique<BargeInService>([file] { return std::make_unique<SwitchedFileInput>(file); });
        };
        TempHome::writeFinishedProfile();
        app = std::make_unique<RodozizUvezirApp>(options);
        return true;
    }

    bool show()
    {
        if (!app->showMainWindow())
            return false;
        window = app->mainWindow();
        if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitFor([&] { return app->startup()->hasFinished(); }, 20000))
            return false;
        app->chat().setTargetAgent(QStringLiteral("designer"));
        states = {app->voiceMode().state()};
        QObject::connect(&app->voiceMode(), &VoiceModeService::stateChanged, app.get(),
                         [this] { states << app->voiceMode().state(); });
        return true;
    }

    QString silence(double seconds)
    {
        const QString path = dir.filePath(QStringLiteral("quiet%1.wav").arg(seconds));
        return SpeechTesting::writeSilence(path, seconds) ? path : QString();
    }

    // A 440 Hz tone at amplitude 0.5 (RMS about 0.35) after `lead` seconds of silence.
    QString burst(double lead, double seconds)
    {
        const QString path = dir.filePath(QStringLiteral("burst.wav"));
        const int made = QProcess::execute(QStringLiteral("sox"),
                                           {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                            QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                            QStringLiteral("16"), path, QStringLiteral("synth"),
                                            QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440"),
                                            QStringLiteral("vol"), QStringLiteral("0.5"), QStringLiteral("pad"),
                                            QString::number(lead)});
        return made == 0 ? path : QString();
    }

    QString describeStates() const
    {
        QStringList names;
        for (const State state : states)
            names << QString::number(int(state));
        return QStringLiteral("states: ") + names.join(QLatin1Char(' '));
    }

    QStringList spoken() const
    {
        QStringList texts;
        for (const FakeHttpServer::Request &request : daemon.requestsTo(QStringLiteral("/tts")))
            texts << spokenText(request);
        return texts;
    }
};

// A user talks with the designer hands-free in the running studio.
class VoiceLoopInStudioTest : public QObject
{
    Q_OBJECT

private slots:
    // A returning user's whole turn, started from the menu's own path; the
    // reply is spoken once although both the engine and the loop may speak it.
    void aHandsFreeTurn()
    {
        VoiceStudio studio;
        QVERIFY(studio.prepare());
        studio.app->profileStore().markChatLandingSeen();
        studio.app->profileStore().update([](Profile &p) { p.voiceModeContinuous = true; });
        QVERIFY(studio.show());
        RodozizUvezirApp &app = *studio.app;
        QQuickWindow *window = studio.window;

        NotificationCenter::shared().post(QStringLiteral("dazeror.voiceModeToggle"));
        QTRY_VERIFY_WITH_TIMEOUT(studio.states.size() >= 7, 60000);
        const QList<State> expected{State::idle,     State::speaking, State::listening, State::transcribing,
                                    State::thinking, State::speaking, State::listening};
        QCOMPARE(studio.states.mid(0, 7), expected);
        QCOMPARE(studio.router.requestsTo(QStringLiteral("/classify")).size(), 1);
        const QJsonObject asked =
            QJsonDocument::fromJson(studio.router.requestsTo(QStringLiteral("/classify"))[0].body).object();
        QCOMPARE(asked.value("text").toString(), QStringLiteral("make the header blue"));
        QCOMPARE(asked.value("current").toString(), QStringLiteral("designer"));
        QVERIFY(!app.voiceOutput().isSpeaking());
        // The daemon's log: the greeting, then the reply, each once.
        const QString spoken = studio.spoken().join(QLatin1Char(' '));
        QCOMPARE(spoken.count(QStringLiteral("Hi, I'm Designer.")), 1);
        QCOMPARE(spoken.count(QStringLiteral("The header is blue now.")), 1);
        QVERIFY(spoken.indexOf(QStringLiteral("Hi, I'm Designer.")) < spoken.indexOf(QStringLiteral("The header")));

        // The pane's card shows; End stops the loop.
        QTRY_VERIFY(clickableItem(window, QStringLiteral("voiceOverlayEnd")));
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-voice-listening.png")));
        QQuickItem *card = visibleItem(window->contentItem(), QStringLiteral("voiceOverlayCard"));
        QVERIFY(card);
        const QRectF cardArea = card->mapRectToScene(card->boundingRect());
        QVERIFY(clickOnce(window, QStringLiteral("voiceOverlayEnd")));
        QTRY_COMPARE(app.voiceMode().state(), State::ended);
        QTRY_VERIFY(!visibleItem(window->contentItem(), QStringLiteral("voiceOverlayCard")));
        QVERIFY(!app.speech().isListening());

        // The card stood above the composer, so after End its send button
        // is where it was all along and takes the click.
        QVERIFY(WindowFocus::activate(window));
        QVERIFY(clickOnce(window, QStringLiteral("composerEditor")));
        QTRY_VERIFY(QmlScene::itemBelow(window->contentItem(), QStringLiteral("composerEditor"))->hasActiveFocus());
        typeText(*window, QStringLiteral("thanks"));
        QQuickItem *send = nullptr;
        QTRY_VERIFY((send = clickableItem(window, QStringLiteral("sendButton"))));
        const QPointF spot = send->mapToScene(send->boundingRect().center());
        QVERIFY2(!cardArea.contains(spot), "the card rested over the send button");
        QSignalSpy clicks(send, SIGNAL(clicked()));
        QTest::mouseClick(window, Qt::LeftButton, {}, spot.toPoint());
        QTRY_COMPARE(clicks.size(), 1);
    }

    // The user talks over the reply: the detector hears a 440 Hz burst while
    // it plays, the reply stops and the microphone opens without a greeting.
    void bargeInCutsTheReplyShort()
    {
        VoiceStudio studio;
        QVERIFY(studio.prepare());
        // Quiet through the greeting; the burst comes 0.3 s into the reply.
        const QString burst = studio.burst(0.3, 2.0);
        QVERIFY(!burst.isEmpty());
        studio.app->profileStore().markChatLandingSeen();
        studio.app->profileStore().update([](Profile &p) { p.voiceModeContinuous = true; });
        QVERIFY(studio.show());
        RodozizUvezirApp &app = *studio.app;

        NotificationCenter::shared().post(QStringLiteral("dazeror.voiceModeToggle"));
        QTRY_VERIFY_WITH_TIMEOUT(studio.states.contains(State::listening), 30000);
        // From now on a reply plays until it is stopped, and the user talks over it.
        studio.players->autoFinish = false;
        *studio.detectorFile = burst;
        // Well inside the 120 s a reply that never ends is waited out.
        const bool cut = QTest::qWaitFor([&] { return studio.states.size() >= 8; }, 60000);
        QVERIFY2(cut, qPrintable(studio.describeStates()));
        const QList<State> expected{State::idle,     State::speaking, State::listening,        State::transcribing,
                                    State::thinking, State::speaking, State::interruptPending, State::listening};
        QCOMPARE(studio.states.mid(0, 8), expected);
        // The reply, which would have played on, was stopped.
        for (const QPointer<FakeAudioPlayer> &player : studio.players->players)
            QVERIFY(!player || !player->playing);
        QVERIFY(!app.voiceOutput().isSpeaking());
        NotificationCenter::shared().post(QStringLiteral("dazeror.voiceModeToggle"));
        QTRY_COMPARE(app.voiceMode().state(), State::ended);
    }

    // A new user's empty conversation shows the landing; Ctrl+Shift+V leaves
    // it, and the pane with the voice card shows from the greeting on.
    void aNewUserStartsWithTheShortcut()
    {
        VoiceStudio studio;
        QVERIFY(studio.prepare());
        QVERIFY(studio.show());
        QQuickWindow *window = studio.window;
        QTRY_VERIFY(visibleItem(window->contentItem(), QStringLiteral("chatLanding")));
        QVERIFY(WindowFocus::activate(window));

        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(VoiceModeService::isActive(studio.app->voiceMode().state()), 10000);
        QTRY_VERIFY(!visibleItem(window->contentItem(), QStringLiteral("chatLanding")));
        QTRY_VERIFY_WITH_TIMEOUT(clickableItem(window, QStringLiteral("voiceOverlayEnd")), 10000);
        QQuickItem *pane = QmlScene::itemBelow(window->contentItem(), QStringLiteral("chatPane"));
        QVERIFY(pane && pane->isVisible() && pane->opacity() == 1.0);
        QQuickItem *headline = visibleItem(window->contentItem(), QStringLiteral("voiceOverlayHeadline"));
        QVERIFY(headline && !headline->property("text").toString().isEmpty());
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-voice-new-user.png")));

        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(studio.app->voiceMode().state(), State::ended);
        QTRY_VERIFY(!visibleItem(window->contentItem(), QStringLiteral("voiceOverlayCard")));
    }
};

DZ_TEST(VoiceLoopInStudioTest)
#include "tst_VoiceLoopInStudio.moc"
