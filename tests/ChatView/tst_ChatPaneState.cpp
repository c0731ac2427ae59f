/*
 * Checks one ChatPaneState against a real engine through ChatPaneRig: its defaults, the submit
 * path that clears the composer and chips before the send, and the Return key rules. It also
 * covers attachment picking, dropping and removing, the clamped and damped composer height, and
 * how transcripts from speech reach the composer. FakeVoiceMode exposes a loop state the test can
 * set directly, and fileIn creates real files in the shared temporary directory. The static file
 * picker is replaced in some tests, and cleanup restores it after each one.
 */
#include "ChatPaneRig.h"

#include "support/SpeechTesting.h"
#include "support/TestMain.h"

#include "ChatView/ChatComposerText.h"
#include "ChatView/ChatPaneState.h"
#include "Core/StandardAgents.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A voice loop whose state is set directly through current. It always reports continuous
// listening, and every coroutine finishes at once.
class FakeVoiceMode : public VoiceModeService
{
public:
    State current = State::idle;
    State state() const override { return current; }
    bool continuousMode() const override { return true; }
    QCoro::Task<> toggle() override { co_return; }
    QCoro::Task<> interrupt() override { co_return; }
    std::optional<QString> lastError() const override { return std::nullopt; }
    QCoro::Task<> stop() override { co_return; }
};

// Creates the file with the given bytes and returns its local URL; a failed write aborts the whole
// run.
QUrl fileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes = "x")
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write");
    file.write(bytes);
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace

