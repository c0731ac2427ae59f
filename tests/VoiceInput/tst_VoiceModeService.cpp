/*
 * Drives the hands-free voice loop through its states with VoiceLoopRig, which holds a fake chat
 * engine and speaker, a scripted speech service and a stepped clock. A session goes from idle to
 * speaking a greeting, then listening, transcribing, thinking and speaking the reply. After that
 * it either returns to listening or ends, depending on the mode. Tests move the clock by the
 * loop's named pauses: the 2 s greeting fallback, the 0.7 s re-arm, 0.25 s transcript ticks, 0.2 s
 * into thinking, 0.1 s reply polls and 0.15 s after an interrupt. They check the states, what was
 * sent and spoken, and which pauses are still pending.
 */
#include "VoiceLoopRig.h"

#include "support/TestMain.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using State = VoiceModeService::State;

namespace {
constexpr auto greetingFallback = 2000ms;
constexpr auto rearmPause = 700ms;
constexpr auto tick = 250ms;
constexpr auto toThinking = 200ms;
constexpr auto replyPoll = 100ms;
constexpr auto afterInterrupt = 150ms;

// Runs a turn up to the reply being spoken.
bool speakReplyTo(VoiceLoopRig &rig, const QString &words)
{
    rig.hear(words);
    if (rig.ticksUntilLeaving(State::listening) < 0 || rig.loop->state() != State::transcribing)
        return false;
    // elapse is false when no sleep of that length shows up to be released.
    if (!rig.clock.elapse(toThinking))
        return false;
    return QTest::qWaitFor([&] { return rig.loop->state() == State::speaking; }, 5000);
}
} // namespace

