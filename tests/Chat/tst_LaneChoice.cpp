/*
 * Checks which model ChatViewModel picks for a chat turn, and the reason it gives, over fixed
 * model lists. Each test hands a list to the ClusterClient and asks the view model, after setting
 * the target agent, the voice state, the manual-only pin and any manual selection. The first class
 * works without a keyring, calling chooseLane and the static helpers directly. The second uses the
 * real Secret Service through KeychainHelper and waits on the asynchronous chooseLaneForTurn. The
 * third restarts the program on a private bus whose Secret Service never answers. Quarantine is
 * static state shared by all tests, so every init and cleanup clears it.
 */
#include "support/StdoutCapture.h"

#include "Core/ChildRun.h"

#include "support/ChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Core/KeychainHelper.h"
#include "Platform/SecretService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

using VoiceState = VoiceModeService::State;

namespace {

// Builds an LLM whose id is host.rawValue(), a colon, then the name, so the same name on two hosts
// gives two ids; the host's raw value is also passed as the last field, and the lane defaults to
// local.
LLM model(const QString &name, LLMHost host, LLMLane lane = LLMLane::local)
{
    return LLM(host.rawValue() + ":" + name, name, lane, host, host.rawValue());
}

QString optionalName(const std::optional<LLM> &llm)
{
    return llm ? llm->name : QStringLiteral("<none>");
}

} // namespace

// The lane choice of a turn over fixture model lists: the order of pickers,
// the reasons, the quarantine and the "[AR3]" line.
class LaneChoiceTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClusterClient> m_cluster;
    // Built from a reference to *m_cluster, so cleanup must reset it before m_cluster.
    std::unique_ptr<ChatViewModel> m_chat;
    // Outlives each test; init resets it to idle and attaches it again to the new view model.
    FakeVoiceModeService m_voice;

    // The list must be given to the cluster before the call, because chooseLane reads the
    // cluster's current models and runs synchronously.
    ChatViewModel::LaneChoice choose(const QList<LLM> &llms, const QString &prompt)
    {
        m_cluster->setLlms(llms);
        return m_chat->chooseLane(prompt);
    }

