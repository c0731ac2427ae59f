/*
 * Tests the agent rail's state object and its QML view against a real chat engine. RailRig wires
 * the engine (ChatPaneRig) and a real meeting service to fakes for voice mode, speech output,
 * greetings and briefs. It gives the rail a clock that reads `instant`, so the test decides which
 * day each click falls on. Both cast fakes write every call into one journal, together with the
 * chat's target at that moment, so a test sees the order of calls and whether the target moved
 * before each one. AgentRailStateTest covers the state logic, AgentRailLocalTimeTest checks the
 * day under a non-UTC zone, and AgentRailViewTest clicks the rail as drawn.
 */
#include "support/TestMain.h"

#include "ChatView/ChatPaneRig.h"
#include "support/ChatPartnerFakes.h"

#include "Cast/AgentRailState.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

using State = VoiceModeService::State;
using Card = AgentRailState::InteractionState;

// The speech output as the rail reads it: one published flag.
class FakeSpeechOutput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
public:
    bool speaking = false;
    bool isSpeaking() const { return speaking; }
    // Emits even when the value is unchanged, so the rail re-reads the flag on every call.
    void setSpeaking(bool on)
    {
        speaking = on;
        emit isSpeakingChanged();
    }
signals:
    void isSpeakingChanged();
};

// The cast's greeting and briefing services as the rail calls them; each call
// is written to one shared journal with the chat target at that moment.
class FakeGreetingService : public QObject
{
    Q_OBJECT
public:
    QStringList *journal = nullptr;
    ChatViewModel *chat = nullptr;
    // Tests compare chat messages against this line, and may set it empty to check how an empty
    // greeting is handled.
    QString line = QStringLiteral("Welcome back — shall we pick up the hero?");
    // Writes "greet <agent> kind=<kind> target=<target>". `journal` and `chat` are dereferenced
    // without a check, so both must be set before the rail calls in; RailRig sets them in its
    // constructor.
    Q_INVOKABLE QString generate(const QString &agentID, const QString &kind)
    {
        *journal << "greet " + agentID + " kind=" + kind + " target=" + chat->targetAgent();
        return line;
    }
};

class FakeBriefingService : public QObject
{
    Q_OBJECT
public:
    QStringList *journal = nullptr;
    ChatViewModel *chat = nullptr;
    // Writes "brief <agent> target=<target>", with the same requirement that `journal` and `chat`
    // are set first.
    Q_INVOKABLE void openBrief(const QString &agentID)
    {
        *journal << "brief " + agentID + " target=" + chat->targetAgent();
    }
signals:
    // Never emitted from inside the fake; tests emit it directly to stand for a brief that could
    // not be prepared.
    void briefFailed(const QString &agentKey);
};

// Parses an ISO text and converts the result to UTC; a "Z" suffix makes the input a UTC instant
// already.
QDateTime utc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

// The real engine with its log, the real meeting service, and stand-ins for
// voice mode, speech output, greetings and briefs, linked to one rail whose
// clock the test sets.
struct RailRig
{
    ChatPaneRig engine;
    MeetingService meeting;
    FakeVoiceModeService voiceMode;
    FakeSpeechOutput speech;
    FakeGreetingService greeting;
    FakeBriefingService briefing;
    QStringList journal;
    // The rail's clock returns this value on every read, so changing it moves the rail's "now" at
    // once.
    QDateTime instant = utc("2026-03-01T10:00:00Z");
    // Held by pointer so that `newRail` can swap in a fresh rail, as a recreated canvas would.
    std::unique_ptr<AgentRailState> rail;

    // `thinking`: how long the loopback routing daemon takes over a turn.
    explicit RailRig(std::chrono::milliseconds thinking = std::chrono::milliseconds(0))
        : engine(R"({"text": "later"})", thinking)
    {
        ChatViewModel *chat = engine.chat.get();
        // The meeting runs on the engine's chat and cluster; the three remaining services are left
        // null.
        meeting.attach(chat, &engine.cluster, nullptr, nullptr, nullptr);
        // Both fakes share one journal, so the relative order of briefs and greetings stays
        // visible.
        greeting.journal = briefing.journal = &journal;
        greeting.chat = briefing.chat = chat;
        // Built last, once every fake is wired, because `newRail` hands each fake to the rail.
        rail = newRail();
    }
    // Stops any meeting a test started while the engine and the fakes still exist, since the
    // destructor body runs before the members are destroyed.
    ~RailRig() { meeting.stop(); }

