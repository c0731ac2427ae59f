/*
 * Tests MeetingService's sustained mode through a MeetingRig that owns a fake clock, a chat, fake
 * model servers and a catalog. Each test starts a dialogue or a long take and moves rig->clock
 * forward from a requestReceived hook, which decides how many turns run before the end time. It
 * then waits for the rig to go idle and checks the chat messages, the prompts sent, the meeting
 * state and the capture records in the day files. The learning folder is wiped before each test,
 * and the time zone is pinned for the whole run, so day boundaries fall at a known UTC hour.
 */
#include "MeetingServiceRig.h"
#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Chat/MeetingService.h"

#include <QDir>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include <time.h>

namespace {

QString sustainedGolden(const QString &name, const QString &hint, const QString &situation, const QString &topic,
                        const QString &roundLine, const QString &transcript, const QString &closingRule)
{
    // Builds the expected sustained prompt from its parts. The closing rule sits between the
    // "build positively" bullet and the "move the solution forward" bullet, and the name is
    // repeated in the final "Reply now as" line.
    return "You are " + name + ". " + hint + "\n\n" + situation
           + "\nOBJECTIVE — work together to BUILD A REAL, USABLE SOLUTION to:\n" + topic
           + "\nThis is a working session: each turn must move the solution forward. By the\nfinal round there "
             "should be a concrete, buildable answer — not just discussion.\n"
           + roundLine + "\n\nRecent transcript:\n" + transcript
           + "\n\nSUSTAINED MODE — depth over brevity:\n• Speak in TURN — your single turn now. Don't roleplay the "
             "others.\n• Speak for THREE to FIVE sentences. Develop the idea — don't just react.\n• Build POSITIVELY "
             "on the last point — \"yes, and…\" not \"no, but…\".\n"
           + closingRule
           + "\n• MOVE THE SOLUTION FORWARD — propose a concrete piece, refine someone's\n  idea, resolve an open "
             "question, or lock a decision. Don't just restate.\n• Use ONE emoji if it adds personality. Don't "
             "overdo it.\n\nReply now as "
           + name + ":";
}

} // namespace

// Timed dialogues and long takes: kickoff, passes until the end time, the
// countdown, the time's-up message, and the day files of their records.
class SustainedDialoguesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<MeetingRig> rig;

