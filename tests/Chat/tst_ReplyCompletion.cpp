/*
 * Checks what ChatViewModel does when a message is completed through appendAndPersist or
 * appendAgentGreeting. A CompletionRig wires the view model to recording fakes and a real
 * conversation store. Each test appends a message, then inspects the logged JSON line, the
 * voice-capture turns, the spoken entries, the dispatched tool calls and the recorded capability
 * gaps. init installs a gap detector keyed on gapPhrase, and cleanup clears it so no later test
 * inherits it.
 */
#include "support/LateChatPartnerFakes.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

using State = VoiceModeService::State;

// init's gap function flags any reply containing this text. agentReply holds both a tool-call
// object and this phrase, so one message can drive both the tool scan and the gap record.
const QString gapPhrase = QStringLiteral("i can't generate");
const QString agentReply = QStringLiteral("Sure {\"tool\": \"t\"} but i can't generate that.");

// Stored as int in data rows and cast back in completionSteps.
enum class ProfileLink { noStore, autoSpeakOn, autoSpeakOff, storeWithoutProfile };

// The tests treat the last element as the entry just written.
QList<QJsonObject> logLines(const DazerorConversationStore &store)
{
    return jsonLines(store.sessionPath());
}

// An engine with every partner of reply completion linked to a recording
// fake, and the real conversation log of the temporary home.
struct CompletionRig
{
    // Must stay declared before chat: members initialize in declaration order, and chat is
    // constructed from cluster.
    ClusterClient cluster;
    ChatViewModel chat{cluster};
    DazerorConversationStore store;
    FakeVoiceOutputService voice;
    FakeVoiceModeService voiceMode;
    FakeVoiceCaptureTagsService tags;
    FakeCaptureService capture;
    RecordingToolDispatcher tools;
    // Stays null unless linkProfile creates a store.
    std::unique_ptr<ProfileStore> profiles;

    // Voice output starts without a profile store, and linkProfile may attach it again with one.
    // The "builder" target is what the log's agentTarget, the spoken agentID and the gap agent are
    // expected to carry.
    CompletionRig()
    {
        chat.attachConversationStore(&store);
        chat.attachVoiceOutput(&voice, nullptr);
        chat.attachVoiceMode(&voiceMode);
        chat.setVoiceCaptureTags(&tags);
        chat.attachCaptureService(&capture);
        chat.attachToolDispatcher(&tools);
        tags.capturing = true;
        chat.setTargetAgent(QStringLiteral("builder"));
    }

    // noStore leaves voice output without a profile store; storeWithoutProfile attaches a reset,
    // empty store; the other two create a profile with autoSpeakAgentMessages set accordingly.
    void linkProfile(ProfileLink link)
    {
        if (link == ProfileLink::noStore)
            return;
        profiles = std::make_unique<ProfileStore>();
        profiles->reset();
        if (link != ProfileLink::storeWithoutProfile) {
            profiles->createProfile(QStringLiteral("a@example.org"), QString());
            const bool on = link == ProfileLink::autoSpeakOn;
            profiles->update([on](Profile &profile) { profile.autoSpeakAgentMessages = on; });
        }
        chat.attachVoiceOutput(&voice, profiles.get());
    }
};

} // namespace