    // A fresh rail, as a recreated canvas has.
    std::unique_ptr<AgentRailState> newRail()
    {
        auto made = std::make_unique<AgentRailState>();
        made->setChat(engine.chat.get());
        made->setMeeting(&meeting);
        made->setVoiceMode(&voiceMode);
        made->setVoiceOutput(&speech);
        made->setGreeting(&greeting);
        made->setBriefing(&briefing);
        // Captures `this`, so the rig must outlive every rail it makes.
        made->setClock([this] { return instant; });
        return made;
    }

    // A card click is these two steps in this order: select, then greet or brief.
    void click(const QString &agentID)
    {
        rail->selectAgent(agentID);
        rail->fireGreeting(agentID);
    }

    // The flag is set before the state, so the state change is seen together with the new flag.
    void voice(State state, bool continuous)
    {
        voiceMode.continuous = continuous;
        voiceMode.setState(state);
    }

    // Matches the author exactly as written, for example "Designer", not the agent id.
    QStringList greetingsInChat(const QString &author) const
    {
        QStringList bodies;
        for (const ChatViewModel::Message &message : engine.chat->messages()) {
            if (message.author() == author)
                bodies << message.body();
        }
        return bodies;
    }
};

} // namespace

class AgentRailStateTest : public QObject
{
    Q_OBJECT
private slots:
    // For ids outside the table the name is the id with its first letter capitalised (sage gives
    // Sage, and the empty id stays empty), with no role or skills and companion as the partner.
    void railTable_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("skills");
        QTest::addColumn<QString>("partner");
        QTest::newRow("overlord") << "overlord" << "M" << "Your voice"
                                  << QStringList{"directives", "north-star", "lock-decisions"} << "zoruviz-claude";
        QTest::newRow("zoruviz-claude") << "zoruviz-claude" << "Zoruviz" << "Build partner"
                                        << QStringList{"plan", "judgment", "code", "cross-domain"} << "overlord";
        QTest::newRow("companion") << "companion" << "Companion" << "Warm partner"
                                   << QStringList{"guide", "recall", "voice-first", "hardware-recommend"} << "designer";
        QTest::newRow("designer") << "designer" << "Designer" << "All-knowing partner"
                                  << QStringList{"plan", "design", "build", "research", "compose"} << "companion";
        QTest::newRow("o") << "o" << "O" << "" << QStringList() << "companion";
        QTest::newRow("videdi") << "videdi" << "Videdi" << "" << QStringList() << "companion";
        QTest::newRow("lex") << "lex" << "Lex" << "" << QStringList() << "companion";
        // Outside the table, and exact: a capitalised id is another id.
        QTest::newRow("unknown") << "sage" << "Sage" << "" << QStringList() << "companion";
        QTest::newRow("case differs") << "Designer" << "Designer" << "" << QStringList() << "companion";
        QTest::newRow("empty") << "" << "" << "" << QStringList() << "companion";
    }
    void railTable()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QStringList, skills);
        QFETCH(QString, partner);
        // A rail with no services attached still answers every table query.
        const AgentRailState rail;
        QCOMPARE(rail.displayName(id), name);
        QCOMPARE(rail.railRole(id), role);
        QCOMPARE(rail.railSkills(id), skills);
        QCOMPARE(rail.defaultPartner(id), partner);
    }

    void cardsInPublicOrderWithAccents()
    {
        const AgentRailState rail;
        QCOMPARE(rail.agentIDs(),
                 QStringList({"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"}));
        QCOMPARE(rail.accent("designer"), StandardAgents::accentColor("designer").value());
        const QColor grey = rail.accent("sage");
        // An unknown id gets an opaque mid-grey.
        QCOMPARE(grey.rgba(), QColor::fromRgbF(0.5, 0.5, 0.5).rgba());
        QCOMPARE(grey.alphaF(), 1.0);
    }

    // An active voice state decides alone: listening and transcribing give listening, whatever the
    // output or the turn is doing. In the other voice states a speaking output wins over a running
    // turn, and with neither the card is idle.
    void interactionStateOfTheSelectedCard_data()
    {
        QTest::addColumn<State>("voice");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<Card>("expected");
        QTest::newRow("listening") << State::listening << true << true << Card::listening;
        QTest::newRow("transcribing") << State::transcribing << false << false << Card::listening;
        QTest::newRow("thinking") << State::thinking << true << false << Card::thinking;
        QTest::newRow("speaking") << State::speaking << false << true << Card::speaking;
        // Row names come from the enum keys, for example "idle, sending".
        for (State rest : {State::idle, State::interruptPending, State::ended}) {
            const QByteArray name = QMetaEnum::fromType<State>().valueToKey(int(rest));
            QTest::newRow(name + ", output speaking") << rest << true << true << Card::speaking;
            QTest::newRow(name + ", sending") << rest << false << true << Card::thinking;
            QTest::newRow(name + ", quiet") << rest << false << false << Card::idle;
        }
    }
    void interactionStateOfTheSelectedCard()
    {
        QFETCH(State, voice);
        QFETCH(bool, speaking);
        QFETCH(bool, sending);
        QFETCH(Card, expected);
        // A slow daemon keeps the turn running while the state is read.
        RailRig rig(std::chrono::milliseconds(1500));
        ChatViewModel &chat = *rig.engine.chat;
        chat.setTargetAgent("designer");
        if (sending) {
            chat.send("make the hero warmer");
            // Waits until the send is really in progress before the voice state is set.
            QVERIFY(QTest::qWaitFor([&] { return chat.isSending(); }));
        }
        rig.voice(voice, true);
        rig.speech.setSpeaking(speaking);
        // Only the target, designer, can show anything but idle; the loop below checks every other
        // card.
        QCOMPARE(rig.rail->interactionState("designer"), expected);
        QCOMPARE(rig.rail->selectedState(), expected);
        for (const QString &other : rig.rail->agentIDs()) {
            if (other != "designer")
                QCOMPARE(rig.rail->interactionState(other), Card::idle);
        }
        // Cancels the turn so that it does not outlive the rig.
        chat.cancelRequest();
    }

    // Without voice mode the card follows the speech output and the turn; the
    // state is republished when any of them, or the target, changes.
    void stateFollowsItsSourcesWithoutVoiceMode()
    {
        RailRig rig;
        rig.rail->setVoiceMode(nullptr);
        QSignalSpy changes(rig.rail.get(), &AgentRailState::selectedStateChanged);
        rig.speech.setSpeaking(true);
        QCOMPARE(rig.rail->interactionState("designer"), Card::speaking);
        // Turning speech on changed the selected card's state once.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(rig.rail->interactionStateName("designer"), QStringLiteral("speaking"));
        QSignalSpy selection(rig.rail.get(), &AgentRailState::selectedAgentChanged);
        // A target set on the engine, not through the rail, still moves the selection.
        rig.engine.chat->setTargetAgent("lex");
        QCOMPARE(selection.count(), 1);
        QCOMPARE(rig.rail->selectedAgent(), QStringLiteral("lex"));
        QCOMPARE(rig.rail->interactionState("designer"), Card::idle);
        // The speaking state follows the selection to lex.
        QCOMPARE(rig.rail->interactionState("lex"), Card::speaking);
        rig.speech.setSpeaking(false);
        QCOMPARE(rig.rail->interactionState("lex"), Card::idle);
        // Retargeting kept the selected state at speaking, so it emitted nothing; only turning
        // speech off brings the count to 2.
        QCOMPARE(changes.count(), 2);
    }

    // The clicks of one day and the next, and of a recreated canvas.
    void firstTouchOfEachUtcDayOpensTheBrief()
    {
        RailRig rig;
        // Plan mode is set first so the click can be seen switching the chat to design mode.
        rig.engine.chat->setMode(ChatMode::plan);
        rig.click("designer");
        QCOMPARE(rig.engine.chat->targetAgent(), QStringLiteral("designer"));
        QCOMPARE(rig.engine.chat->mode(), ChatMode::design);
        // The first touch of the day opens the brief and adds no greeting message.
        QCOMPARE(rig.journal, QStringList{"brief designer target=designer"});
        QCOMPARE(rig.greetingsInChat("Designer"), QStringList());
        QCOMPARE(rig.rail->briefShownDate(), QStringLiteral("2026-03-01"));

        // Five minutes later on the same UTC day, the click greets instead.
        rig.instant = utc("2026-03-01T10:05:00Z");
        rig.journal.clear();
        rig.click("designer");
        QCOMPARE(rig.journal, QStringList{"greet designer kind= target=designer"});
        QCOMPARE(rig.greetingsInChat("Designer"), QStringList{rig.greeting.line});
        // The greeting carries the agent's accent and also reaches the engine's log.
        QCOMPARE(rig.engine.chat->messages().last().accent(), StandardAgents::accentColor("designer").value());
        QCOMPARE(rig.engine.loggedBodies("Designer"), QStringList{rig.greeting.line});

        rig.journal.clear();
        rig.instant = utc("2026-03-01T23:59:59Z");
        rig.click("lex");
        rig.instant = utc("2026-03-02T00:00:01Z");
        // Two seconds apart but on either side of UTC midnight, both clicks brief, and the set for
        // the new day holds only lex.
        rig.click("lex");
        QCOMPARE(rig.journal, QStringList({"brief lex target=lex", "brief lex target=lex"}));
        QCOMPARE(rig.rail->briefShownToday(), QSet<QString>{"lex"});

        // A new canvas remembers nothing, on the same day.
        rig.journal.clear();
        // The fresh rail has no record of the earlier brief, so the same day briefs again.
        rig.rail = rig.newRail();
        rig.click("designer");
        QCOMPARE(rig.journal, QStringList{"brief designer target=designer"});
    }

    // A first touch whose brief cannot be prepared (no generator on a fresh
    // install) is answered by the agent's greeting; another agent's failure,
    // or a second one, greets no one.
    void aBriefThatFailsIsFollowedByAGreeting()
    {
        RailRig rig;
        rig.click("zoruviz-claude");
        QCOMPARE(rig.journal, QStringList{"brief zoruviz-claude target=zoruviz-claude"});
        // A failure for another agent is ignored.
        emit rig.briefing.briefFailed("designer");
        QCOMPARE(rig.journal.size(), 1);
        // A failure keyed "zoruviz" is answered with a greeting for zoruviz-claude.
        emit rig.briefing.briefFailed("zoruviz");
        QCOMPARE(rig.journal, (QStringList{"brief zoruviz-claude target=zoruviz-claude",
                                           "greet zoruviz-claude kind= target=zoruviz-claude"}));
        QCOMPARE(rig.engine.chat->messages().constLast().body(), rig.greeting.line);
        // The same failure a second time greets no one.
        emit rig.briefing.briefFailed("zoruviz");
        QCOMPARE(rig.journal.size(), 2);
    }

    // A greeting on its own (the card's second step) still makes its agent the target.
    void greetingAloneTargetsItsAgent()
    {
        RailRig rig;
        // Marks companion as briefed today so that the lone greeting step greets.
        rig.rail->recordBriefShown("companion");
        rig.engine.chat->setMode(ChatMode::plan);
        rig.rail->fireGreeting("companion");
        QCOMPARE(rig.engine.chat->targetAgent(), QStringLiteral("companion"));
        QCOMPARE(rig.engine.chat->mode(), ChatMode::design);
        QCOMPARE(rig.journal, QStringList{"greet companion kind= target=companion"});
    }

    void missingCastServices()
    {
        RailRig rig;
        // No briefing service: the first touch greets.
        rig.rail->setBriefing(nullptr);
        // With no briefing service, even the first touch of the day greets.
        rig.click("designer");
        QCOMPARE(rig.journal, QStringList{"greet designer kind= target=designer"});
        // No greeting service either: nothing is appended, the target still moves.
        rig.rail->setGreeting(nullptr);
        const qsizetype before = rig.engine.chat->messages().size();
        // With neither service, the click only moves the target.
        rig.click("lex");
        QCOMPARE(rig.engine.chat->targetAgent(), QStringLiteral("lex"));
        QCOMPARE(rig.engine.chat->messages().size(), before);
        // No engine at all: clicks change nothing and nothing breaks.
        AgentRailState alone;
        // Without a chat the selection stays empty and the card stays idle.
        alone.selectAgent("designer");
        alone.fireGreeting("designer");
        QCOMPARE(alone.selectedAgent(), QString());
        QCOMPARE(alone.interactionState("designer"), Card::idle);
    }

    void clickOnOOpensItsBrainOverlay()
    {
        RailRig rig;
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        rig.click("o");
        // Clicking o posts the open-brain notification with empty info, and still targets o and
        // briefs it.
        QCOMPARE(posts.count(), 1);
        QCOMPARE(posts.at(0).at(0).toString(), NotificationNames::dazerorOpenOBrain);
        QCOMPARE(posts.at(0).at(1).toMap(), QVariantMap());
        QCOMPARE(rig.engine.chat->targetAgent(), QStringLiteral("o"));
        QCOMPARE(rig.journal, QStringList{"brief o target=o"});
        rig.click("designer");
        // Clicking another agent posts nothing.
        QCOMPARE(posts.count(), 1);
    }

    // A click starts a timed dialogue only when voice mode is continuous, its state is one of the
    // five live states, and no meeting is already running.
    void timedDialogueOnClick_data()
    {
        QTest::addColumn<State>("voice");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("meetingRunning");
        QTest::addColumn<bool>("started");
        for (State live : {State::listening, State::transcribing, State::thinking, State::speaking,
                           State::interruptPending}) {
            QTest::newRow(QMetaEnum::fromType<State>().valueToKey(int(live)))
                << live << true << false << true;
        }
        QTest::newRow("idle") << State::idle << true << false << false;
        QTest::newRow("ended") << State::ended << true << false << false;
        QTest::newRow("not continuous") << State::listening << false << false << false;
        QTest::newRow("meeting running") << State::listening << true << true << false;
    }
    void timedDialogueOnClick()
    {
        QFETCH(State, voice);
        QFETCH(bool, continuous);
        QFETCH(bool, meetingRunning);
        QFETCH(bool, started);
        RailRig rig;
        if (meetingRunning)
            rig.meeting.startSustained("already running", {"lex", "o"}, 60, false);
        rig.voice(voice, continuous);
        QCOMPARE(rig.rail->isInActiveConversation(), continuous && VoiceModeService::isActive(voice));
        // Taken before the click so the end time can be checked to within 2 s of 1800 s later.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        rig.click("companion");
        QCOMPARE(rig.meeting.isActive(), started || meetingRunning);
        if (!started) {
            // A meeting that was already running keeps its participants, and none is started
            // otherwise.
            QCOMPARE(rig.meeting.participants(), meetingRunning ? QStringList({"lex", "o"}) : QStringList());
            return;
        }
        // With no user line, the topic names the clicked agent and its default partner.
        QCOMPARE(rig.meeting.topic(), QStringLiteral("an open, useful exchange between companion and designer"));
        QCOMPARE(rig.meeting.participants(), QStringList({"companion", "designer"}));
        // 1800 s is a thirty-minute dialogue with no research context.
        QCOMPARE(rig.meeting.sustainedSecondsRemaining(), 1800);
        QVERIFY(qAbs(before.secsTo(*rig.meeting.sustainedEndsAt()) - 1800) <= 2);
        QCOMPARE(rig.meeting.researchContext(), QString());
    }

    // The topic is the newest message authored "You"; without one, the default phrase with the
    // agent and its partner is used.
    void dialogueTopicAndPartners_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QStringList>("participants");
        QTest::newRow("newest message by You")
            << "companion" << QStringList{"make the hero darker", "make the hero warmer"} << "make the hero warmer"
            << QStringList{"companion", "designer"};
        QTest::newRow("videdi") << "videdi" << QStringList() << "an open, useful exchange between videdi and companion"
                                << QStringList{"videdi", "companion"};
        QTest::newRow("overlord") << "overlord" << QStringList()
                                  << "an open, useful exchange between overlord and zoruviz-claude"
                                  << QStringList{"overlord", "zoruviz-claude"};
    }
    void dialogueTopicAndPartners()
    {
        QFETCH(QString, agent);
        QFETCH(QStringList, said);
        QFETCH(QString, topic);
        QFETCH(QStringList, participants);
        RailRig rig;
        ChatViewModel &chat = *rig.engine.chat;
        for (const QString &text : said)
            chat.appendMessage(chat.makeMessage("You", Qt::white, text));
        // Newer agent messages and a near-miss author do not count.
        chat.appendMessage(chat.makeMessage("Designer", Qt::white, "Here is a warmer hero."));
        // An author differing only in case does not count, so "make the hero warmer" stays the
        // topic even though later messages exist.
        chat.appendMessage(chat.makeMessage("you", Qt::white, "lower-case author"));
        QCOMPARE(rig.rail->lastUserUtterance().has_value(), !said.isEmpty());
        // Continuous speaking counts as an active conversation, so the click starts a dialogue.
        rig.voice(State::speaking, true);
        rig.click(agent);
        QCOMPARE(rig.meeting.topic(), topic);
        QCOMPARE(rig.meeting.participants(), participants);
    }

    // Ten clicks: one brief, nine greetings, one dialogue.
    void tenClicksInARow()
    {
        RailRig rig;
        rig.voice(State::listening, true);
        for (int i = 0; i < 10; ++i)
            rig.click("companion");
        QCOMPARE(rig.journal.count("brief companion target=companion"), 1);
        // Only the day's first click briefs; the other nine greet.
        QCOMPARE(rig.journal.count("greet companion kind= target=companion"), 9);
        QCOMPARE(rig.journal.first(), QStringLiteral("brief companion target=companion"));
        QCOMPARE(rig.greetingsInChat("Companion").count(rig.greeting.line), 9);
        int kickoffs = 0;
        for (const QString &body : rig.greetingsInChat("Companion"))
            kickoffs += body.startsWith(QStringLiteral("⏳ Dialogue started"));
        // Exactly one kickoff message: once the dialogue runs, later clicks do not start another.
        QCOMPARE(kickoffs, 1);
        // The dialogue is companion with its default partner, designer.
        QCOMPARE(rig.meeting.participants(), QStringList({"companion", "designer"}));
    }

    // A click during a turn moves the target and still greets; an empty line
    // goes to the engine as it is.
    void clickWhileSendingAndEmptyGreeting()
    {
        RailRig rig(std::chrono::milliseconds(1500));
        ChatViewModel &chat = *rig.engine.chat;
        // Marked as briefed so the click greets rather than briefs.
        rig.rail->recordBriefShown("lex");
        chat.send("make the hero warmer");
        QVERIFY(QTest::qWaitFor([&] { return chat.isSending(); }));
        rig.greeting.line = QString();
        const qsizetype before = chat.messages().size();
        rig.click("lex");
        QCOMPARE(chat.targetAgent(), QStringLiteral("lex"));
        QVERIFY(chat.isSending());
        // The empty greeting is still appended as a Lex message, and the running turn is left
        // alone.
        QCOMPARE(chat.messages().size(), before + 1);
        QCOMPARE(chat.messages().last().author(), QStringLiteral("Lex"));
        QCOMPARE(chat.messages().last().body(), QString());
        chat.cancelRequest();
    }
};