// The hands-free loop over a scripted recogniser, fake partners and a stepped clock.
class VoiceModeServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Continuous mode is on by default, and the effective threshold follows the mode: 3.0 s
    // continuous, else the single-turn 1.5 s. Both are writable as Qt properties, and setting
    // silenceThreshold to 2.0 with continuous mode off makes the effective value 2.0.
    void defaults()
    {
        VoiceModeService loop;
        QCOMPARE(loop.state(), State::idle);
        QVERIFY(loop.continuousMode());
        QCOMPARE(loop.silenceThreshold(), 1.5);
        QCOMPARE(loop.continuousSilenceThreshold(), 3.0);
        QCOMPARE(loop.effectiveSilenceThreshold(), 3.0);
        QVERIFY(loop.setProperty("continuousMode", false));
        QCOMPARE(loop.effectiveSilenceThreshold(), 1.5);
        QVERIFY(loop.setProperty("silenceThreshold", 2.0));
        QCOMPARE(loop.property("effectiveSilenceThreshold").toDouble(), 2.0);
    }

    // The greeting depends on the target and on whether the user has spoken before; an agent-only
    // message does not count as returning. The target names match case-sensitively, so "Designer"
    // gets the generic greeting.
    void greetsByTarget_data()
    {
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("new, companion") << false << "companion" << "Hey, I'm Companion. I'm listening — what's on your mind?";
        QTest::newRow("new, designer") << false << "designer" << "Hi, I'm Designer. Ready when you are — tell me what we're building.";
        QTest::newRow("new, letter case counts") << false << "Designer" << "Hi. I'm listening — go ahead.";
        QTest::newRow("back, companion") << true << "companion" << "Hey, good to have you back — want to pick up where we left off, or start something new?";
        QTest::newRow("back, designer") << true << "designer" << "Welcome back. Should we keep going on what we were building, or take on something fresh?";
        QTest::newRow("back, other") << true << "lex" << "Welcome back — where do you want to pick up?";
    }
    void greetsByTarget()
    {
        QFETCH(bool, history);
        QFETCH(QString, target);
        QFETCH(QString, greeting);
        VoiceLoopRig rig;
        rig.chat.target = target;
        rig.chat.messages = {{QStringLiteral("Designer"), QStringLiteral("hello"), false}};
        if (history)
            rig.chat.messages.append({QStringLiteral("You"), QStringLiteral("hi"), false});
        rig.attach();
        rig.start();
        QCOMPARE(rig.loop->state(), State::speaking);
        QCOMPARE(rig.speaker.spoken.size(), 1);
        QCOMPARE(rig.speaker.spoken[0].text, greeting);
        // The greeting is spoken in the target's voice and not on the fast path.
        QCOMPARE(rig.speaker.spoken[0].agentID, target);
        QCOMPARE(rig.speaker.spoken[0].fastPath, false);
        QVERIFY(rig.loop->hasGreetedThisSession());
    }

    // A greeting that never sounds is cut off by the 2 s fallback, so the mic opens at 2000 ms. A
    // greeting that sounds keeps the loop speaking however long it lasts; here the mic opens 0.7 s
    // after it ends, at 5000 + 700 = 5700 ms.
    void opensTheMicAfterTheGreeting()
    {
        {
            VoiceLoopRig rig; // a greeting that never sounds
            rig.speaker.silent = true;
            rig.attach();
            rig.start();
            QVERIFY(rig.clock.elapse(greetingFallback));
            QTRY_COMPARE(rig.loop->state(), State::listening);
            QCOMPARE(rig.clock.now().count(), 2000);
            QTRY_VERIFY(rig.speech->service->isListening());
        }
        {
            VoiceLoopRig rig; // a spoken greeting that ends after 5 s
            rig.attach();
            rig.start();
            rig.clock.advance(5000ms);
            QCOMPARE(rig.loop->state(), State::speaking);
            rig.speaker.setSpeaking(false);
            QVERIFY(rig.clock.elapse(rearmPause));
            QTRY_COMPARE(rig.loop->state(), State::listening);
            QCOMPARE(rig.clock.now().count(), 5700);
        }
    }

    void sendsOnceTheTranscriptSettles_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<int>("ticks");
        // Ticks of 0.25 s in the silence threshold: 3.0 / 0.25 = 12 and 1.5 / 0.25 = 6.
        QTest::newRow("continuous: 3.0 s") << true << 12;
        QTest::newRow("single turn: 1.5 s") << false << 6;
    }
    void sendsOnceTheTranscriptSettles()
    {
        QFETCH(bool, continuous);
        QFETCH(int, ticks);
        VoiceLoopRig rig;
        rig.loop->setContinuousMode(continuous);
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());

        // An empty transcript is never sent.
        for (int i = 0; i < 20; ++i)
            QVERIFY(rig.clock.elapse(tick));
        QCOMPARE(rig.loop->state(), State::listening);

        rig.hear(QStringLiteral("make the"));
        QTRY_COMPARE(rig.loop->currentTranscript(), QStringLiteral("make the"));
        // Two ticks short of the threshold the loop is still listening, and -1 reports that it
        // never left.
        QCOMPARE(rig.ticksUntilLeaving(State::listening, ticks - 2), -1);
        // A change restarts the clock.
        rig.hear(QStringLiteral("make the header blue  "));
        // The trailing spaces are trimmed from the transcript.
        QTRY_COMPARE(rig.loop->currentTranscript(), QStringLiteral("make the header blue"));
        const auto changedAt = rig.clock.now();
        QVERIFY(rig.ticksUntilLeaving(State::listening) > 0);
        const auto waited = rig.clock.now() - changedAt;
        // Counted from the change, the wait falls between the threshold and one tick more, so the
        // earlier ticks did not count.
        QVERIFY2(waited >= ticks * tick && waited <= (ticks + 1) * tick, qPrintable(QString::number(waited.count())));
        QCOMPARE(rig.loop->state(), State::transcribing);
        // The mic closes as soon as the turn goes to transcribing.
        QVERIFY(!rig.speech->service->isListening());
        QVERIFY(rig.clock.elapse(toThinking));
        QTRY_COMPARE(rig.chat.sent, QStringList{QStringLiteral("make the header blue")});
    }

    // Audio heard while anything is speaking is dropped. The loop switches to speaking, clears the
    // transcript, and comes back to listening 0.7 s after the speaking stops. Twenty ticks, 5 s
    // and beyond the 3 s threshold, then send nothing.
    void discardsWordsHeardWhileTheAgentSpeaks()
    {
        VoiceLoopRig rig;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        rig.speaker.setSpeaking(true); // something else speaks: the turn is cleared
        QCOMPARE(rig.loop->state(), State::speaking);
        rig.hear(QStringLiteral("the agent's own words"));
        QCOMPARE(rig.loop->currentTranscript(), QString());
        rig.speaker.setSpeaking(false);
        QVERIFY(rig.clock.elapse(rearmPause));
        QTRY_COMPARE(rig.loop->state(), State::listening);
        for (int i = 0; i < 20; ++i)
            QVERIFY(rig.clock.elapse(tick));
        QVERIFY(rig.chat.sent.isEmpty());
    }

    // A non-empty routing answer becomes the send target. With no answer, or an empty one, the
    // turn goes to the target provider's "lex". The classify call always sees the trimmed words
    // and the provider's target.
    void routesTheTurn_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("target");
        QTest::newRow("the daemon picks the reviewer") << true << "reviewer" << "reviewer";
        QTest::newRow("the daemon is down") << false << QString() << "lex";
        QTest::newRow("the daemon names nobody") << true << QString() << "lex";
    }
    void routesTheTurn()
    {
        QFETCH(bool, answers);
        QFETCH(QString, answer);
        QFETCH(QString, target);
        VoiceLoopRig rig;
        if (answers)
            rig.routedAgent = answer;
        rig.attach();
        rig.loop->setTargetProvider([] { return QStringLiteral("lex"); });
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("  check this  ")));
        QCOMPARE(rig.classified, QStringList{QStringLiteral("check this → lex")});
        QCOMPARE(rig.chat.targetsAtSend, QStringList{target});
    }

    // The reply goes out in the designer voice on the fast path. While it plays, every 0.1 s poll
    // schedules the next. The first poll after the speaker stops starts the 0.7 s re-arm, and
    // listening resumes without another greeting.
    void speaksTheReplyAndListensAgain()
    {
        VoiceLoopRig rig;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("make the header blue")));
        QCOMPARE(rig.speaker.spoken.size(), 2);
        QCOMPARE(rig.speaker.spoken[1].text, QStringLiteral("Sure, the header is blue now."));
        QCOMPARE(rig.speaker.spoken[1].agentID, QStringLiteral("designer"));
        QCOMPARE(rig.speaker.spoken[1].fastPath, true);

        QVERIFY(rig.clock.elapse(replyPoll));
        QVERIFY(rig.clock.waitForSleep(replyPoll)); // still speaking: the next poll
        rig.speaker.setSpeaking(false);
        QVERIFY(rig.clock.elapse(replyPoll));
        QVERIFY(rig.clock.elapse(rearmPause));
        QTRY_COMPARE(rig.loop->state(), State::listening);
        QCOMPARE(rig.speaker.spoken.size(), 2); // no new greeting
        QTRY_VERIFY(rig.speech->service->isListening());
    }

    // An older agent message, an empty reply or a reply that is only an error notice is not
    // spoken. The loop still passes through speaking, so speakReplyTo succeeds, but only the
    // greeting is ever uttered.
    void aTurnWithoutANewReplySpeaksNothing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("isError");
        QTest::newRow("the send yields nothing") << QString() << false;
        QTest::newRow("only an error notice") << QStringLiteral("model unreachable") << true;
    }
    void aTurnWithoutANewReplySpeaksNothing()
    {
        QFETCH(QString, reply);
        QFETCH(bool, isError);
        VoiceLoopRig rig;
        // An earlier agent reply must not be taken for this turn's answer.
        rig.chat.messages = {{QStringLiteral("Designer"), QStringLiteral("an old answer"), false}};
        rig.chat.reply = reply;
        rig.chat.replyIsError = isError;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("hello there")));
        QCOMPARE(rig.speaker.spoken.size(), 1);
        QVERIFY(rig.clock.elapse(rearmPause));
        QTRY_COMPARE(rig.loop->state(), State::listening);
    }

    // In single-turn mode the session ends once the reply and the re-arm pause are over, and the
    // mic stays closed.
    void singleTurnEndsAfterTheReply()
    {
        VoiceLoopRig rig;
        rig.loop->setContinuousMode(false);
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("one thing")));
        rig.speaker.setSpeaking(false);
        QVERIFY(rig.clock.elapse(replyPoll));
        QVERIFY(rig.clock.elapse(rearmPause));
        QTRY_COMPARE(rig.loop->state(), State::ended);
        QVERIFY(!rig.speech->service->isListening());
    }

    // Reply polls continue for at most 120 s, which is 1200 polls of 0.1 s. The 1300 cap only
    // keeps the test from spinning, and the 2 s wait ends the loop once no further poll is
    // scheduled.
    void speechThatNeverEndsIsWaitedOutAfter120Seconds()
    {
        VoiceLoopRig rig;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("go on")));
        const auto replyAt = rig.clock.now();
        int polls = 0;
        while (rig.clock.waitForSleep(replyPoll, 2s) && polls < 1300) {
            QVERIFY(rig.clock.elapse(replyPoll));
            ++polls;
        }
        QCOMPARE((rig.clock.now() - replyAt).count(), 120'000);
        QVERIFY(rig.clock.elapse(rearmPause));
        QTRY_COMPARE(rig.loop->state(), State::listening);
    }

    // When the chat engine speaks its own reply through the speaker, the loop does not speak it a
    // second time.
    void anEngineThatSpeaksItselfIsNotSpokenOver()
    {
        VoiceLoopRig rig;
        rig.chat.autoSpeaker = &rig.speaker;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("make it blue")));
        const auto replies = std::count_if(rig.speaker.spoken.begin(), rig.speaker.spoken.end(),
                                           [](const auto &u) { return u.text == QStringLiteral("Sure, the header is blue now."); });
        QCOMPARE(replies, 1);
    }

    // An interrupt during the reply stops the speaker at once and shows interruptPending; 0.15 s
    // later the loop listens again. The reply's pending poll then ends quietly: ten ticks (2.5 s)
    // bring no state change and no 0.7 s re-arm.
    void interruptCutsTheReplyShort()
    {
        VoiceLoopRig rig;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("tell me a story")));
        QVERIFY(rig.clock.waitForSleep(replyPoll));
        rig.loop->interrupt();
        QCOMPARE(rig.loop->state(), State::interruptPending);
        QVERIFY(!rig.speaker.speaking);
        QVERIFY(rig.clock.elapse(afterInterrupt));
        QTRY_COMPARE(rig.loop->state(), State::listening);
        QCOMPARE(rig.speaker.spoken.size(), 2); // no greeting again
        // The reply's wait ends without a second re-arm.
        rig.states.clear();
        for (int i = 0; i < 10; ++i)
            QVERIFY(rig.clock.elapse(tick));
        QCOMPARE(rig.clock.pending().count(rearmPause), 0);
        QVERIFY(rig.states.isEmpty());
    }

    // Interrupt does nothing while listening or thinking. holdTurns keeps the reply pending so
    // thinking lasts, and the only speaker stop is the one start makes.
    void interruptOutsideSpeakingDoesNothing()
    {
        VoiceLoopRig rig;
        rig.chat.holdTurns = true;
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        rig.loop->interrupt();
        QCOMPARE(rig.loop->state(), State::listening);
        rig.hear(QStringLiteral("think about it"));
        QVERIFY(rig.ticksUntilLeaving(State::listening) > 0);
        QVERIFY(rig.clock.elapse(toThinking));
        QTRY_COMPARE(rig.loop->state(), State::thinking);
        rig.loop->interrupt();
        QCOMPARE(rig.loop->state(), State::thinking);
        QCOMPARE(rig.speaker.stops, 1); // the start's own
    }

    // A second toggle during the greeting ends the session, silences the speaker, clears the
    // greeted flag and drops the 2 s fallback. A new start therefore greets again with the same
    // words.
    void toggleDuringTheGreetingEndsAndStartGreetsAgain()
    {
        VoiceLoopRig rig;
        rig.attach();
        rig.loop->toggle();
        QCOMPARE(rig.loop->state(), State::speaking);
        rig.loop->toggle();
        QCOMPARE(rig.loop->state(), State::ended);
        QVERIFY(!rig.speaker.speaking);
        QVERIFY(!rig.loop->hasGreetedThisSession());
        QVERIFY(!rig.clock.elapse(greetingFallback, 200ms)); // the fallback went with it
        rig.loop->start();
        QCOMPARE(rig.speaker.spoken.size(), 2);
        QCOMPARE(rig.speaker.spoken[1].text, rig.speaker.spoken[0].text);
    }

    // stop() while the model is still working is final. The held reply is released afterwards, yet
    // no pause is scheduled, nothing new is spoken, the state stays ended and the mic stays
    // closed.
    void stopIsFinal()
    {
        VoiceLoopRig rig;
        rig.chat.holdTurns = true; // a slow model
        rig.attach();
        rig.start();
        QVERIFY(rig.reachListening());
        rig.hear(QStringLiteral("slow question"));
        QVERIFY(rig.ticksUntilLeaving(State::listening) > 0);
        QVERIFY(rig.clock.elapse(toThinking));
        QTRY_COMPARE(rig.chat.sent.size(), 1);
        rig.loop->stop();
        rig.chat.release();
        QTest::qWait(50);
        for (auto pause : {replyPoll, rearmPause, tick, greetingFallback})
            QVERIFY(!rig.clock.elapse(pause, 100ms));
        QCOMPARE(rig.loop->state(), State::ended);
        QCOMPARE(rig.speaker.spoken.size(), 1);
        QVERIFY(!rig.speech->service->isListening());
    }

    // Without a speech service start fails with an error and stays idle. Without a chat engine
    // there is no greeting, so the fallback opens the mic; the first turn then ends the session
    // with an error.
    void missingPartners()
    {
        {
            VoiceLoopRig rig; // nothing attached
            rig.loop->start();
            QCOMPARE(rig.loop->lastError(), QStringLiteral("voice mode: speech service not attached"));
            QCOMPARE(rig.loop->state(), State::idle);
        }
        {
            VoiceLoopRig rig; // no chat engine
            rig.loop->attach(rig.speech->service.get(), rig.speaker.links(), {});
            rig.start();
            QVERIFY(rig.clock.elapse(greetingFallback)); // nobody to greet
            QTRY_COMPARE(rig.loop->state(), State::listening);
            rig.hear(QStringLiteral("hello"));
            QVERIFY(rig.ticksUntilLeaving(State::listening) > 0);
            QVERIFY(rig.clock.elapse(toThinking));
            QTRY_COMPARE(rig.loop->state(), State::ended);
            QCOMPARE(rig.loop->lastError(), QStringLiteral("voice mode: chat view model not attached"));
        }
    }

    // A hundred toggles with no partners all fail the same way and leave the loop idle. After
    // attaching, a hundred toggle-and-interrupt pairs must settle in listening or ended, and stop
    // always ends with the speaker silent.
    void stormsLeaveAConsistentState()
    {
        VoiceLoopRig rig;
        for (int i = 0; i < 100; ++i)
            rig.loop->toggle(); // no partners: each start fails alike
        QCOMPARE(rig.loop->state(), State::idle);
        rig.attach();
        for (int i = 0; i < 100; ++i) {
            rig.loop->toggle();
            rig.loop->interrupt();
        }
        QVERIFY(rig.clock.elapse(afterInterrupt, 2s));
        QTRY_VERIFY(rig.loop->state() == State::listening || rig.loop->state() == State::ended);
        rig.loop->stop();
        QCOMPARE(rig.loop->state(), State::ended);
        QVERIFY(!rig.speaker.speaking);
    }

    // Barge-in listens only while the loop speaks: during the greeting and the reply, not while
    // the user has the mic. Loud input during the reply interrupts it.
    void bargeInInterruptsTheReply()
    {
        VoiceLoopRig rig;
        struct Input : AudioInput
        {
            bool running = false;
            Format format() const override { return {44'100, 1, QStringLiteral("float32")}; }
            std::optional<QString> start() override { running = true; return std::nullopt; }
            void stop() override { running = false; }
            bool isRunning() const override { return running; }
            // Delivers one 1024-frame mono buffer with every sample at 0.5.
            void loud() { deliver({44'100, 1024, {std::vector<float>(1024, 0.5f)}}); }
        };
        Input *input = nullptr;
        // The service owns each input it makes; the test keeps a raw pointer to the latest one so
        // it can push audio into it.
        BargeInService bargeIn([&] {
            auto made = std::make_unique<Input>();
            input = made.get();
            return made;
        });
        rig.attach();
        rig.loop->attachBargeIn(&bargeIn);
        rig.start();
        QVERIFY(bargeIn.isListening()); // the greeting sounds
        QVERIFY(rig.reachListening());
        QVERIFY(!bargeIn.isListening());
        QVERIFY(speakReplyTo(rig, QStringLiteral("a long answer please")));
        QVERIFY(bargeIn.isListening());
        // Thirteen loud buffers, 13 × 1024 = 13312 frames or about 0.3 s at 44.1 kHz, are enough
        // here to set off the interrupt.
        for (int i = 0; i < 13; ++i)
            input->loud();
        QTRY_COMPARE(rig.loop->state(), State::interruptPending);
        QVERIFY(!rig.speaker.speaking);
        QVERIFY(rig.clock.elapse(afterInterrupt));
        QTRY_COMPARE(rig.loop->state(), State::listening);
    }
};

DZ_TEST(VoiceModeServiceTest)
#include "tst_VoiceModeService.moc"
