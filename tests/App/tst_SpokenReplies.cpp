#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "ChatView/ChatReplyActions.h"
#include "Core/KeychainHelper.h"
#include "Platform/Endpoints.h"
#include "VoiceOutput/VoiceFakes.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

// A new user's first reply in the running studio, with only the cloned voice
// present: the reply is spoken, and its "Read aloud" chip speaks it again and
// stops it.
class SpokenRepliesTest : public QObject
{
    Q_OBJECT
private slots:
    void aReplyIsSpokenAndReadAloudAgain()
    {
        const QString reply = QStringLiteral("Here is a reply that is long enough to stand alone. "
                                             "And here is a second sentence that follows it.");
        FakeHttpServer router;
        FakeHttpServer voiceDaemon;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, voiceDaemon.baseUrl().toString());
        router.on("POST", "/route").respondJson({{"text", reply}});
        voiceDaemon.on("GET", "/tts").respond(200, VoiceFiles::espeakWav(QStringLiteral("spoken")), "audio/wav");
        // The voice output's health check asks beside the speech.
        voiceDaemon.on("GET", "/healthz").respond(200, "ok", "text/plain");
        VoiceFiles::installToolchain({QStringLiteral("designer")});
        // No cloud key: the keyring is shared with the test classes that store them.
        QVERIFY(!KeychainHelper::hasValue(VoiceOutputService::elevenLabsAccount));
        QVERIFY(!KeychainHelper::hasValue(VoiceOutputService::openAIAccount));

        auto players = std::make_shared<FakeAudioPlayerFactory>();
        RodozizUvezirApp::Options options;
        options.makeVoiceOutput = [players] {
            VoiceOutputService::Layers layers{players, std::make_shared<FakeSystemVoices>(),
                                              std::make_shared<FakeSynthesizer>(),
                                              std::make_shared<FakePersonalVoice>(), nullptr};
            return std::make_unique<VoiceOutputService>(layers);
        };
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app(options);
        QVERIFY(app.showMainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 20000);
        QCOMPARE(app.chat().voiceOutput(), &app.voiceOutput());
        app.chat().setTargetAgent(QStringLiteral("designer"));

        VoiceOutputService &voice = app.voiceOutput();
        // Start-up warmed the designer's cache phrase by phrase first.
        QTRY_VERIFY_WITH_TIMEOUT(!voice.isPrewarming(), 60000);
        const qsizetype warmed = voiceDaemon.requestsTo(QStringLiteral("/tts")).size();
        QCOMPARE(warmed, qsizetype(88));
        QList<bool> speaking;
        connect(&voice, &VoiceOutputService::isSpeakingChanged, this, [&] { speaking << voice.isSpeaking(); });
        QCoro::waitFor(app.chat().sendAndWait(QStringLiteral("hi")));
        QTRY_COMPARE_WITH_TIMEOUT(voiceDaemon.requestsTo(QStringLiteral("/tts")).size(), warmed + 2, 10000);
        QTRY_VERIFY(!voice.isSpeaking());
        QCOMPARE(speaking, (QList<bool>{true, false}));
        QCOMPARE(players->openedPaths.size(), 2);
        QTest::qWait(200);
        QCOMPARE(voiceDaemon.requestsTo(QStringLiteral("/tts")).size(), warmed + 2); // each sentence once

        // Read aloud: the window's reply actions (what the chip calls) play
        // the cached sentences again, and a second tap stops them.
        players->autoFinish = false;
        ChatReplyActions *actions = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((actions = app.mainWindow()->findChild<ChatReplyActions *>()), 10000);
        const ChatViewModel::Message last = app.chat().messages().constLast();
        const QString id = last.id().toString(QUuid::WithoutBraces);
        actions->tapSpeak(id, last.prose());
        QTRY_VERIFY(voice.isSpeaking());
        QTRY_COMPARE(players->openedPaths.size(), 3);
        QVERIFY(actions->isPlaying(id));
        actions->tapSpeak(id, last.prose());
        QVERIFY(!voice.isSpeaking());
        QCOMPARE(voiceDaemon.requestsTo(QStringLiteral("/tts")).size(), warmed + 2);
    }
};

DZ_TEST(SpokenRepliesTest)
#include "tst_SpokenReplies.moc"