// The first-touch day is the UTC day, whatever the local zone says.
class AgentRailLocalTimeTest : public QObject
{
    Q_OBJECT
    QByteArray m_zone;
private slots:
    void initTestCase()
    {
        // Saves the zone so cleanupTestCase can restore it or unset it.
        m_zone = qgetenv("TZ");
        qputenv("TZ", "America/Los_Angeles");
        // Makes the C library re-read TZ, so local conversions use the Pacific zone.
        tzset();
    }
    void cleanupTestCase()
    {
        if (m_zone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        tzset();
    }

    void utcMidnightFallsInTheLocalAfternoon()
    {
        RailRig rig;
        const QDate winter(2026, 1, 15);
        // 15:59 local in January at UTC-8 is 23:59 UTC on the 15th; 16:01 local is 00:01 UTC on
        // the 16th, so two clicks on the same local day both brief.
        rig.instant = QDateTime(winter, QTime(15, 59), Qt::LocalTime);
        QCOMPARE(rig.instant.offsetFromUtc(), -8 * 3600);
        rig.click("designer");
        QCOMPARE(rig.rail->today(), QStringLiteral("2026-01-15"));
        rig.instant = QDateTime(winter, QTime(16, 1), Qt::LocalTime);
        rig.click("designer");
        QCOMPARE(rig.rail->today(), QStringLiteral("2026-01-16"));
        QCOMPARE(rig.journal, QStringList({"brief designer target=designer", "brief designer target=designer"}));
    }
};

// The rail as drawn, with the real engine behind it and real clicks.
class AgentRailViewTest : public QObject
{
    Q_OBJECT