private slots:
    // Clears quarantine before anything else, so models quarantined by an earlier test
    // (frontierOrFreeOrder does this) cannot change the picks here.
    void init()
    {
        ChatViewModel::clearQuarantine();
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_voice.currentState = VoiceState::idle;
        m_chat->attachVoiceMode(&m_voice);
    }
    // The view model goes first because it holds a reference into the cluster.
    void cleanup()
    {
        m_chat.reset();
        m_cluster.reset();
        ChatViewModel::clearQuarantine();
    }

    void decisions_data()
    {
        // Keyed hosts need a key; here only the studio's own and local lanes,
        // and models on hosts without a keyring account, are available.
        QTest::addColumn<QList<LLM>>("llms");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("reason");

        const LLM macLlama = model("llama3:8b", LLMHost::mac);
        // With no models there is no pick and the reason is empty.
        QTest::newRow("empty list") << QList<LLM>{} << "designer" << false << false << "" << "hi" << "<none>" << "";
        // A manual selection wins even while voice is listening, with reason "manual".
        QTest::newRow("manual pick while voice is on")
            << QList<LLM>{model("qwen2.5:7b", LLMHost::ollamaDera2), macLlama} << "designer" << true << false
            << macLlama.id << "hi" << "llama3:8b" << "manual";
        // A selected id that matches no listed model is ignored, and the automatic choice applies.
        QTest::newRow("selected id that no model has")
            << QList<LLM>{macLlama} << "companion" << false << false << "nope" << "hi" << "llama3:8b" << "auto";
        // Under voice, a model on this machine named for the designer beats a plain LAN local
        // model, yet the reason stays "auto".
        QTest::newRow("studio trained brain beats LAN local under voice")
            << QList<LLM>{model("qwen2.5:7b", LLMHost::ollamaDera2), model("dazerordesigner-mac", LLMHost::mac)}
            << "designer" << true << false << "" << "hi" << "dazerordesigner-mac" << "auto";
        // When the only voice-fast model is also the designer's specialist, the reason is
        // "specialist".
        QTest::newRow("voice-fast that is the specialist")
            << QList<LLM>{model("o-designer-mac", LLMHost::mac)} << "designer" << true << false << "" << "hi"
            << "o-designer-mac" << "specialist";
        // For target "o" under voice, "o-sage-mac" is picked over "o-designer", though both sit on
        // the same host.
        QTest::newRow("o's trained brain")
            << QList<LLM>{model("o-designer", LLMHost::ollamaLocal), model("o-sage-mac", LLMHost::ollamaLocal)} << "o"
            << true << false << "" << "hi" << "o-sage-mac" << "auto";
        // A "-mac" name that is not the designer's brain is passed over for the LAN model.
        QTest::newRow("not the designer's brain")
            << QList<LLM>{model("rodozizuvezirer-mac", LLMHost::mac), model("qwen2.5:7b", LLMHost::ollamaDera2)}
            << "designer" << true << false << "" << "hi" << "qwen2.5:7b" << "auto";
        // Between two models on the same LAN host, the larger one counts as the best local.
        QTest::newRow("best local on the second LAN machine")
            << QList<LLM>{model("llama3:8b", LLMHost::ollamaDera2), model("qwen3.6:14b", LLMHost::ollamaDera2)}
            << "companion" << false << false << "" << "hi" << "qwen3.6:14b" << "auto";
        // A studio free-lane model is picked when it is the only one in the list.
        QTest::newRow("studio free lane last")
            << QList<LLM>{model("dz", LLMHost::ollamaCloud, LLMLane::dazerorFree)} << "companion" << false << false
            << "" << "hi" << "dz" << "auto";
    }
    // Each row starts from the fresh view model built by init, so settings that are not given keep
    // their defaults. blockedManual must stay empty, since no row picks a model that waits for a
    // key.
    void decisions()
    {
        QFETCH(QList<LLM>, llms);
        QFETCH(QString, agent);
        QFETCH(bool, listening);
        QFETCH(bool, pin);
        QFETCH(QString, picked);
        QFETCH(QString, prompt);
        QFETCH(QString, choice);
        QFETCH(QString, reason);
        m_chat->setTargetAgent(agent);
        m_voice.currentState = listening ? VoiceState::listening : VoiceState::idle;
        m_chat->setPinManualOnly(pin);
        // An empty column leaves the selection untouched instead of setting an empty id.
        if (!picked.isEmpty())
            m_chat->setSelectedLLMIDs({picked});
        const ChatViewModel::LaneChoice result = choose(llms, prompt);
        QCOMPARE(optionalName(result.model), choice);
        QCOMPARE(result.reason, reason);
        QVERIFY(!result.blockedManual);
    }

    // Tests the static pickers. gemma4:e4b is the fast local and the upper-case QWEN3.6:14B is the
    // best, so name matching ignores case. Asking for a host that is not in the list gives none.
    void localCandidatesAndPreferences()
    {
        const QList<LLM> pair{model("gemma4:e4b", LLMHost::ollamaLocal), model("QWEN3.6:14B", LLMHost::ollamaLocal)};
        QCOMPARE(optionalName(ChatViewModel::fastLocalOnHost(LLMHost::ollamaLocal, pair)), "gemma4:e4b");
        QCOMPARE(optionalName(ChatViewModel::bestLocalOnHost(LLMHost::ollamaLocal, pair)), "QWEN3.6:14B");
        QCOMPARE(optionalName(ChatViewModel::bestLocalOnHost(LLMHost::mac, pair)), "<none>");

        // Embedding, 0.5b and cloud-suffixed names never count as fast locals. Once phi4 is added,
        // phi4 becomes the best local, and none of them is a cheapest lane for companion.
        const QList<LLM> never{model("nomic-embed-text", LLMHost::mac), model("qwen2.5:0.5b", LLMHost::mac),
                               model("gpt-oss:20b-cloud", LLMHost::mac), model("x:cloud", LLMHost::mac)};
        QCOMPARE(optionalName(ChatViewModel::fastLocalOnHost(LLMHost::mac, never)), "<none>");
        QCOMPARE(optionalName(ChatViewModel::bestLocalOnHost(LLMHost::mac, never + QList<LLM>{model("phi4", LLMHost::mac)})),
                 "phi4");
        QCOMPARE(optionalName(ChatViewModel::fastestCheapestLane(never, "companion")), "<none>");
    }

    // The length rule switches between 120 and 121 characters. It counts visible characters: each
    // thumbs-up with skin tone is two code points, so 61 of them make 122 code points but stay
    // below the limit.
    void taskLikePrompts_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("taskLike");
        QTest::newRow("120 characters") << QString(120, 'a') << false;
        QTest::newRow("121 characters") << QString(121, 'a') << true;
        QString emoji = QStringLiteral("👍🏽");
        QTest::newRow("121 emoji") << emoji.repeated(121) << true;
        QTest::newRow("61 emoji") << emoji.repeated(61) << false;
        QTest::newRow("Urdu, 121 letters") << QStringLiteral("ب").repeated(121) << true;
        // Line breaks count toward the length like any other character.
        QTest::newRow("line breaks") << QString(121, '\n') << true;
        // Task words are found anywhere in the prompt, even inside a word, as "Redesigned" shows.
        QTest::newRow("let's plan") << "let's plan" << true;
        QTest::newRow("any docs?") << "any docs?" << true;
        QTest::newRow("inside a word") << "Redesigned" << true;
        QTest::newRow("greeting") << "hey there" << false;
    }
    void taskLikePrompts()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, taskLike);
        QCOMPARE(ChatViewModel::isTaskPrompt(prompt), taskLike);
    }

    // The list is given as free, frontier, gemma, kimi, but the choice order is kimi, gemma, the
    // frontier lane, then the other free lane. Each quarantine call makes the next one come up,
    // until none is left.
    void frontierOrFreeOrder()
    {
        const LLM kimi = model("kimi-k2:1t-cloud", LLMHost::ollamaCloud, LLMLane::free);
        const LLM gemma = model("gemma3:27b-cloud", LLMHost::ollamaCloud, LLMLane::free);
        const LLM frontier = model("claude", LLMHost::anthropic, LLMLane::frontier);
        const LLM free = model("groq-llama", LLMHost::groq, LLMLane::free);
        const QList<LLM> all{free, frontier, gemma, kimi};
        QCOMPARE(optionalName(ChatViewModel::firstAvailableFrontierOrFreeLane(all)), "kimi-k2:1t-cloud");
        ChatViewModel::quarantine("kimi-k2:1t-cloud");
        QCOMPARE(optionalName(ChatViewModel::firstAvailableFrontierOrFreeLane(all)), "gemma3:27b-cloud");
        ChatViewModel::quarantine("gemma3:27b-cloud");
        QCOMPARE(optionalName(ChatViewModel::firstAvailableFrontierOrFreeLane(all)), "claude");
        ChatViewModel::quarantine("claude");
        QCOMPARE(optionalName(ChatViewModel::firstAvailableFrontierOrFreeLane(all)), "groq-llama");
        ChatViewModel::quarantine("groq-llama");
        QCOMPARE(optionalName(ChatViewModel::firstAvailableFrontierOrFreeLane(all)), "<none>");
        // The automatic pick does not look at the quarantine.
        QCOMPARE(optionalName(ChatViewModel::autoRouteLane(all)), "claude");
    }

    // The "[AR3]" line names the specialty of the target (visual for designer), "<nil>" when
    // nothing is picked by hand, and the available names in list order.
    void ar3Line()
    {
        m_chat->setTargetAgent("designer");
        StdoutCapture output;
        choose({model("a", LLMHost::mac), model("b", LLMHost::mac)}, "hi");
        QCOMPARE(output.text(), "[AR3] specialty=visual target=designer picked=<nil> · availableLLMs=[a, b]\n");
    }

    // The builder turn prints its line even though the manual pick wins. The later turn for "o"
    // prints nothing, so the capture holds exactly one line.
    void ar3LineAlsoWhenTheManualPickWinsAndNeverForO()
    {
        const LLM a = model("a", LLMHost::mac);
        m_chat->setSelectedLLMIDs({a.id});
        m_chat->setTargetAgent("builder");
        StdoutCapture output;
        QCOMPARE(choose({a}, "hi").reason, "manual");
        m_chat->setTargetAgent("o");
        choose({a}, "hi");
        QCOMPARE(output.text(), "[AR3] specialty=code target=builder picked=<nil> · availableLLMs=[a]\n");
    }

    // An unnamed model and a duplicate id do not stop the choice; with no target agent, qwen2.5:7b
    // is picked.
    void oddLists()
    {
        const LLM unnamed = model("", LLMHost::mac);
        const LLM twin = model("qwen2.5:7b", LLMHost::ollamaDera2);
        const QList<LLM> llms{unnamed, twin, twin, model("gemma3:4b", LLMHost::ollamaDera2)};
        m_chat->setTargetAgent("");
        QCOMPARE(optionalName(choose(llms, "hi").model), "qwen2.5:7b");

        // With 10,000 models on one host, the first in list order wins, and the 2-second bound
        // keeps the choice from growing much worse than linear.
        QList<LLM> many;
        for (int i = 0; i < 10'000; ++i)
            many << model(QString("m%1").arg(i), LLMHost::ollamaPeer3);
        m_chat->setTargetAgent("companion");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(optionalName(choose(many, "hi").model), "m0");
        QVERIFY(clock.elapsed() < 2000);
    }
};