// Every message on the ordinary road: log, voice-capture tag, speech, tool
// scan and gap test, each by its own rule.
class ReplyCompletionTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        CaptureService::setCapabilityGapFunction([](const QString &reply) { return reply.contains(gapPhrase); });
    }
    void cleanup() { CaptureService::setCapabilityGapFunction({}); }

    // Rule summary from the rows: "You" is tagged as a user turn with agent "-" and is neither
    // spoken nor scanned. "Design Plane" and "System" are tagged but not spoken or scanned, while
    // lowercase "system" is treated like an agent. Listening voice mode speaks on the fast path
    // despite the profile being off. A missing store or missing profile still speaks, off the fast
    // path. Error replies are only logged.
    void completionSteps_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<int>("voice");
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<QString>("capturedAs"); // "speaker agent source", "" for no turn
        QTest::addColumn<int>("spoken");         // -1 not spoken, else fastPath
        QTest::addColumn<bool>("scanned");

        const int idle = int(State::idle), listening = int(State::listening);
        const int on = int(ProfileLink::autoSpeakOn), off = int(ProfileLink::autoSpeakOff);
        // Everything sits inside a fenced block: the tool call and gap phrase are still found, but
        // nothing is spoken.
        const QString blockOnly = QStringLiteral("```html\n<p>{\"tool\": \"t\"} i can't generate</p>\n```");
        QTest::newRow("user") << "You" << agentReply << false << idle << on << true << "user - typed" << -1 << false;
        QTest::newRow("design plane") << "Design Plane" << agentReply << false << idle << on << true
                                      << "assistant builder typed" << -1 << false;
        QTest::newRow("System") << "System" << agentReply << false << idle << on << true
                                << "assistant builder typed" << -1 << false;
        QTest::newRow("system notice") << "system" << agentReply << false << idle << on << true
                                       << "assistant builder typed" << 0 << true;
        QTest::newRow("only a block") << "Builder" << blockOnly << false << idle << on << true
                                      << "assistant builder typed" << -1 << true;
        QTest::newRow("voice listening, profile off") << "Builder" << agentReply << false << listening << off << true
                                                      << "assistant builder voice-mode" << 1 << true;
        QTest::newRow("idle, profile off") << "Builder" << agentReply << false << idle << off << true
                                           << "assistant builder typed" << -1 << true;
        QTest::newRow("no profile store") << "Builder" << agentReply << false << idle << int(ProfileLink::noStore)
                                          << true << "assistant builder typed" << 0 << true;
        QTest::newRow("store without profile") << "Builder" << agentReply << false << idle
                                               << int(ProfileLink::storeWithoutProfile) << true
                                               << "assistant builder typed" << 0 << true;
        QTest::newRow("not capturing") << "Builder" << agentReply << false << idle << on << false << "" << 0 << true;
        QTest::newRow("error") << "Builder" << agentReply << true << listening << on << true << "" << -1 << false;
    }
    void completionSteps()
    {
        QFETCH(QString, author);
        QFETCH(QString, body);
        QFETCH(bool, isError);
        QFETCH(int, voice);
        QFETCH(int, profile);
        QFETCH(bool, capturing);
        QFETCH(QString, capturedAs);
        QFETCH(int, spoken);
        QFETCH(bool, scanned);

        CompletionRig rig;
        rig.linkProfile(ProfileLink(profile));
        rig.voiceMode.currentState = State(voice);
        rig.tags.capturing = capturing;
        // With two models selected, the log records only the first, "m1", as llmTarget.
        rig.chat.setSelectedLLMIDs({QStringLiteral("m1"), QStringLiteral("m2")});
        // Gives the reply a preceding user prompt and makes the reply land at index 1.
        rig.chat.appendMessage(rig.chat.makeMessage(QStringLiteral("You"), Qt::white, QStringLiteral("make it")));

        const ChatViewModel::Message message = rig.chat.makeMessage(author, Qt::red, body, isError);
        rig.chat.appendAndPersist(message);

        QCOMPARE(rig.chat.messages().at(1), message);
        const QJsonObject line = logLines(rig.store).constLast();
        QCOMPARE(line.value("author").toString(), author);
        QCOMPARE(line.value("body").toString(), body);
        QCOMPARE(line.value("isError").toBool(), isError);
        QCOMPARE(line.value("agentTarget").toString(), QStringLiteral("builder"));
        QCOMPARE(line.value("llmTarget").toString(), QStringLiteral("m1"));

        QStringList captured;
        // Each turn must carry the full body; its agentID falls back to "-" in the compared string
        // when absent.
        for (const auto &turn : rig.tags.turns) {
            QCOMPARE(turn.text, body);
            captured << turn.speaker + ' ' + turn.agentID.value_or("-") + ' ' + turn.source;
        }
        QCOMPARE(captured, capturedAs.isEmpty() ? QStringList() : QStringList{capturedAs});

        QCOMPARE(rig.voice.spoken.size(), spoken < 0 ? 0 : 1);
        if (spoken >= 0) {
            const auto &speech = rig.voice.spoken.constFirst();
            // Speech gets the message's prose rather than the raw body.
            QCOMPARE(speech.text, message.prose());
            QCOMPARE(speech.messageID, std::optional<QUuid>(message.id()));
            QCOMPARE(speech.agentID, std::optional<QString>("builder"));
            QCOMPARE(speech.fastPath, spoken == 1);
        }
        // "t" comes from the {"tool": "t"} object embedded in the body.
        QCOMPARE(rig.tools.calls, scanned ? QStringList{"t"} : QStringList());
        QCOMPARE(rig.capture.gaps.size(), scanned ? 1 : 0);
    }

    // Without setSelectedLLMIDs the llmTarget key is left out, not written empty.
    void logWithoutSelectionLeavesModelOut()
    {
        CompletionRig rig;
        rig.chat.appendAndPersist(rig.chat.makeMessage(QStringLiteral("You"), Qt::white, QStringLiteral("hi")));
        QVERIFY(!logLines(rig.store).constLast().contains("llmTarget"));
    }

    // Rows show the prompt is the newest "You" message. An empty newest "You" body, no user
    // message at all, or an error reply records no gap. Without a log, the gap is still recorded
    // under "no-session".
    void gapRecords_data()
    {
        QTest::addColumn<QStringList>("earlier"); // "author|body", oldest first
        QTest::addColumn<bool>("withLog");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("prompt"); // "" for no gap record
        QTest::newRow("newest user prompt") << QStringList{"You|first", "Builder|ok", "You|second", "Builder|meh"}
                                            << true << false << "second";
        QTest::newRow("no log") << QStringList{"You|first"} << false << false << "first";
        QTest::newRow("no user message") << QStringList{"Builder|hello"} << true << false << "";
        QTest::newRow("newest user message empty") << QStringList{"You|first", "You|"} << true << false << "";
        QTest::newRow("error reply") << QStringList{"You|first"} << true << true << "";
    }
    void gapRecords()
    {
        QFETCH(QStringList, earlier);
        QFETCH(bool, withLog);
        QFETCH(bool, isError);
        QFETCH(QString, prompt);

        CompletionRig rig;
        // Detaches the store the rig attached in its constructor.
        if (!withLog)
            rig.chat.attachConversationStore(nullptr);
        for (const QString &entry : earlier) {
            // "You|" splits into "You" and an empty body, which the empty-message row needs.
            const QStringList parts = entry.split('|');
            rig.chat.appendMessage(rig.chat.makeMessage(parts.at(0), Qt::white, parts.at(1)));
        }
        const QString reply = QStringLiteral("Sorry, i can't generate audio.");
        rig.chat.appendAndPersist(rig.chat.makeMessage(QStringLiteral("Builder"), Qt::red, reply, isError));

        if (prompt.isEmpty()) {
            QVERIFY(rig.capture.gaps.isEmpty());
            return;
        }
        QCOMPARE(rig.capture.gaps.size(), 1);
        const FakeCaptureService::Gap &gap = rig.capture.gaps.constFirst();
        QCOMPARE(gap.agent, QStringLiteral("builder"));
        QCOMPARE(gap.prompt, prompt);
        QCOMPARE(gap.response, reply);
        // The gap's conversation ID is the session file name without its extensions.
        const QString sessionBaseName = QFileInfo(rig.store.sessionPath()).completeBaseName();
        QCOMPARE(gap.conversationID, withLog ? sessionBaseName : QStringLiteral("no-session"));
    }

    // No partner is attached at all, yet the append still happens.
    void noPartnersStillAppends()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        chat.appendAndPersist(chat.makeMessage(QStringLiteral("Builder"), Qt::red, agentReply));
        QCOMPARE(chat.messages().size(), 1);
    }

    // Known ids map to fixed titles, such as "overlord" to "M". Other ids are title-cased word by
    // word with their spacing kept, so "zETA  aGENT" becomes "Zeta  Agent".
    void agentGreeting_data()
    {
        QTest::addColumn<QString>("agentID");
        QTest::addColumn<QString>("author");
        QTest::newRow("built-in") << "designer" << "Designer";
        QTest::newRow("built-in short title") << "overlord" << "M";
        QTest::newRow("two words") << "zeta agent" << "Zeta Agent";
        QTest::newRow("mixed case") << "zETA  aGENT" << "Zeta  Agent";
    }
    void agentGreeting()
    {
        QFETCH(QString, agentID);
        QFETCH(QString, author);
        CompletionRig rig;
        const QColor accent = QColor::fromRgbF(0.1f, 0.2f, 0.3f);
        // The greeting carries a tool object, so greetings also go through the tool scan.
        rig.chat.appendAgentGreeting(QStringLiteral("Hello {\"tool\": \"t\"}"), agentID, accent);

        const ChatViewModel::Message &message = rig.chat.messages().constLast();
        QCOMPARE(message.author(), author);
        QCOMPARE(message.accent(), accent);
        QVERIFY(!message.isError());
        QCOMPARE(logLines(rig.store).constLast().value("author").toString(), author);
        QCOMPARE(rig.tools.calls, QStringList{"t"});
    }
};

DZ_TEST(ReplyCompletionTest)

#include "tst_ReplyCompletion.moc"
