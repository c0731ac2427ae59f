/*
 * An end-to-end test of voice input in the running app window. First a synthesized recording
 * stands in for the microphone, so that pressing the mic button fills the composer. That turn is
 * then sent and answered by a loopback router. Next, the target agent changes and the listen
 * button is toggled on and off, after which a message from the installed listen engine appears.
 * All endpoint overrides, input files and the profile must be in place before the app is
 * constructed. `m_dir` holds the recording, the grammar and `TMPDIR`, and lives as long as the
 * test object.
 */
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/ListenTesting.h"
#include "support/SpeechTesting.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "Core/QmlScene.h"
#include "Platform/Endpoints.h"
#include "VoiceInput/AudioListenService.h"
#include "VoiceInput/SpeechService.h"
#include "VoiceOutput/VoiceFakes.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// The result is null when no item by that name exists below the content item, so callers check it
// before use.
QQuickItem *itemIn(QQuickWindow *window, const QString &name)
{
    return QmlScene::itemBelow(window->contentItem(), name);
}

// An empty author matches any message whose author is not "You", while a non-empty author must
// match exactly; the body must always match exactly. For example, `(QString(), "Blue it is.")`
// matches a reply by "designer" but not one by "You".
bool hasMessage(const ChatViewModel &chat, const QString &author, const QString &body)
{
    for (const ChatViewModel::Message &message : chat.messages())
        if ((author.isEmpty() ? message.author() != QStringLiteral("You") : message.author() == author)
            && message.body() == body)
            return true;
    return false;
}

} // namespace

// A new user dictates into the chat column and lets O listen, in the running
// studio: PocketSphinx hears an espeak-ng recording in place of the
// microphone, the routing daemon is played on loopback.
class VoiceInputInStudioTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void dictateThenListen()
    {
        FakeHttpServer router;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        router.on("POST", "/route").respondJson({{"text", "Blue it is."}});
        const QString wav = m_dir.filePath(QStringLiteral("make-it-blue.wav"));
        // The test stops here if the recording cannot be made, since every later step depends on
        // it.
        QVERIFY(SpeechTesting::speakToWav(wav, {QStringLiteral("make it blue")}, 0.5, 6));
        TempHome::overrideEndpoint(Endpoints::speechInputFile, wav);
        const QString grammar = m_dir.filePath(QStringLiteral("phrases.gram"));
        writeFile(grammar, "#JSGF V1.0;\ngrammar phrases;\npublic <phrase> = make it blue | paint it red | "
                           "hello world | good morning;\n");
        qputenv("TMPDIR", m_dir.path().toUtf8());

        // The recorder is shared between the test and the listen-service factory, and the capture
        // by value keeps it alive for the app's lifetime.
        auto recorder = std::make_shared<ListenTesting::RecorderLog>();
        RodozizUvezirApp::Options options;
        options.makeSpeech = [grammar] { return SpeechTesting::grammarSpeech(grammar); };
        options.makeAudioListen = [recorder] { return ListenTesting::makeService(recorder); };
        // Voice output is assembled entirely from fakes, with the last layer null, so replies make
        // no real sound.
        options.makeVoiceOutput = [] {
            VoiceOutputService::Layers layers{std::make_shared<FakeAudioPlayerFactory>(),
                                              std::make_shared<FakeSystemVoices>(), std::make_shared<FakeSynthesizer>(),
                                              std::make_shared<FakePersonalVoice>(), nullptr};
            return std::make_unique<VoiceOutputService>(layers);
        };
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app(options);
        // A returning user: the chat pane, not the first-time landing, fills the column.
        app.profileStore().markChatLandingSeen();
        // The test waits for the window to be exposed and for startup to finish before any click,
        // since the buttons only exist after that.
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 20000);
        app.chat().setTargetAgent(QStringLiteral("designer"));

        QTRY_VERIFY_WITH_TIMEOUT(clickableItem(window, QStringLiteral("micButton")), 10000);
        QVERIFY(clickOnce(window, QStringLiteral("micButton")));
        QQuickItem *editor = itemIn(window, QStringLiteral("composerEditor"));
        QVERIFY(editor);
        // Polling for up to 30 s, because the composer's text only changes once recognition of the
        // recording completes.
        QTRY_COMPARE_WITH_TIMEOUT(editor->property("text").toString(), QStringLiteral("make it blue"), 30000);
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-dictating.png")));
        // The order checked is: the dictated text is posted as "You", the router's reply follows,
        // and the composer is then emptied.
        QTRY_VERIFY_WITH_TIMEOUT(hasMessage(app.chat(), QStringLiteral("You"), QStringLiteral("make it blue")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hasMessage(app.chat(), QString(), QStringLiteral("Blue it is.")), 30000);
        QTRY_COMPARE(editor->property("text").toString(), QString());

        // O listens to the room and posts what the script made of it.
        ListenTesting::installEngine("===ANALYSIS===\nSomeone hummed a tune.\n===END===\n", 0);
        app.chat().setTargetAgent(QStringLiteral("o"));
        QTRY_VERIFY(clickableItem(window, QStringLiteral("listenButton")));
        QVERIFY(clickOnce(window, QStringLiteral("listenButton")));
        QTRY_VERIFY(app.audioListen().isListening());
        QVERIFY(clickOnce(window, QStringLiteral("listenButton")));
        // The posted body is the text between the installed script's markers, with a note emoji
        // prefixed.
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().messages().constLast().body() == QStringLiteral("🎵 Someone hummed a tune."),
                                 20000);
    }
};

DZ_TEST(VoiceInputInStudioTest)
#include "tst_VoiceInputInStudio.moc"
