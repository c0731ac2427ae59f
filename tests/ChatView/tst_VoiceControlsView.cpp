/*
 * Checks the chat pane's voice controls in real QML scenes: dictation through the microphone, the
 * voice warning row, listen mode for the "o" agent, and the singleWave talk capsule. VoiceRig
 * extends ChatPaneRig with a scripted speech service and a listen service that share a recorder
 * log. It exposes both to QML under the names the pane looks up. The exposing happens in the rig's
 * constructor, so each test builds the rig before its QmlScene. For the rig's lifetime TMPDIR
 * points into the rig's temporary folder.
 */
#include "ChatPaneRig.h"

#include "support/ListenTesting.h"
#include "support/SpeechTesting.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChatView/ChatPaneState.h"

#include <QQuickItem>

using namespace SpeechTesting;

namespace {

// style is pasted into voicePresentation as a QML string, "standard" by default and "singleWave"
// in the last test.
QByteArray voicePaneScene(const QByteArray &style = "standard")
{
    return "Item { width: 720; height: 640\n"
           "  ChatPane { objectName: 'pane'; anchors.fill: parent; voicePresentation: '" + style + "' } }";
}

// The pane's voice partners, exposed the way the application exposes them.
struct VoiceRig : ChatPaneRig
{
    // Declared first, so it captures the earlier TMPDIR before the constructor body changes it;
    // dir is created under that earlier location.
    QByteArray previousTemp = qgetenv("TMPDIR");
    QTemporaryDir dir;
    std::unique_ptr<ScriptedSpeech> speech;
    // Shared with the listen service built on the next line.
    std::shared_ptr<ListenTesting::RecorderLog> recorder = std::make_shared<ListenTesting::RecorderLog>();
    std::unique_ptr<AudioListenService> listen = ListenTesting::makeService(recorder);

    VoiceRig()
    {
        // Members are destroyed after the destructor body runs, so dir is removed only once TMPDIR
        // has been restored.
        qputenv("TMPDIR", dir.path().toUtf8());
        const QString silence = dir.filePath(QStringLiteral("silence.wav"));
        // Half a second of silent audio is the clip the scripted speech service plays.
        writeSilence(silence, 0.5);
        speech = std::make_unique<ScriptedSpeech>(silence);
        QmlEnvironment::expose(*speech->service, "SpeechService");
        QmlEnvironment::expose(*listen, "AudioListenService");
    }
    // Recordings went into the rig's own folder; later folders go where they did before.
    ~VoiceRig() { qputenv("TMPDIR", previousTemp); }
};

} // namespace