    // The rail of `scene`, linked to the rig's services and clock.
    static AgentRailState *linkRail(QmlScene &scene, RailRig &rig, QQuickItem *railItem = nullptr)
    {
        // In the canvas the rail item holds the state; in railScene the root aliases the rail's
        // state.
        QObject *holder = railItem ? railItem : scene.root();
        // The state was built by QML; only the services and the clock are set here.
        auto *state = qvariant_cast<AgentRailState *>(holder->property("railState"));
        state->setMeeting(&rig.meeting);
        state->setVoiceMode(&rig.voiceMode);
        state->setVoiceOutput(&rig.speech);
        state->setGreeting(&rig.greeting);
        state->setBriefing(&rig.briefing);
        state->setClock([&rig] { return rig.instant; });
        return state;
    }

    static QQuickItem *card(QmlScene &scene, const QString &agentID)
    {
        // Each card is a loader named "railCard_<id>", and the card is the loader's item, which is
        // null until it has loaded.
        auto *loader = scene.find("railCard_" + agentID);
        return loader ? qvariant_cast<QQuickItem *>(loader->property("item")) : nullptr;
    }

    static QString shotPath(const QString &name)
    {
        // Screenshots go to a folder beside the test binary, created if it is missing.
        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        return QDir(shots).filePath(name);
    }

