/*
 * Checks ChatViewModel's read-only queries in three test classes. The first covers how the
 * voice-mode and glasses partners set the latency options, thinking, and the capture source with
 * its weight. The second covers how agent names and accent colours come from the cast, the soul
 * files and the built-in agents. The third checks that the keyring accessor answers without
 * running queued events. The only state shared across classes is the resource root, which the
 * names test resets.
 */
#include "support/ChatPartnerFakes.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Core/KeychainHelper.h"
#include "Core/StandardAgents.h"
#include "Platform/ResourceBundle.h"
#include "Platform/SecretService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using State = VoiceModeService::State;
// Marks a partner the test leaves unattached; the columns are ints so that this -1 can sit beside
// the State values.
constexpr int notLinked = -1;

// colorPrimary is stored as given, so the companion row passes an empty string rather than no
// value.
Agent castMember(const QString &id, const QString &title, const std::optional<QString> &colorPrimary)
{
    Agent agent(id, id, title);
    agent.colorPrimary = colorPrimary;
    return agent;
}

} // namespace

// Voice-mode queries and the capture source, from fake voice and glasses partners.
class ChatVoiceQueriesTest : public QObject
{
    Q_OBJECT
private slots:
    void voiceAndCaptureSource_data()
    {
        QTest::addColumn<int>("voice"); // a State, or notLinked
        // In both glasses columns, 1 means live or recent, 0 means attached but not, and notLinked
        // leaves the partner out.
        QTest::addColumn<int>("liveGlasses");
        QTest::addColumn<int>("glassesRecent");
        QTest::addColumn<bool>("fastOptions");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("weight");
        const int idle = int(State::idle), ended = int(State::ended), listening = int(State::listening);
        const int speaking = int(State::speaking), interrupting = int(State::interruptPending);
        // The rows trace the expected precedence. Live glasses give glasses-live at 3.5 whatever
        // the voice state. Failing that, an active voice loop gives voice-mode at 2.5, or
        // voice-mode+glasses at 3.0 when the glasses are recent. Recent glasses alone give
        // glasses-meta at 3.0, and anything else gives the app source at 1.0.
        QTest::newRow("nothing linked") << notLinked << notLinked << notLinked << false << "dazeror-design-app" << 1.0;
        QTest::newRow("idle") << idle << 0 << 0 << false << "dazeror-design-app" << 1.0;
        QTest::newRow("ended") << ended << 0 << 0 << false << "dazeror-design-app" << 1.0;
        QTest::newRow("listening, live glasses") << listening << 1 << 0 << true << "glasses-live" << 3.5;
        QTest::newRow("listening, live and recent") << listening << 1 << 1 << true << "glasses-live" << 3.5;
        QTest::newRow("idle, live glasses") << idle << 1 << 1 << false << "glasses-live" << 3.5;
        QTest::newRow("speaking, glasses recent") << speaking << 0 << 1 << true << "voice-mode+glasses" << 3.0;
        QTest::newRow("interrupt pending") << interrupting << 0 << 0 << true << "voice-mode" << 2.5;
        QTest::newRow("transcribing") << int(State::transcribing) << notLinked << notLinked << true << "voice-mode"
                                      << 2.5;
        QTest::newRow("thinking") << int(State::thinking) << 0 << 0 << true << "voice-mode" << 2.5;
        QTest::newRow("idle, glasses recent") << idle << 0 << 1 << false << "glasses-meta" << 3.0;
        QTest::newRow("no voice, glasses recent") << notLinked << notLinked << 1 << false << "glasses-meta" << 3.0;
    }
    void voiceAndCaptureSource()
    {
        QFETCH(int, voice);
        QFETCH(int, liveGlasses);
        QFETCH(int, glassesRecent);
        QFETCH(bool, fastOptions);
        QFETCH(QString, source);
        QFETCH(double, weight);

        ClusterClient cluster;
        ChatViewModel chat(cluster);
        FakeVoiceModeService voiceMode;
        FakeGlassesAudioRouter router;
        FakeGlassesContextService context;
        if (voice != notLinked) {
            voiceMode.currentState = State(voice);
            chat.attachVoiceMode(&voiceMode);
        }
        if (liveGlasses != notLinked) {
            router.live = liveGlasses == 1;
            chat.attachGlassesAudio(&router);
        }
        if (glassesRecent != notLinked) {
            context.recent = glassesRecent == 1;
            chat.attachGlassesContext(&context);
        }

        // Latency options and thinking follow voice mode alone: the "idle, live glasses" row still
        // expects neither.
        QCOMPARE(chat.isVoiceModeActive(), fastOptions);
        if (fastOptions) {
            // With voice active, the options must be exactly {8192, 768} and thinking must compare
            // equal to false.
            QCOMPARE(chat.voiceLatencyOpts(), (ChatViewModel::LatencyOptions{8192, 768}));
            QCOMPARE(chat.voiceThink(), false);
        } else {
            QVERIFY(!chat.voiceLatencyOpts());
            QVERIFY(!chat.voiceThink());
        }
        // Source and weight are compared as one value, so a correct source with a wrong weight
        // still fails.
        QCOMPARE(chat.captureSourceWeight(), (ChatViewModel::CaptureSource{source, weight}));
    }