// The composer's microphone, listen button and voice warning row, loaded
// with real speech and listen services behind them.
class VoiceControlsViewTest : public QObject
{
    Q_OBJECT

private slots:
    void theMicrophoneDictatesIntoTheComposer()
    {
        VoiceRig rig;
        QmlScene scene(voicePaneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        // The pane state must hold the exposed speech service, not one of its own.
        QCOMPARE(paneStateOf(scene)->speech(), rig.speech->service.get());
        auto *mic = scene.find("micButton");
        QVERIFY(mic->isEnabled());
        scene.click(QmlScene::centreOf(mic));
        QTRY_VERIFY(rig.speech->service->isListening());
        // Starting dictation moves focus into the composer editor.
        QTRY_VERIFY(scene.find("composerEditor")->hasActiveFocus());
        // The scripted recognizer result should land as the editor's text.
        rig.speech->script->result(QStringLiteral("make it blue"));
        QTRY_COMPARE(scene.find("composerEditor")->property("text").toString(), QStringLiteral("make it blue"));
        QCOMPARE(mic->property("icon").toString(), QStringLiteral("stop.circle.fill"));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/Composer-dictating.png")));
        // A second click stops dictating and sends the text as exactly one "You" turn; the icon
        // then returns to mic.fill.
        scene.click(QmlScene::centreOf(mic));
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("make it blue")});
        QTRY_COMPARE(mic->property("icon").toString(), QStringLiteral("mic.fill"));
    }

    void theWarningRowShowsTheError()
    {
        VoiceRig rig;
        // With the recognizer reported unavailable, a mic click should show the warning row with
        // the error text rather than start listening.
        rig.speech->script->available = false;
        QmlScene scene(voicePaneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        QVERIFY(!scene.find("voiceWarningRow")->isVisible());
        scene.click(QmlScene::centreOf(scene.find("micButton")));
        QTRY_VERIFY(scene.find("voiceWarningRow")->isVisible());
        QCOMPARE(scene.find("voiceWarningText")->property("text").toString(), QStringLiteral("recognizer unavailable"));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/Composer-voice-warning.png")));
    }

    void listenModeForO()
    {
        VoiceRig rig;
        // The test expects the text between the ANALYSIS and END markers to become the reply "🎵 A
        // piano in a cafe.".
        ListenTesting::installEngine("===ANALYSIS===\nA piano in a cafe.\n===END===\n", 0);
        QmlScene scene(voicePaneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        auto *button = scene.find("listenButton");
        // The listen button is hidden until the target agent is "o".
        QVERIFY(!button->isVisible());
        rig.chat->setTargetAgent(QStringLiteral("o"));
        QTRY_VERIFY(button->isVisible());
        auto *icon = scene.find("listenIcon");
        QCOMPARE(icon->property("name").toString(), QStringLiteral("music.mic"));
        // The same purple is expected later as the reply's accent.
        QCOMPARE(icon->property("color").value<QColor>(), QColor(0x8C, 0x5C, 0xF5));
        QVERIFY(!scene.find("listenPhase")->isVisible());

        scene.click(QmlScene::centreOf(button));
        QTRY_VERIFY(rig.listen->isListening());
        QTRY_VERIFY(scene.find("listenPhase")->isVisible());
        QCOMPARE(scene.find("listenPhase")->property("text").toString(), QStringLiteral("Listening…"));
        QCOMPARE(icon->property("name").toString(), QStringLiteral("stop.circle.fill"));

        scene.click(QmlScene::centreOf(button));
        // Up to 20 s, waiting for the last message to start with the music note prefix.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->messages().isEmpty()
                                     && rig.chat->messages().constLast().body().startsWith(QStringLiteral("🎵 ")),
                                 20000);
        const ChatMessage &reply = rig.chat->messages().constLast();
        QCOMPARE(reply.body(), QStringLiteral("🎵 A piano in a cafe."));
        QCOMPARE(reply.accent(), QColor(0x8C, 0x5C, 0xF5));
        QTRY_VERIFY(!scene.find("listenPhase")->isVisible());

        // Leaving O hides the button; another recording goes on meanwhile.
        scene.click(QmlScene::centreOf(button));
        QTRY_VERIFY(rig.listen->isListening());
        // Switching agent hides the button but leaves the running recording going, as checked on
        // the next lines.
        rig.chat->setTargetAgent(QStringLiteral("designer"));
        QTRY_VERIFY(!button->isVisible());
        QVERIFY(rig.listen->isListening());
    }

    void singleWaveTalksButDoesNotListen()
    {
        VoiceRig rig;
        rig.chat->setTargetAgent(QStringLiteral("o"));
        QmlScene scene(voicePaneScene("singleWave"), {720, 640});
        QVERIFY_SCENE(scene);
        // In singleWave presentation both buttons stay hidden even with O targeted; the talk
        // capsule replaces them.
        QVERIFY(!scene.find("listenButton")->isVisible());
        QVERIFY(!scene.find("micButton")->isVisible());
        auto *capsule = scene.find("talkCapsule");
        QVERIFY(capsule->isVisible() && capsule->isEnabled());
        QCOMPARE(scene.find("talkCapsuleText")->property("text").toString(), QStringLiteral("Talk to O"));
        // Reads the alpha of the capsule background's colour; the test expects 0.10 at rest and
        // 0.18 while listening, each within 0.01.
        const auto fill = [&] { return capsule->property("background").value<QQuickItem *>()->property("color").value<QColor>().alphaF(); };
        QVERIFY(qAbs(fill() - 0.10) < 0.01);
        scene.click(QmlScene::centreOf(capsule));
        QTRY_VERIFY(rig.speech->service->isListening());
        QTRY_COMPARE(scene.find("talkCapsuleText")->property("text").toString(), QStringLiteral("Listening..."));
        QVERIFY(qAbs(fill() - 0.18) < 0.01);
    }
};

DZ_TEST(VoiceControlsViewTest)
#include "tst_VoiceControlsView.moc"