    // A bare rail with no canvas state; the root flag records a request for the Brain Console.
    static constexpr char railScene[] = R"(
Rectangle {
    width: 220; height: 900; color: "#ececee"
    property alias railState: rail.railState
    property bool brainConsoleOpen: false
    AgentRail { id: rail; objectName: "rail"; anchors.fill: parent; canvasState: null
        onBrainConsoleRequested: parent.brainConsoleOpen = true }
}
)";

private slots:
    void cardsInOrderWithTheirFacts()
    {
        RailRig rig;
        QmlScene scene(railScene, {220, 900});
        QVERIFY_SCENE(scene);
        AgentRailState *state = linkRail(scene, rig);
        // Found in the environment when the rail was built.
        QCOMPARE(state->chat(), rig.engine.chat.get());
        QCOMPARE(scene.find<QObject>("railCaption")->property("text").toString(), QStringLiteral("AGENTS"));
        // Positions are only read once the layout has settled.
        QVERIFY(scene.waitForLayout());
        qreal lastY = -1;
        for (const QString &id : state->agentIDs()) {
            QQuickItem *item = card(scene, id);
            QVERIFY2(item, qPrintable(id));
            const qreal y = item->mapToScene({0, 0}).y();
            // Each card lies strictly below the one before, so the screen order matches
            // `agentIDs()`.
            QVERIFY2(y > lastY, qPrintable(id));
            lastY = y;
            QCOMPARE(item->property("displayName").toString(), state->displayName(id));
            QCOMPARE(item->property("role").toString(), state->railRole(id));
            QCOMPARE(item->property("skills").toStringList(), state->railSkills(id));
            // Only designer starts selected, because the engine starts out targeting designer.
            QCOMPARE(item->property("isSelected").toBool(), id == "designer");
        }
        QCOMPARE(card(scene, "overlord")->property("displayName").toString(), QStringLiteral("M"));
        QCOMPARE(card(scene, "overlord")->property("accentColor").value<QColor>(),
                 StandardAgents::accentColor("overlord").value());
        // The 220-wide rail gives its cards 18 on each side.
        QCOMPARE(card(scene, "designer")->width(), 220.0 - 36);
    }