DZ_TEST(LaneChoiceTest)

// Availability of keyed lanes through the real keyring: what it said is kept
// until a key is written or deleted.
class LaneChoiceKeyringTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    FakeVoiceModeService m_voice;

    // chooseLaneForTurn first asks the keyring which keyed lanes have keys. QCoro::waitFor runs an
    // event loop until that coroutine finishes.
    ChatViewModel::LaneChoice choose(const QString &prompt)
    {
        return QCoro::waitFor(m_chat->chooseLaneForTurn(prompt));
    }

    // Deletes both accounts these tests may write, so each test starts with no keys and the cached
    // keyring answers start out as "missing".
    void cleanKeys()
    {
        KeychainHelper::deleteItem("frontier.anthropic");
        KeychainHelper::deleteItem("free.ollama-cloud");
    }

private slots:
    // Skips when the session bus has no Secret Service. Keys are cleared before the view model is
    // built.
    void init()
    {
        if (!SecretService::isRunning())
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
        ChatViewModel::clearQuarantine();
        cleanKeys();
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_chat->attachVoiceMode(&m_voice);
        m_voice.currentState = VoiceState::idle;
    }
    void cleanup()
    {
        m_chat.reset();
        m_cluster.reset();
        cleanKeys();
        ChatViewModel::clearQuarantine();
    }

    // A manual pick on a keyed lane with no key yields no model at all, not a fallback, and names
    // the pick in blockedManual.
    void manualPickWaitsForItsKey()
    {
        const LLM claude = model("claude", LLMHost::anthropic, LLMLane::frontier);
        m_cluster->setLlms({claude});
        m_chat->setSelectedLLMIDs({claude.id});
        m_chat->setTargetAgent("companion");

        ChatViewModel::LaneChoice choice = choose("hi");
        QCOMPARE(optionalName(choice.model), "<none>");
        QCOMPARE(optionalName(choice.blockedManual), "claude");

        // A key saved in Setup counts at the next turn.
        QVERIFY(KeychainHelper::set("sk-test", "frontier.anthropic"));
        // The key written just before is seen at this turn, because writing a key drops what the
        // keyring said earlier.
        choice = choose("hi");
        QCOMPARE(optionalName(choice.model), "claude");
        QCOMPARE(choice.reason, "manual");
        QVERIFY(!choice.blockedManual);

        // With the answers known, the choice itself waits for nothing.
        bool eventRan = false;
        // A zero-time timer runs only if an event loop turns. If the flag stays false, the
        // synchronous chooseLane answered from the keyring results cached by the previous
        // chooseLaneForTurn.
        QTimer::singleShot(0, this, [&] { eventRan = true; });
        QCOMPARE(optionalName(m_chat->chooseLane("hi").model), "claude");
        QVERIFY2(!eventRan, "the choice ran an event loop");

        // Deleting the key also counts at the next turn, and the pick is blocked again.
        QVERIFY(KeychainHelper::deleteItem("frontier.anthropic"));
        QCOMPARE(optionalName(choose("hi").blockedManual), "claude");
    }

    // Every row lists the free cloud model, whose key is set by the test, and the mac llama only
    // when macLlama is true.
    void cloudModelByPrompt_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("quarantined");
        QTest::addColumn<bool>("macLlama");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("reason");
        // A task-like prompt sends the turn to the cloud model with reason "quality".
        QTest::newRow("task-like") << false << false << false << false << "refactor this code" << "kimi-k2:1t-cloud" << "quality";
        // Once kimi is quarantined, the quality path skips it, but the automatic pick still takes
        // it with reason "auto".
        QTest::newRow("quarantined: the automatic pick") << false << false << true << false << "refactor this code"
                                                         << "kimi-k2:1t-cloud" << "auto";
        QTest::newRow("greeting") << false << false << false << false << "hey there" << "kimi-k2:1t-cloud" << "auto";
        // Under voice, a task-like prompt prefers the cloud model to the one on this machine.
        QTest::newRow("voice, cloud before this machine") << true << false << false << true << "design a page"
                                                          << "kimi-k2:1t-cloud" << "quality";
        // With the manual-only pin and voice on, the local llama is picked, with reason "auto".
        QTest::newRow("voice, manual pin") << true << true << false << true << "design a page" << "llama3:8b" << "auto";
    }
    void cloudModelByPrompt()
    {
        QFETCH(bool, listening);
        QFETCH(bool, pin);
        QFETCH(bool, quarantined);
        QFETCH(bool, macLlama);
        QFETCH(QString, prompt);
        QFETCH(QString, choice);
        QFETCH(QString, reason);
        // The free cloud key is written for every row so the cloud model counts as available.
        QVERIFY(KeychainHelper::set("key", "free.ollama-cloud"));
        QList<LLM> llms{model("kimi-k2:1t-cloud", LLMHost::ollamaCloud, LLMLane::free)};
        if (macLlama)
            llms << model("llama3:8b", LLMHost::mac);
        m_cluster->setLlms(llms);
        m_chat->setTargetAgent("companion");
        m_chat->setPinManualOnly(pin);
        m_voice.currentState = listening ? VoiceState::listening : VoiceState::idle;
        if (quarantined)
            ChatViewModel::quarantine("kimi-k2:1t-cloud");
        const ChatViewModel::LaneChoice result = choose(prompt);
        QCOMPARE(optionalName(result.model), choice);
        QCOMPARE(result.reason, reason);
    }

    // Once the key is set, claude shows in the logged availability list, while the key text never
    // reaches stdout.
    void keyValueNeverPrinted()
    {
        QVERIFY(KeychainHelper::set("sk-secret-123", "frontier.anthropic"));
        m_cluster->setLlms({model("claude", LLMHost::anthropic, LLMLane::frontier)});
        m_chat->setTargetAgent("designer");
        StdoutCapture output;
        choose("hi");
        const QString text = output.text();
        QVERIFY(text.contains("availableLLMs=[claude]"));
        QVERIFY(!text.contains("sk-secret"));
    }
};

