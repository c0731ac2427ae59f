/*
 * Tests press-to-talk in the chat pane. A rig puts a ChatPaneState over a real chat engine and a
 * speech service whose recogniser the test scripts, and forwards the service's transcript and
 * listening changes into the pane. The pane's timed waits go to a ManualTimer, so each test fires
 * them by their length. A typical test taps the mic, waits until the service listens, feeds
 * recogniser text and waits for it to reach the composer, then fires a wait. It then checks what
 * was sent, the composer, the listening flags, the order of log lines and what the voice output
 * spoke.
 */
#include "HeaderRig.h"
#include "ReplyActionFakes.h"

#include "support/ChatPartnerFakes.h"
#include "support/FakeTools.h"
#include "support/SpeechTesting.h"
#include "support/TestMain.h"

#include "Chat/ChatRecords.h"
#include "Platform/UuidText.h"

using namespace SpeechTesting;
using namespace std::chrono_literals;

namespace {
// A transcript unchanged for 4.0 s is sent; 0.35 s after a send the newest
// reply is spoken unless something speaks; the speech service ends a turn by
// itself after 4.5 s of silence.
constexpr auto stableTranscriptWait = 4000ms;
constexpr auto replyPlaybackWait = 350ms;
constexpr auto recognizerTurnEnd = 4500ms;

// One pane over the real engine and a real speech service whose recogniser
// the test scripts; the composer's two speech observers wired as the
// composer bar wires them; the pane's waits on the manual timer.
struct TalkRig : ChatPaneRig
{
    // Owns the silence file for the rig's lifetime; the scripted speech service is built from its
    // path.
    QTemporaryDir dir;
    // Built in the constructor body rather than here, because it needs the silence file written
    // first.
    std::unique_ptr<ScriptedSpeech> speech;
    PublishingVoiceOutput voice;
    FakeVoiceModeService voiceMode;
    ManualTimer timer;
    // Held by pointer so a test can destroy the pane in the middle of a turn and check that the
    // engine still finishes it.
    std::unique_ptr<ChatPaneState> state = std::make_unique<ChatPaneState>();
    // Number of log lines present once the rig is built; log() drops them, so assertions see only
    // lines caused by the test itself.
    int logStart = 0;

    // The thinking delay and the reply body go to the engine rig; a longer delay keeps the engine
    // busy so a test can act while a send is running.
    explicit TalkRig(std::chrono::milliseconds thinking = 0ms, const QByteArray &reply = R"({"text": "Done."})")
        : ChatPaneRig(reply, thinking)
    {
        const QString silence = dir.filePath(QStringLiteral("silence.wav"));
        // Half a second of silence.
        writeSilence(silence, 0.5);
        speech = std::make_unique<ScriptedSpeech>(silence);
        SpeechService *service = speech->service.get();
        state->setChat(chat.get());
        state->setSpeech(service);
        state->setVoiceMode(&voiceMode);
        state->replyActions()->setVoiceOutput(&voice);
        // The pane is the context object of both connections, so Qt drops them when the pane is
        // reset and the lambdas never reach a destroyed state.
        QObject::connect(service, &SpeechService::transcriptChanged, state.get(),
                         [this, service] { state->mirrorTranscript(service->transcript()); });
        QObject::connect(service, &SpeechService::isListeningChanged, state.get(),
                         [this, service] { state->recognizerListeningChanged(service->isListening()); });
        // Taken after the wiring, so lines logged during setup stay out of log().
        logStart = int(logMessages().size());
    }

    SpeechService &service() { return *speech->service; }
    QStringList log() const { return logMessages().mid(logStart); }
    // Only bodies logged under the author "You", that is, what the user sent.
    QStringList sent() const { return loggedBodies(QStringLiteral("You")); }

    void tap() { state->micTapped(); }
    // isFinal defaults to false, so a plain hear() is a partial result.
    void hear(const QString &text, bool isFinal = false) { speech->script->result(text, isFinal); }