    // Real clicks: the brief first, then a greeting; the selection follows
    // the engine's target whoever sets it.
    void clicksSelectWelcomeAndFollowTheTarget()
    {
        RailRig rig;
        QmlScene scene(railScene, {220, 900});
        QVERIFY_SCENE(scene);
        linkRail(scene, rig);
        QQuickItem *companion = card(scene, "companion");
        QVERIFY(companion);
        scene.click(QmlScene::centreOf(companion));
        QCOMPARE(rig.journal, QStringList{"brief companion target=companion"});
        // Polled, since the selection reaches the QML binding asynchronously.
        QTRY_VERIFY(companion->property("isSelected").toBool());
        QVERIFY(!card(scene, "designer")->property("isSelected").toBool());
        // 300 s later on the same UTC day, the next click greets.
        rig.instant = rig.instant.addSecs(300);
        scene.click(QmlScene::centreOf(companion));
        QCOMPARE(rig.journal.last(), QStringLiteral("greet companion kind= target=companion"));
        QCOMPARE(rig.greetingsInChat("Companion"), QStringList{rig.greeting.line});

        // The target is changed on the engine, not through the rail, and the cards follow it.
        rig.engine.chat->setTargetAgent("lex");
        QTRY_VERIFY(card(scene, "lex")->property("isSelected").toBool());
        QVERIFY(!companion->property("isSelected").toBool());
    }