// One pane's state against the real engine.
class ChatPaneStateTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The picker is static, so a test's replacement would otherwise carry into the next test.
    void cleanup() { ChatPaneState::setFilePicker({}); }

    void startsEmptyWithEveryPublicAgentInTheMeeting()
    {
        ChatPaneState state;
        QCOMPARE(state.composer(), QString());
        QVERIFY(state.attachedFiles().isEmpty());
        QCOMPARE(state.meetingParticipants(), StandardAgents::publicIDs());
        QCOMPARE(state.meetingParticipants().size(), 7);
        // A new pane starts at the lowest composer height, 60.
        QCOMPARE(state.composerHeight(), 60.0);
        QVERIFY(!state.lineageActive() && !state.twinActive() && !state.workflowActive());
        QCOMPARE(state.voicePresentation(), QStringLiteral("standard"));
        // An unknown presentation name is ignored and the value stays "standard".
        state.setVoicePresentation(QStringLiteral("wobbly"));
        QCOMPARE(state.voicePresentation(), QStringLiteral("standard"));
    }

    // The composer and chips are empty before the engine sees the message,
    // and the engine receives exactly the assembled text.
    void submitClearsAtOnceThenSends()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        const QUrl notes = fileIn(m_dir, "notes.md");
        state.setComposer(QStringLiteral("hello"));
        state.handleFileDrop({notes});
        QVERIFY(state.canSend());
        // Submit returns with the composer and chips already empty and the engine not yet sending.
        state.submit();
        QCOMPARE(state.composer(), QString());
        QVERIFY(state.attachedFiles().isEmpty());
        QVERIFY(!rig.chat->isSending());
        QVERIFY(rig.waitForTurn());
        // The body is the text, a blank-line "---" separator, then the rendered attachment.
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")),
                 QStringList{QStringLiteral("hello\n\n---\n\n") + ChatComposerText::renderAttachmentForPrompt(notes)});
    }

    void blankComposerWithFileLogsFromTheSeparator()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setComposer(QStringLiteral("  "));
        state.handleFileDrop({fileIn(m_dir, "notes.md")});
        state.submit();
        QVERIFY(rig.waitForTurn());
        // With blank text the logged body begins at the separator; the blanks are not kept.
        QVERIFY(rig.loggedBodies(QStringLiteral("You")).value(0).startsWith(QStringLiteral("---")));
    }

    void hostileAttachmentsNeverHoldUpTheSend()
    {
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        const QString fifo = m_dir.filePath("pipe2.log");
        // A named pipe with no writer, which would block a plain read; submit must still return
        // within a second.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        state.handleFileDrop({QUrl::fromLocalFile(fifo)});
        QElapsedTimer timer;
        timer.start();
        state.submit();
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(rig.waitForTurn());
        // The logged body still names the pipe.
        QVERIFY(rig.loggedBodies(QStringLiteral("You")).value(0).contains(QStringLiteral("pipe2.log")));
    }

    void returnKeyDecisions_data()
    {
        QTest::addColumn<QString>("composer");
        QTest::addColumn<bool>("withAttachment");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("consumed");
        // Return sends only non-blank text without shift; an attachment alone or shift+Return is
        // left to the editor.
        QTest::newRow("text") << "hi" << false << false << true;
        QTest::newRow("only an attachment") << "" << true << false << false;
        QTest::newRow("blanks and line breaks") << " \n " << false << false << false;
        QTest::newRow("shift") << "hi" << false << true << false;
    }
    void returnKeyDecisions()
    {
        QFETCH(QString, composer);
        QFETCH(bool, withAttachment);
        QFETCH(bool, shift);
        QFETCH(bool, consumed);
        ChatPaneRig rig;
        ChatPaneState state;
        state.setChat(rig.chat.get());
        state.setComposer(composer);
        if (withAttachment)
            state.handleFileDrop({fileIn(m_dir, "a.md")});
        QCOMPARE(state.handleReturn(shift), consumed);
        // The composer is emptied only when Return was consumed, or when it was empty to begin
        // with.
        QCOMPARE(state.composer().isEmpty(), consumed || composer.isEmpty());
    }

    // Return while the engine works keeps every typed character.
    void returnWhileSendingKeepsTheText()
    {
        // The fake daemon answers after 800 ms, leaving time to press Return while a send is in
        // flight.
        ChatPaneRig rig(R"({"text": "slow"})", std::chrono::milliseconds(800));
        ChatPaneState state;
        state.setChat(rig.chat.get());
        rig.chat->send(QStringLiteral("first"));
        QVERIFY(QTest::qWaitFor([&] { return rig.chat->isSending(); }));
        state.setComposer(QStringLiteral("hi"));
        // Return is refused while sending, so the typed text stays.
        QVERIFY(!state.handleReturn(false));
        QCOMPARE(state.composer(), QStringLiteral("hi"));
        // Cancelling ends the send at once and appends a system message to the transcript.
        state.cancelRequest();
        QVERIFY(!rig.chat->isSending());
        QCOMPARE(rig.chat->messages().last().author(), QStringLiteral("system"));
        QCOMPARE(rig.chat->messages().last().body(), QStringLiteral("request cancelled by user"));
    }

    void attachmentsPickDropAndRemove()
    {
        ChatPaneRig rig;
        rig.chat->setTargetAgent(QStringLiteral("designer"));
        ChatPaneState state;
        state.setChat(rig.chat.get());
        const QUrl a = fileIn(m_dir, "a.txt");
        const QUrl b = fileIn(m_dir, "b.txt");
        QString title;
        // The replacement records the dialog title and always returns file a.
        ChatPaneState::setFilePicker([&](const QString &t) -> std::optional<QList<QUrl>> {
            title = t;
            return QList<QUrl>{a};
        });
        state.pickFiles();
        state.pickFiles();
        QCOMPARE(title, QStringLiteral("Attach files to send to Designer"));
        // Each pick appends, so picking the same file twice lists it twice.
        QCOMPARE(state.attachedFiles(), (QList<QUrl>{a, a}));

        // A cancelled picker returns nothing and the list is unchanged.
        ChatPaneState::setFilePicker([](const QString &) { return std::optional<QList<QUrl>>(); });
        state.pickFiles();
        QCOMPARE(state.attachedFiles().size(), 2);

        // A drop skips a, which is already attached, adds b only once and ignores the web URL.
        state.handleFileDrop({a, b, b, QUrl(QStringLiteral("https://example.invalid/x.png"))});
        QCOMPARE(state.attachedFiles(), (QList<QUrl>{a, a, b}));
        // Removing a drops both of its copies.
        state.removeAttachment(a);
        QCOMPARE(state.attachedFiles(), QList<QUrl>{b});

        QList<QUrl> many;
        for (int i = 0; i < 200; ++i)
            many << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("f%1.txt").arg(i)));
        // Duplicates inside one drop are skipped too, so 200 distinct files plus b give 201.
        state.handleFileDrop(many + many);
        QCOMPARE(state.attachedFiles().size(), 201);

        rig.chat->setTargetAgent(QStringLiteral("zoruviz-claude"));
        // The title capitalises each hyphen-separated part of the target's name.
        QCOMPARE(state.attachDialogTitle(), QStringLiteral("Attach files to send to Zoruviz-Claude"));
    }

    void composerHeightIsClampedAndDamped()
    {
        ChatPaneState state;
        QSignalSpy changed(&state, &ChatPaneState::composerHeightChanged);
        // Heights are clamped to the range 60 to 300, so 500 becomes 300.
        state.reportComposerHeight(500);
        QCOMPARE(state.composerHeight(), 300.0);
        // A change of 1 from the current 300 is ignored, while 1.5 is applied. Three emissions
        // result: 300, 298.5 and 60.
        state.reportComposerHeight(299.0);
        QCOMPARE(state.composerHeight(), 300.0);
        state.reportComposerHeight(298.5);
        QCOMPARE(state.composerHeight(), 298.5);
        state.reportComposerHeight(10);
        QCOMPARE(state.composerHeight(), 60.0);
        QCOMPARE(changed.count(), 3);
    }

    void transcriptMirror()
    {
        const QString silence = m_dir.filePath(QStringLiteral("silence.wav"));
        QVERIFY(SpeechTesting::writeSilence(silence, 0.5));
        SpeechTesting::ScriptedSpeech speech(silence);
        FakeVoiceMode voiceMode;
        ChatPaneState state;
        state.setSpeech(speech.service.get());
        state.setVoiceMode(&voiceMode);
        state.setComposer(QStringLiteral("typed"));
        // Transcripts are ignored while the recognizer is not listening.
        state.mirrorTranscript(QStringLiteral("heard"));
        QCOMPARE(state.composer(), QStringLiteral("typed"));
        speech.start();
        QTRY_VERIFY(speech.service->isListening());
        state.mirrorTranscript(QStringLiteral("heard"));
        // While listening, the transcript replaces the typed text rather than appending to it.
        QCOMPARE(state.composer(), QStringLiteral("heard"));

        // An idle loop keeps the last transcript; a running one empties it,
        // an ended one does not.
        state.recognizerListeningChanged(false);
        QCOMPARE(state.composer(), QStringLiteral("heard"));
        voiceMode.current = VoiceModeService::State::ended;
        state.recognizerListeningChanged(false);
        QCOMPARE(state.composer(), QStringLiteral("heard"));
        voiceMode.current = VoiceModeService::State::speaking;
        state.recognizerListeningChanged(true);
        QCOMPARE(state.composer(), QStringLiteral("heard"));
        // Listening ends while the loop is speaking, so the mirrored transcript is cleared.
        state.recognizerListeningChanged(false);
        QCOMPARE(state.composer(), QString());
    }
};

DZ_TEST(ChatPaneStateTest)
#include "tst_ChatPaneState.moc"