    void followsTheVoiceLoopAsItChanges()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        FakeVoiceModeService voiceMode;
        chat.attachVoiceMode(&voiceMode);
        QVERIFY(!chat.isVoiceModeActive());
        // No re-attach happens between the state changes, so the answer must follow the fake's
        // current state in both directions.
        voiceMode.setState(State::listening);
        QVERIFY(chat.isVoiceModeActive());
        voiceMode.setState(State::ended);
        QVERIFY(!chat.isVoiceModeActive());
    }
};

DZ_TEST(ChatVoiceQueriesTest)

// Display names and accents from a fixture cast and fixture souls.
class ChatAgentNamesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;
    std::unique_ptr<SoulLoader> m_souls;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;

private slots:
    // The three souls cover a display name, an empty display name and a quoted name field; the
    // bundle root is pointed at them before the soul loader is built.
    void initTestCase()
    {
        writeFile(m_bundle.filePath("Souls/designer.md"),
                  "---\nid: designer\ndisplay_name: Soul Designer\n---\n# Designer\nDesigns.\n");
        writeFile(m_bundle.filePath("Souls/x1.md"), "---\nid: x1\ndisplay_name:\n---\n# X1\nTests.\n");
        writeFile(m_bundle.filePath("Souls/x2.md"), "---\nid: x2\nname: \"Xavier Two\"\n---\n# X2\nTests.\n");
        ResourceBundle::setRoot(m_bundle.path());
        m_souls = std::make_unique<SoulLoader>();
        m_cluster = std::make_unique<ClusterClient>();
        m_cluster->setAgents({castMember("designer", "Lead Designer", "#12AB34"),
                              castMember("x1", "", "#12345"),
                              castMember("x2", "", " #12ab34 "),
                              castMember("x3", "Third", "zzzzzz"),
                              castMember("companion", "Guide", "")});
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->setSoulLoader(m_souls.get());
    }
    void cleanupTestCase()
    {
        m_chat.reset();
        m_cluster.reset();
        m_souls.reset();
        // Clearing the root keeps later code from reading this temporary bundle, which is deleted
        // along with m_bundle.
        ResourceBundle::setRoot({});
    }

    void namesAndAccents_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("accent");
        const QColor gray = ChatColors::gray();
        // The cast title beats the soul's display_name "Soul Designer", and the uppercase hex
        // parses to the same colour as lowercase.
        QTest::newRow("cast title and colour") << "designer" << "Lead Designer" << QColor(0x12, 0xab, 0x34);
        // An empty display_name gives an empty name, not the id, and a five-digit hex falls back
        // to gray.
        QTest::newRow("empty soul name, bad colour") << "x1" << "" << gray;
        // With no cast title, the soul's quoted name field is used without its quotes, and
        // surrounding spaces around the hex are accepted.
        QTest::newRow("soul name, padded colour") << "x2" << "Xavier Two" << QColor(0x12, 0xab, 0x34);
        QTest::newRow("letters that are no colour") << "x3" << "Third" << gray;
        // An empty cast colour falls through to the built-in accent; an id with no cast colour and
        // no built-in accent gets gray.
        QTest::newRow("empty colour, built-in accent")
            << "companion" << "Guide" << *StandardAgents::accentColor(QStringLiteral("companion"));
        QTest::newRow("built-in only") << "overlord" << "M" << *StandardAgents::accentColor(QStringLiteral("overlord"));
        // An id found nowhere is shown with its first letter capitalised, so "éclair" must become
        // "Éclair" by treating é as one character.
        QTest::newRow("unknown id") << "zeta" << "Zeta" << gray;
        QTest::newRow("empty id") << "" << "" << gray;
        QTest::newRow("first character is a whole grapheme") << "éclair" << "Éclair" << gray;
    }
    void namesAndAccents()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QColor, accent);
        QCOMPARE(m_chat->agentDisplayName(id), name);
        // rgba64 compares the channels alone, so colours held in different QColor specs still
        // match.
        QCOMPARE(m_chat->agentAccent(id).rgba64(), accent.rgba64());
    }
};

DZ_TEST(ChatAgentNamesTest)

// Lane choice reads keys in the middle of a turn: the accessor must answer
// at once from the keyring, with no event loop of its own.
class KeychainDuringTurnTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!SecretService::isRunning())
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
    }

    void getSeesChangesAtOnceWithoutRunningEvents()
    {
        // A random 12-character suffix keeps this item apart from items left over by earlier runs.
        const QString account = QStringLiteral("frontier.groq.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QVERIFY(KeychainHelper::set(QStringLiteral("k1"), account));

        bool fired = false;
        // The timer is queued after set, so it watches only get, deleteItem and the second get; a
        // nested event loop in any of them would run it early.
        QTimer::singleShot(0, this, [&] { fired = true; });
        QCOMPARE(KeychainHelper::get(account), QStringLiteral("k1"));
        QVERIFY(KeychainHelper::deleteItem(account));
        QVERIFY(!KeychainHelper::get(account));
        QVERIFY2(!fired, "a queued event ran inside the keyring calls");
        // Spins the loop until the timer fires, which shows it was really pending and that the
        // check before it means something.
        QTRY_VERIFY(fired);
    }
};

DZ_TEST(KeychainDuringTurnTest)
#include "tst_ChatEngineQueries.moc"