    void brainOrbOpensTheConsole()
    {
        RailRig rig;
        QmlScene scene(railScene, {220, 900});
        QVERIFY_SCENE(scene);
        QQuickItem *orb = scene.find("appleBrainOrbButton");
        QVERIFY(orb);
        QVERIFY(!scene.root()->property("brainConsoleOpen").toBool());
        scene.click(QmlScene::centreOf(orb));
        QVERIFY(scene.root()->property("brainConsoleOpen").toBool());
    }

    // In the canvas: the rail fills its 220-wide region and works on the
    // canvas's own state (first-touch record, Brain Console flag).
    void railInTheCanvas()
    {
        RailRig rig;
        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY_SCENE(scene);
        // The canvas's state object, which holds the rail and the first-touch record.
        auto *canvasState = qvariant_cast<QObject *>(scene.root()->property("canvasState"));
        QVERIFY(canvasState);
        QQuickItem *railItem = scene.find("agentRail");
        QVERIFY(railItem);
        // Polled until the canvas has laid out the rail region at its full width.
        QTRY_COMPARE(railItem->width(), 220.0);
        AgentRailState *state = linkRail(scene, rig, railItem);
        // The canvas's state refers to the same rail state that was linked here.
        QCOMPARE(qvariant_cast<AgentRailState *>(canvasState->property("rail")), state);
        QQuickItem *designer = card(scene, "designer");
        QVERIFY(designer);
        // The cards are tall: the rail scrolls to the fourth.
        QQuickItem *cards = scene.find("railCards");
        // Scrolls so the designer card sits at the top of the list's content and can take a click.
        cards->setProperty("contentY", designer->mapToItem(cards->property("contentItem").value<QQuickItem *>(),
                                                           QPointF(0, 0)).y());
        scene.click(QmlScene::centreOf(designer));
        QCOMPARE(rig.journal, QStringList{"brief designer target=designer"});
        // The first touch is recorded in the canvas's own state, not only in the rail.
        QCOMPARE(canvasState->property("briefShownToday").toStringList(), QStringList{"designer"});
        QCOMPARE(canvasState->property("briefShownDate").toString(), QStringLiteral("2026-03-01"));
        QQuickItem *orb = scene.find("appleBrainOrbButton");
        QVERIFY(orb);
        scene.click(QmlScene::centreOf(orb));
        QVERIFY(canvasState->property("brainConsoleOpen").toBool());
        QVERIFY(scene.window().grabWindow().save(shotPath("AgentRailInCanvas.png")));
    }