DZ_TEST(LaneChoiceKeyringTest)

namespace {

// A Secret Service that takes every call and never answers, on a connection
// of its own so that the studio's calls really cross the bus.
class SilentSecretService : public QDBusVirtualObject
{
public:
    // Drops the named connection, which also releases the service name and the object it
    // registered.
    ~SilentSecretService() override { QDBusConnection::disconnectFromBus(connectionName); }

    // Opens its own connection, so the view model's keyring calls from the default connection
    // really cross the bus. SubPath sends calls for every path under the secrets root to
    // handleMessage. The chain stops at the first step that fails.
    bool start()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        return bus.isConnected()
            && bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), this, QDBusConnection::SubPath)
            && bus.registerService(QStringLiteral("org.freedesktop.secrets"));
    }

    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt the message was handled, so no error reply is sent and the caller
    // waits until its own timeout.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true; // taken, and left without a reply
    }

    // Counts the calls taken; the test reads it after the choice to show that the lookup reached
    // this object.
    std::atomic<int> calls{0};

private:
    // Fixed, so the destructor disconnects the same connection that start opened.
    static inline const QString connectionName = QStringLiteral("silent-secret-service");
};

} // namespace

// Starts this program again on a private bus whose Secret Service never answers.
class LaneChoiceSilentKeyringTest : public QObject
{
    Q_OBJECT
private slots:
    // Skips when dbus-run-session cannot be found on the path.
    void init()
    {
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty())
            QSKIP("needs dbus-run-session");
    }

    // Runs only SilentKeyringChoiceTest in a child under dbus-run-session, which gives the child a
    // session bus of its own. The child's output becomes the failure message.
    void choiceGivesUpOnTheKeyringInTime()
    {
        const ChildRun run = runClassInChild("SilentKeyringChoiceTest", {}, {"dbus-run-session", "--"});
        QVERIFY2(run.passed(), qPrintable(run.output));
    }
};