private slots:
    void initTestCase()
    {
        // One hour east of UTC, so a local midnight falls at 23:00 UTC.
        qputenv("TZ", "XXX-1");
        // tzset makes the C library reread TZ after it changes; cleanupTestCase does the same
        // after unsetting it.
        tzset();
    }
    void cleanupTestCase()
    {
        qunsetenv("TZ");
        tzset();
    }
    void init()
    {
        // Removing the folder leaves allRecords and captureFiles with only this test's records.
        QDir(learningFolder()).removeRecursively();
        rig = std::make_unique<MeetingRig>();
    }
    void cleanup() { rig.reset(); }

    void kickoff_data()
    {
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("kickoff");

        // The topic, with its quotes, backslash and emoji, is bolded verbatim; %1 takes the
        // rounded minutes.
        const QString tail = QStringLiteral(" · Topic: **A \"quoted\" \\ topic 🚀** · ~%1 minutes. I'll keep going — "
                                            "interrupt anytime.");
        // Traced through the rows: overlord is dropped and the rest are kept in order. The
        // kickoff's author is the first kept participant. With a partner, the kickoff names the
        // second one. Minutes round to nearest, halves up, and never go below zero: 1800 s is 30,
        // 89 s is 1, 90 s is 2, 29 s is 0, and −100 s is 0.
        QTest::newRow("three participants") << QStringList{"designer", "companion", "overlord"} << 1800
                                            << QStringList{"designer", "companion"}
                                            << "⏳ Dialogue started with Companion" + tail.arg(30);
        QTest::newRow("one participant") << QStringList{"companion"} << 1800 << QStringList{"companion"}
                                         << "⏳ Long take started" + tail.arg(30);
        QTest::newRow("89 s") << QStringList{"designer", "zeta-bot"} << 89 << QStringList{"designer", "zeta-bot"}
                              << "⏳ Dialogue started with Zeta-bot" + tail.arg(1);
        QTest::newRow("90 s") << QStringList{"companion"} << 90 << QStringList{"companion"}
                              << "⏳ Long take started" + tail.arg(2);
        QTest::newRow("29 s") << QStringList{"companion"} << 29 << QStringList{"companion"}
                              << "⏳ Long take started" + tail.arg(0);
        QTest::newRow("negative") << QStringList{"companion"} << -100 << QStringList{"companion"}
                                  << "⏳ Long take started" + tail.arg(0);
    }
    void kickoff()
    {
        QFETCH(QStringList, participants);
        QFETCH(int, seconds);
        QFETCH(QStringList, kept);
        QFETCH(QString, kickoff);
        rig->meeting->startSustained("A \"quoted\" \\ topic 🚀", participants, seconds, false);
        QCOMPARE(rig->meeting->participants(), kept);
        // Sustained mode has no round cap: maxRounds is the largest qint64.
        QCOMPARE(rig->meeting->maxRounds(), std::numeric_limits<qint64>::max());
        // The end time is the clock plus the seconds as given, so a negative duration lands in the
        // past.
        QCOMPARE(rig->meeting->sustainedEndsAt().value_or(QDateTime()), rig->clock.addSecs(seconds));
        QCOMPARE(rig->chat.messages().size(), 1);
        QCOMPARE(rig->chat.messages().constFirst().author(), MeetingService::displayName(kept.first()));
        QCOMPARE(rig->chat.messages().constFirst().body(), kickoff);
        // Stopping clears the end time and drops the remaining seconds to zero.
        rig->meeting->stop();
        QVERIFY(!rig->meeting->sustainedEndsAt());
        QCOMPARE(rig->meeting->sustainedSecondsRemaining(), 0);
    }

    // Passes run until the clock reaches the end time; the running turn is
    // finished and captured before the end is noticed.
    void runsUntilTheEndTime_data()
    {
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("turnsBeforeEnd");
        QTest::addColumn<QString>("timeUp");

        // Zero or negative time ends the session before any turn; 1799 s leaves room for as many
        // turns as the hook allows.
        QTest::newRow("no time") << QStringList{"designer", "companion"} << 0 << 0
                                 << "⏳ Time's up — captured 0 turns for training. Want me to summarise?";
        QTest::newRow("negative time") << QStringList{"companion"} << -5 << 0
                                       << "⏳ Time's up — captured 0 turns for training. Want me to summarise?";
        QTest::newRow("one turn") << QStringList{"designer", "companion"} << 1799 << 1
                                  << "⏳ Time's up — captured 1 turn for training. Want me to summarise?";
        QTest::newRow("long take, four passes")
            << QStringList{"companion"} << 1799 << 4
            << "⏳ Time's up — captured 4 turns for training. Want me to summarise?";
    }
    void runsUntilTheEndTime()
    {
        QFETCH(QStringList, participants);
        QFETCH(int, seconds);
        QFETCH(int, turnsBeforeEnd);
        QFETCH(QString, timeUp);
        rig->ollama.list(rig->catalog, {{"mac", {"qwen2.5:7b"}}});
        rig->ollama.mac->on("POST", "/api/generate").respond(200, generateReply("go on")).after(50ms);
        // The count already includes the request just received, so the clock jumps during turn
        // turnsBeforeEnd. That turn still completes and is captured before the end is noticed.
        QObject::connect(rig->ollama.mac.get(), &FakeHttpServer::requestReceived, &rig->chat,
                         [this, turnsBeforeEnd](const FakeHttpServer::Request &request) {
                             if (request.path == "/api/generate"
                                 && rig->ollama.generated(*rig->ollama.mac).size() == turnsBeforeEnd)
                                 rig->clock = rig->clock.addSecs(3600);
                         });

        rig->meeting->startSustained("t", participants, seconds, false);
        QVERIFY(rig->waitUntilIdle());

        const QStringList prompts = rig->prompts(*rig->ollama.mac);
        QCOMPARE(prompts.size(), turnsBeforeEnd);
        QCOMPARE(rig->chat.messages().constLast().body(), timeUp);
        QCOMPARE(rig->chat.messages().constLast().author(), MeetingService::displayName(participants.first()));
        QCOMPARE(rig->meeting->capturedTurns(), turnsBeforeEnd);
        QVERIFY(!rig->meeting->sustainedEndsAt());
        QVERIFY(!rig->meeting->sustainedSessionID());
        QVERIFY(!rig->meeting->currentSpeaker());
        QCOMPARE(rig->meeting->statusLine(), "");
        // Rounds are turns divided by participants, rounded up: one turn between two speakers is
        // round 1, and four turns alone is round 4.
        QCOMPARE(rig->meeting->round(), qint64(turnsBeforeEnd > 0 ? (turnsBeforeEnd + participants.size() - 1)
                                                                       / participants.size()
                                                                 : 0));
        // No synthesis after a dialogue.
        QVERIFY(!rig->statusLines.contains("Synthesizing the solution…"));

        const QList<QJsonObject> records = allRecords();
        QCOMPARE(records.size(), turnsBeforeEnd);
        for (int i = 0; i < records.size(); ++i) {
            // Each record's round and speaker follow turn order; with two speakers the partner is
            // the other one, and alone it is empty.
            QCOMPARE(records.at(i).value("round").toInt(), i / participants.size() + 1);
            const QString speaker = participants.at(i % participants.size());
            QCOMPARE(records.at(i).value("speaker").toString(), speaker);
            QCOMPARE(records.at(i).value("partner").toString(),
                     participants.size() == 1 ? QString() : participants.at(1 - i % 2));
        }
        if (participants.size() == 1 && turnsBeforeEnd == 4) {
            // The status line shows the round against the uncapped maximum.
            QVERIFY(rig->statusLines.contains("Round 4/9223372036854775807 · Companion speaking…"));
            // The clock hasn't moved when the fourth prompt is built, so 1799 s reads as ~29 min:
            // whole minutes left, rounded down.
            QCOMPARE(prompts.at(3),
                     sustainedGolden("Companion", companionHint,
                                     "You are giving a long-form take, in turns, on the topic.", "t",
                                     "Round: 4 (sustained mode · ~29 min remaining).",
                                     recentTranscriptBefore(4),
                                     "• You're alone — ride YOUR OWN train of thought. Each turn picks up where you "
                                     "left off, goes deeper, or branches into a related angle. Don't address anyone "
                                     "else."));
        }
        if (participants.size() == 2 && turnsBeforeEnd == 1) {
            // The first dialogue prompt's transcript holds only the kickoff, written under the
            // designer's name.
            QCOMPARE(prompts.at(0),
                     sustainedGolden("Designer", designerHint, "You are in a multi-agent dialogue with Companion.",
                                     "t", "Round: 1 (sustained mode · ~29 min remaining).",
                                     "Designer: " + rig->chat.messages().constFirst().body(),
                                     "• Yes-and with Companion. Address them by name when relevant. End each turn "
                                     "with a hook for the other to pick up."));
        }
    }

    void countdownTicksToZero()
    {
        // No participants becomes a companion long take; 3 s shows as ~0 minutes.
        rig->meeting->startSustained("t", {}, 3, false);
        QCOMPARE(rig->chat.messages().constFirst().body(),
                 "⏳ Long take started · Topic: **t** · ~0 minutes. I'll keep going — interrupt anytime.");
        QCOMPARE(rig->chat.messages().constFirst().author(), "Companion");
        rig->clock = rig->clock.addMSecs(1500);
        // After 1.5 s of the 3, the countdown shows 1; QTRY waits for it to refresh.
        QTRY_COMPARE(rig->meeting->sustainedSecondsRemaining(), 1);
        // Nobody speaks: the loop waits for the end time without holding the event loop.
        QTest::qWait(100);
        QVERIFY(rig->meeting->isActive());
        // Jumping past the end lets the idle loop finish and post its time's-up message.
        rig->clock = rig->clock.addSecs(10);
        QVERIFY(rig->waitUntilIdle());
        QCOMPARE(rig->chat.messages().constLast().body(),
                 "⏳ Time's up — captured 0 turns for training. Want me to summarise?");
    }

    void meetingAndDialogueShareTheDayFile()
    {
        rig->ollama.list(rig->catalog, {{"mac", {"qwen2.5:7b"}}});
        rig->ollama.mac->on("POST", "/api/generate").respond(200, generateReply("ok"));
        rig->meeting->start("a \"b\"\nc \\ 🚀", {"designer"}, 1, false);
        QVERIFY(rig->waitUntilIdle());
        // Read after the meeting finishes, the session ID still holds the meeting's session.
        const QString meetingSession = *rig->meeting->sustainedSessionID();

        QObject::connect(rig->ollama.mac.get(), &FakeHttpServer::requestReceived, &rig->chat,
                         [this] { rig->clock = rig->clock.addSecs(3600); });
        rig->meeting->startSustained("d", {"companion"}, 60, false);
        QVERIFY(rig->waitUntilIdle());

        const QList<CaptureFile> files = captureFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.at(0).records.size(), 2);
        // The meeting's record comes first, with its quotes, newline, backslash and emoji kept
        // verbatim; the dialogue's record follows in the same day file under a new session.
        QCOMPARE(files.at(0).records.at(0).value("topic").toString(), "a \"b\"\nc \\ 🚀");
        QCOMPARE(files.at(0).records.at(0).value("session_id").toString(), meetingSession);
        QVERIFY(files.at(0).records.at(1).value("session_id").toString() != meetingSession);
        QCOMPARE(files.at(0).records.at(1).value("topic").toString(), "d");
    }

    void dialoguePastLocalMidnightMovesToTheNextDayFile()
    {
        rig->clock = QDateTime(QDate(2025, 3, 14), QTime(22, 58, 0), Qt::UTC); // 23:58 local
        rig->ollama.list(rig->catalog, {{"mac", {"qwen2.5:7b"}}});
        rig->ollama.mac->on("POST", "/api/generate").respond(200, generateReply("ok"));
        // Turn 1 is written on the first day. Turn 2 moves the clock to 23:00 UTC, so it and turn
        // 3 land in the next day's file.
        QObject::connect(rig->ollama.mac.get(), &FakeHttpServer::requestReceived, &rig->chat, [this] {
            const qsizetype turn = rig->ollama.generated(*rig->ollama.mac).size();
            if (turn == 2)
                rig->clock = rig->clock.addSecs(120); // 00:00 local, the next day
            else if (turn == 3)
                rig->clock = rig->clock.addSecs(3600); // past the end
        });
        rig->meeting->startSustained("t", {"designer", "companion"}, 1800, false);
        QVERIFY(rig->waitUntilIdle());

        const QList<CaptureFile> files = captureFiles();
        QCOMPARE(files.size(), 2);
        QVERIFY(files.at(0).path.endsWith("/agent-dialogue-2025-03-14.jsonl"));
        QVERIFY(files.at(1).path.endsWith("/agent-dialogue-2025-03-15.jsonl"));
        QCOMPARE(files.at(0).records.size(), 1);
        QCOMPARE(files.at(1).records.size(), 2);
        // The timestamp is written in UTC, though the file is named after the local day.
        QCOMPARE(files.at(1).records.at(0).value("ts").toString(), "2025-03-14T23:00:00Z");
        // The owner alone may read and write the day file.
        QCOMPARE(fileMode(files.at(1).path), 0600);
    }

private:
    QString recentTranscriptBefore(int turn) const
    {
        // The kickoff and the earlier turns, as the prompt of `turn` saw them (at most 6).
        QStringList lines;
        const QList<ChatMessage> messages = rig->chat.messages();
        // For turn 4 this takes messages 0 to 3: the kickoff and three earlier turns.
        for (int i = std::max(0, turn - 6); i < turn; ++i)
            lines << messages.at(i).author() + ": " + messages.at(i).body();
        return lines.join("\n");
    }
};

DZ_TEST(SustainedDialoguesTest)

#include "tst_SustainedDialogues.moc"