    // Designer selected and thinking while a turn runs.
    void selectedCardThinksDuringASend()
    {
        // The 3000 ms daemon keeps the turn long enough for the card to show thinking.
        RailRig rig(std::chrono::milliseconds(3000));
        QmlScene scene(railScene, {220, 900});
        QVERIFY_SCENE(scene);
        linkRail(scene, rig);
        rig.engine.chat->send("make the hero warmer");
        QVERIFY(QTest::qWaitFor([&] { return rig.engine.chat->isSending(); }));
        QQuickItem *designer = card(scene, "designer");
        // Designer, the target, thinks while the turn runs, and the other cards stay idle.
        QTRY_COMPARE(designer->property("interactionState").toString(), QStringLiteral("thinking"));
        QCOMPARE(card(scene, "companion")->property("interactionState").toString(), QStringLiteral("idle"));
        QVERIFY(scene.window().grabWindow().save(shotPath("AgentRailThinking.png")));
        rig.engine.chat->cancelRequest();
        // Cancelling the turn returns the card to idle.
        QTRY_COMPARE(designer->property("interactionState").toString(), QStringLiteral("idle"));
    }
};

DZ_TEST(AgentRailStateTest)
DZ_TEST(AgentRailLocalTimeTest)
DZ_TEST(AgentRailViewTest)
#include "tst_AgentRail.moc"