    // Runs every pending wait of the pane that is `delay` long.
    void elapse(std::chrono::milliseconds delay)
    {
        // Takes the whole queue first, so any wait armed by a call that runs here lands in the
        // fresh queue and is kept. For example, a queue of {4000 ms, 350 ms} with elapse(4000ms)
        // runs the first entry and puts the 350 ms entry back.
        const auto due = std::exchange(timer.pending, {});
        for (const auto &[length, call] : due) {
            if (length == delay)
                call();
            else
                timer.pending.append({length, call});
        }
    }
    // A 350 ms wait appears only once a send has completed, so polling for it, for up to 10 s,
    // waits for the send to finish.
    bool waitForPlaybackCheck() { return QTest::qWaitFor([&] { return hasPending(replyPlaybackWait); }, 10000); }
    bool hasPending(std::chrono::milliseconds delay) const
    {
        // Matches the exact length only; a wait of any other length does not count.
        return std::any_of(timer.pending.begin(), timer.pending.end(), [&](const auto &entry) { return entry.first == delay; });
    }
};

// Gray author colour; isError marks the message as an error, which the playback check passes over.
ChatMessage agentMessage(const QString &author, const QString &body, bool isError = false)
{
    return ChatMessage(author, QColor(Qt::gray), body, isError);
}

// Ends in a space so log lines can be built by appending; the barge-in line uses it trimmed,
// followed by a colon.
const QString talk = QStringLiteral("ChatPane press-to-talk ");

} // namespace

class PressToTalkTest : public QObject
{
    Q_OBJECT

private slots:
    void stableSilenceSendsTheTranscriptOnce()
    {
        TalkRig rig;
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        QVERIFY(rig.state->pressToTalkActive());
        rig.hear(QStringLiteral("paint it blue"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("paint it blue"));
        QVERIFY(rig.sent().isEmpty());
        // Fires the stability wait; the transcript has not changed since it was heard, so it is
        // sent.
        rig.elapse(stableTranscriptWait);
        QVERIFY(rig.waitForPlaybackCheck());
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("paint it blue")});
        QCOMPARE(rig.state->composer(), QString());
        QVERIFY(!rig.state->pressToTalkActive());
        QVERIFY(!rig.service().isListening());
        // Still submitting after the send and until the playback wait fires.
        QVERIFY(rig.state->pressToTalkSubmitting());
        rig.elapse(replyPlaybackWait);
        QTRY_VERIFY(!rig.state->pressToTalkSubmitting());