DZ_TEST(LaneChoiceSilentKeyringTest)

class SilentKeyringChoiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Outside the child this skips, so a normal run never claims the Secret Service name on the
    // user's bus.
    void init()
    {
        if (!isChildRunOf("SilentKeyringChoiceTest"))
            QSKIP("started by LaneChoiceSilentKeyringTest on a bus of its own");
    }

    // The manual pick (claude) and the cloud model both need keys, and the prompt is task-like.
    // Because neither lookup is answered, both count as missing: claude is reported blocked and
    // the turn falls back to the local llama, all within 2 seconds.
    void keyedLanesCountAsMissingWithinTwoSeconds()
    {
        SilentSecretService keyring;
        QVERIFY(keyring.start());
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        const LLM claude = model("claude", LLMHost::anthropic, LLMLane::frontier);
        cluster.setLlms({claude, model("kimi-k2:1t-cloud", LLMHost::ollamaCloud, LLMLane::free),
                         model("llama3:8b", LLMHost::mac)});
        chat.setSelectedLLMIDs({claude.id});
        chat.setTargetAgent("companion");

        QElapsedTimer timer;
        timer.start();
        const ChatViewModel::LaneChoice choice = QCoro::waitFor(chat.chooseLaneForTurn("refactor this code"));
        const qint64 took = timer.elapsed();

        QVERIFY2(took < 2000, qPrintable(QString::number(took) + " ms"));
        QVERIFY(keyring.calls > 0);
        QCOMPARE(optionalName(choice.blockedManual), "claude");
        QCOMPARE(optionalName(choice.model), "llama3:8b");
    }
};

DZ_TEST(SilentKeyringChoiceTest)

#include "tst_LaneChoice.moc"