        const QStringList log = rig.log();
        // Each search starts where the previous match was found, so the five lines must appear in
        // this order, with other lines allowed in between.
        qsizetype at = 0;
        for (const QString &line : {talk + "partial transcript='paint it blue'",
                                    talk + "silence (4.0s, stable) → submitting 'paint it blue'",
                                    talk + "inserted transcript into composer='paint it blue'", talk + "sending transcript",
                                    talk + "send completed; checking cast voice playback"}) {
            at = log.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line));
        }
        // The reply nobody spoke yet is spoken for the target agent.
        QCOMPARE(rig.voice.spoken.size(), 1);
        const ChatMessage &reply = rig.chat->messages().constLast();
        QCOMPARE(rig.voice.spoken[0].text, reply.prose());
        QCOMPARE(rig.voice.spoken[0].messageID, std::optional(reply.id()));
        QCOMPARE(rig.voice.spoken[0].agentID, std::optional(QStringLiteral("designer")));
        QVERIFY(rig.voice.spoken[0].fastPath);
        QVERIFY(log.contains(talk + "forcing cast voice playback messageID=" + UuidText::canonical(reply.id())));
    }

    void aChangeDefersTheSend()
    {
        TalkRig rig;
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("first words"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("first words"));
        // A changed transcript restarts the wait, so only the longer text is sent and the log
        // holds a single silence line.
        rig.hear(QStringLiteral("first words and more"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("first words and more"));
        rig.elapse(stableTranscriptWait);
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("first words and more")});
        QCOMPARE(countStartingWith(rig.log(), talk + "silence"), 1);
    }

    void aSecondTapSendsAtOnce()
    {
        TalkRig rig;
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("hi"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("hi"));
        rig.tap();
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("hi")});
        const QStringList log = rig.log();
        // The first tap logs an idle pane; the second, found only after the first, logs an active
        // pane with the service listening, and that second tap sends at once.
        const qsizetype first = log.indexOf("ChatPane mic tapped; pressToTalkActive=false speech.isListening=false");
        QVERIFY(first >= 0);
        QVERIFY(log.indexOf("ChatPane mic tapped; pressToTalkActive=true speech.isListening=true", first) > first);
    }

    // Two rows: no recogniser result at all, and a result made only of blanks and line breaks;
    // both count as an empty transcript.
    void silenceSendsNothing_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::newRow("nothing") << QString();
        QTest::newRow("blanks and line breaks") << QStringLiteral("  \n \t\n");
    }

    void silenceSendsNothing()
    {
        QFETCH(QString, heard);
        TalkRig rig;
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        // The empty row feeds no result, so its transcript stays untouched.
        if (!heard.isEmpty())
            rig.hear(heard);
        rig.tap();
        QTRY_VERIFY(!rig.state->pressToTalkActive());
        QVERIFY(!rig.service().isListening());
        QVERIFY(rig.log().contains(talk + "submit skipped; empty transcript"));
        // Gives any stray send time to show up before the checks.
        QTest::qWait(100);
        QVERIFY(rig.sent().isEmpty());
        QVERIFY(!rig.chat->isSending());
    }

    void aLongTranscriptIsSentWhole()
    {
        TalkRig rig;
        // 4000 words, 19,999 characters once the trailing space is trimmed.
        const QString words = QStringLiteral("word ").repeated(4000).trimmed();
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(words);
        QTRY_COMPARE(rig.state->composer(), words);
        rig.tap();
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.sent(), QStringList{words});
    }

    void aTapStopsSpeechBeforeTheMicOpens()
    {
        TalkRig rig;
        // Puts speech in flight with no message or agent id and not on the fast path, so the tap
        // has something to stop.
        rig.voice.speak(QStringLiteral("talking"), std::nullopt, std::nullopt, false);
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        QCOMPARE(rig.voice.stops, 1);
        const QStringList log = rig.log();
        const qsizetype bargeIn = log.indexOf(talk.trimmed() + ": stopping in-flight TTS before mic open (barge-in)");
        QVERIFY(bargeIn >= 0);
        QVERIFY(log.indexOf(talk + "starting SpeechService", bargeIn) > bargeIn);
        // The stop is logged before both the pane's start line and the service's own start line.
        QVERIFY(log.indexOf("=== start() begin ===", bargeIn) > bargeIn);
    }

    void aTapEndsTheHandsFreeLoopFirst()
    {
        TalkRig rig;
        // The hands-free loop is thinking; a tap stops it once before dictation starts.
        rig.voiceMode.setState(VoiceModeService::State::thinking);
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        QCOMPARE(rig.voiceMode.stops, 1);
        const QStringList log = rig.log();
        const qsizetype stopped = log.indexOf(talk + "stopping voiceMode state=thinking before direct dictation");
        QVERIFY(stopped >= 0);
        QVERIFY(log.indexOf(talk + "starting SpeechService", stopped) > stopped);
    }

    void aTapWhileTheLoopListensSendsItsTranscript()
    {
        TalkRig rig;
        rig.voiceMode.setState(VoiceModeService::State::listening);
        // Listening is started on the service directly, as the loop would, not through a tap.
        rig.service().toggleListen([](const QString &) {});
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("ok go"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("ok go"));
        QVERIFY(rig.timer.pending.isEmpty()); // only a dictation arms the auto-send
        // This tap sends the mirrored transcript and leaves the loop running: the stop count stays
        // at zero.
        rig.tap();
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("ok go")});
        QCOMPARE(rig.voiceMode.stops, 0);
    }

    void everyEndOfOneTurnSendsOnce()
    {
        TalkRig rig;
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("all at once"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("all at once"));
        // The service's own turn end stops the recogniser and hands over the text.
        rig.speech->sleeps.elapse(recognizerTurnEnd);
        QTRY_VERIFY(rig.chat->isSending() || !rig.sent().isEmpty());
        // The stability wait then fires too; the final checks prove that this second end of the
        // same turn sends nothing more.
        rig.elapse(stableTranscriptWait);
        QVERIFY(rig.waitForTurn());
        QTRY_VERIFY(rig.log().contains(talk + "final transcript='all at once'"));
        QTest::qWait(100);
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("all at once")});
        QVERIFY(rig.log().contains(talk + "recognizer stopped; submitting mirrored composer"));
    }

    void aDictationWhileTheEngineIsBusyStaysInTheComposer()
    {
        // Replies take 1.5 s, so the typed message is still sending when the dictation ends.
        TalkRig rig(1500ms);
        rig.state->setComposer(QStringLiteral("typed first"));
        rig.state->submit();
        QTRY_VERIFY(rig.chat->isSending());
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("spoken second"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("spoken second"));
        rig.elapse(stableTranscriptWait);
        // The engine is busy, so the dictated text is neither sent nor cleared: it stays in the
        // composer while the mic closes.
        QTRY_VERIFY(rig.log().contains(talk + "submit deferred; engine busy"));
        QCOMPARE(rig.state->composer(), QStringLiteral("spoken second"));
        QVERIFY(!rig.state->pressToTalkActive());
        QVERIFY(!rig.service().isListening());
        QVERIFY(rig.waitForTurn());
        QTest::qWait(100);
        // Only the typed message went out, even after the engine turn ends.
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("typed first")});
        QCOMPARE(rig.state->composer(), QStringLiteral("spoken second"));
    }

    void playbackCheckSpeaksTheNewestAgentReply_data()
    {
        // Each row gives the messages appended after the send, whether the output is already
        // speaking, and the text the check should speak; an empty text means nothing is spoken.
        QTest::addColumn<QList<ChatMessage>>("newer"); // appended after the reply, oldest first
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("spoken");
        // A reply made only of a fenced block has empty prose.
        const QString fenced = QStringLiteral("```html\n<p>x</p>\n```");
        QTest::newRow("designer reply") << QList<ChatMessage>{agentMessage("Designer", "Done.")} << false << "Done.";
        QTest::newRow("an error is passed over")
            << QList<ChatMessage>{agentMessage("Designer", "Done."), agentMessage("Designer", "failed", true)} << false
            << "Done.";
        // Authors "system" and "Design Plane" are passed over, so the older "Yo" from Lex is
        // spoken.
        QTest::newRow("notices are passed over")
            << QList<ChatMessage>{agentMessage("Lex", "Yo"), agentMessage("system", "note"),
                                  agentMessage("Design Plane", "merged")}
            << false << "Yo";
        // The newest reply has empty prose, and the search stops there instead of falling back to
        // Lex's older reply.
        QTest::newRow("an empty prose ends the search")
            << QList<ChatMessage>{agentMessage("Lex", "older"), agentMessage("Designer", fenced)} << false << QString();
        QTest::newRow("output already speaking") << QList<ChatMessage>{agentMessage("Designer", "Done.")} << true
                                                 << QString();
    }

    void playbackCheckSpeaksTheNewestAgentReply()
    {
        QFETCH(QList<ChatMessage>, newer);
        QFETCH(bool, speaking);
        QFETCH(QString, spoken);
        TalkRig rig;
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("check"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("check"));
        rig.tap();
        QVERIFY(rig.waitForPlaybackCheck());
        for (const ChatMessage &message : newer)
            rig.chat->appendAndPersist(message);
        if (speaking)
            rig.voice.speak(QStringLiteral("already"), std::nullopt, std::nullopt, false);
        // Drops anything spoken so far, including the "already" line, so the count covers only
        // what the playback check speaks.
        rig.voice.spoken.clear();
        rig.elapse(replyPlaybackWait);
        QTRY_VERIFY(!rig.state->pressToTalkSubmitting());
        QCOMPARE(rig.voice.spoken.size(), spoken.isEmpty() ? 0 : 1);
        if (!spoken.isEmpty())
            QCOMPARE(rig.voice.spoken[0].text, spoken);
    }

    void aClosedPaneLeavesTheTurnToTheEngine()
    {
        // Replies take 300 ms, so the pane can be destroyed while the send runs.
        TalkRig rig(300ms);
        rig.tap();
        QTRY_VERIFY(rig.service().isListening());
        rig.hear(QStringLiteral("goodbye pane"));
        QTRY_COMPARE(rig.state->composer(), QStringLiteral("goodbye pane"));
        rig.elapse(stableTranscriptWait);
        QTRY_VERIFY(rig.chat->isSending());
        rig.state.reset();
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.sent(), QStringList{QStringLiteral("goodbye pane")});
        // Runs every wait left behind by the destroyed pane; none of them may touch it.
        rig.timer.fireAll();

        // Gone during the wait: the wait finds nothing to do.
        TalkRig second;
        second.tap();
        QTRY_VERIFY(second.service().isListening());
        second.hear(QStringLiteral("never sent"));
        QTRY_VERIFY(second.hasPending(stableTranscriptWait));
        second.state.reset();
        second.timer.fireAll();
        QTest::qWait(100);
        QVERIFY(second.sent().isEmpty());
    }

    void warningRowText_data()
    {
        // A null QVariant means the error is never raised. Rows: a speech error comes before a
        // loop error, an empty speech error hides the row even when the loop has an error, and an
        // empty loop error alone shows nothing.
        QTest::addColumn<QVariant>("speechError"); // null: none
        QTest::addColumn<QVariant>("loopError");
        QTest::addColumn<QString>("row");
        QTest::newRow("speech first") << QVariant("recognizer unavailable") << QVariant("loop failed")
                                      << "recognizer unavailable";
        QTest::newRow("then the loop") << QVariant() << QVariant("loop failed") << "loop failed";
        QTest::newRow("empty speech error hides") << QVariant("") << QVariant("loop failed") << "";
        QTest::newRow("nothing") << QVariant() << QVariant() << "";
        QTest::newRow("empty loop error") << QVariant() << QVariant("") << "";
    }

    void warningRowText()
    {
        QFETCH(QVariant, speechError);
        QFETCH(QVariant, loopError);
        QFETCH(QString, row);
        TalkRig rig;
        if (!loopError.isNull())
            rig.voiceMode.setLastError(loopError.toString());
        if (!speechError.isNull()) {
            // The unavailable message is produced by marking the recogniser unavailable and
            // tapping; any other text is raised as a recogniser error while listening, and the
            // test waits for listening to stop.
            if (speechError.toString() == SpeechService::recognizerUnavailableMessage) {
                rig.speech->script->available = false;
                rig.tap();
            } else {
                rig.speech->service->toggleListen([](const QString &) {});
                QTRY_VERIFY(rig.service().isListening());
                rig.speech->script->error(7, speechError.toString());
                QTRY_VERIFY(!rig.service().isListening());
            }
        }
        QTRY_COMPARE(rig.state->voiceErrorMessage(), row);
    }

    void grantMicOpensTheSoundSettings()
    {
        int opened = 0;
        // A custom opener takes the call and counts it; setting an empty one afterwards sends
        // later calls to the sound settings tool.
        ChatPaneState::setSettingsOpener([&] { ++opened; });
        ChatPaneState state;
        state.openMicrophonePrivacySettings();
        QCOMPARE(opened, 1);
        ChatPaneState::setSettingsOpener({});

        FakeTools tools;
        tools.add(QStringLiteral("fake-sound-settings")).install();
        TempHome::overrideEndpoint(Endpoints::soundSettingsTool, QStringLiteral("fake-sound-settings"));
        state.openMicrophonePrivacySettings();
        // The tool is called once, with the single argument "sound".
        QTRY_COMPARE(tools.calls(QStringLiteral("fake-sound-settings")), (QList<QStringList>{{"sound"}}));

        TempHome::overrideEndpoint(Endpoints::soundSettingsTool, QStringLiteral("no-such-settings-program"));
        // The test passes as long as this call returns.
        state.openMicrophonePrivacySettings(); // nothing to open, nothing happens
    }
};

DZ_TEST(PressToTalkTest)
#include "tst_PressToTalk.moc"
