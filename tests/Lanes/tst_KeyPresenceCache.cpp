/*
 * Tests a cache that records whether each keyring account holds a key. The keyring is a scripted
 * reader that can be made to hang. Before each test, init refills the script, clears the logs,
 * builds a fresh cache and installs the reader. Each test then calls learn with a list of accounts
 * and a time bound, checks the three answers hasKey can give (true, false, nullopt), and checks
 * which reads ran and on which threads. Keychain-change notifications posted on the shared center
 * must wipe every stored answer and discard answers from reads that began before the change.
 */
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Lanes/KeyPresenceCache.h"
#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using KeyState = KeychainHelper::KeyState;

namespace {

// Answers from a table, noting each read and the thread it ran on. While held,
// every read blocks after taking its answer, like a keyring that hangs.
struct ScriptedKeyring
{
    // Guards every field below, including across the wait in the reader.
    QMutex mutex;
    QWaitCondition released;
    bool held = false;
    QHash<QString, KeyState> states;
    // Logs every read in call order, repeats included, so tests can count reads per account.
    QStringList reads;
    QSet<QThread *> threads;

    KeyPresenceCache::Reader reader()
    {
        // The lambda captures this, so the reader is only valid while this keyring lives; the
        // fixture holds the keyring as a member for that reason.
        return [this](const QString &account) {
            QMutexLocker lock(&mutex);
            reads << account;
            threads << QThread::currentThread();
            // The answer is taken before the hold loop, so a blocked read returns the state it saw
            // when it began. Accounts missing from the table read as absent.
            const KeyState state = states.value(account, KeyState::absent);
            while (held)
                released.wait(&mutex);
            return state;
        };
    }
    void hold()
    {
        const QMutexLocker lock(&mutex);
        held = true;
    }
    void release()
    {
        const QMutexLocker lock(&mutex);
        held = false;
        released.wakeAll();
    }
    void setState(const QString &account, KeyState state)
    {
        const QMutexLocker lock(&mutex);
        states[account] = state;
    }
    // Returns a copy taken under the lock, so the test never touches the list while a reader
    // thread appends to it.
    QStringList readsSoFar()
    {
        const QMutexLocker lock(&mutex);
        return reads;
    }
};

} // namespace

class KeyPresenceCacheTest : public QObject
{
    Q_OBJECT
    ScriptedKeyring m_keyring;
    std::unique_ptr<KeyPresenceCache> m_cache;

    void learn(const QStringList &accounts, std::chrono::milliseconds bound = 5s)
    {
        // Blocks the test thread until the cache's learn coroutine finishes, which the bound keeps
        // short even when the keyring hangs.
        QCoro::waitFor(m_cache->learn(accounts, bound));
    }

private slots:
    void init()
    {
        // Gives one account per KeyState; any other account, such as the one checked at the end of
        // the first test, reads as absent.
        m_keyring.states = {{"frontier.openai", KeyState::present}, {"frontier.groq", KeyState::absent},
                            {"frontier.xai", KeyState::unknown}};
        m_keyring.reads.clear();
        m_keyring.threads.clear();
        m_cache = std::make_unique<KeyPresenceCache>();
        m_cache->setReader(m_keyring.reader());
    }
    void cleanup()
    {
        // Must come before the reset: a read left blocked by hold would otherwise never return.
        m_keyring.release();
        m_cache.reset();
    }

    void eachAccountIsReadOnceOffTheGuiThread()
    {
        // A duplicate within one call and both accounts asked again in a second call must still
        // add up to exactly one read per account.
        learn({"frontier.openai", "frontier.groq", "frontier.openai"});
        learn({"frontier.groq", "frontier.openai"});

        QStringList reads = m_keyring.readsSoFar();
        // Sorted because the order in which reads land is not fixed.
        reads.sort();
        QCOMPARE(reads, (QStringList{"frontier.groq", "frontier.openai"}));
        QVERIFY(!m_keyring.threads.contains(QThread::currentThread()));
        QCOMPARE(m_cache->hasKey("frontier.openai"), true);
        QCOMPARE(m_cache->hasKey("frontier.groq"), false);
        QCOMPARE(m_cache->hasKey("frontier.google"), std::nullopt); // never asked
    }

    // A locked or missing keyring may come back: its silence is not kept.
    void noAnswerIsAskedAgain()
    {
        learn({"frontier.xai"});
        QCOMPARE(m_cache->hasKey("frontier.xai"), std::nullopt);
        learn({"frontier.xai"});
        QCOMPARE(m_keyring.readsSoFar(), (QStringList{"frontier.xai", "frontier.xai"}));
    }

    void aKeychainChangeForgetsEveryAnswer()
    {
        learn({"frontier.openai", "frontier.groq"});
        // The notification names only one account, yet both stored answers are expected to go.
        NotificationCenter::shared().post(NotificationNames::dazerorKeychainDidChange, {{"account", "frontier.groq"}});
        QCOMPARE(m_cache->hasKey("frontier.openai"), std::nullopt);
        QCOMPARE(m_cache->hasKey("frontier.groq"), std::nullopt);

        m_keyring.setState("frontier.groq", KeyState::present);
        learn({"frontier.groq"});
        QCOMPARE(m_cache->hasKey("frontier.groq"), true);
        // Two reads of this account: one before the change and one after it.
        QCOMPARE(m_keyring.readsSoFar().count("frontier.groq"), 2);
    }

    void aHangingKeyringHoldsNobodyPastTheBound()
    {
        m_keyring.hold();
        QElapsedTimer timer;
        timer.start();
        learn({"frontier.openai"}, 200ms);
        // The one-second ceiling leaves slack above the 200 ms bound for scheduling.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_cache->hasKey("frontier.openai"), std::nullopt);

        // The read under way is not started twice, and its late answer is kept.
        learn({"frontier.openai"}, 50ms);
        m_keyring.release();
        // Polls, because the held read's answer reaches the cache only after the release,
        // asynchronously.
        QTRY_COMPARE(m_cache->hasKey("frontier.openai"), true);
        QCOMPARE(m_keyring.readsSoFar(), QStringList{"frontier.openai"});
    }

    void aLateAnswerFromBeforeAChangeIsDropped()
    {
        m_keyring.hold();
        // A zero bound returns at once; the next line waits until the read has actually started.
        learn({"frontier.openai"}, 0ms);
        QTRY_COMPARE(m_keyring.readsSoFar().size(), 1); // it holds "present"
        NotificationCenter::shared().post(NotificationNames::dazerorKeychainDidChange);
        // The blocked read already holds present, so releasing it now delivers an answer that
        // predates the change.
        m_keyring.setState("frontier.openai", KeyState::absent);
        m_keyring.release();

        learn({"frontier.openai"});
        QCOMPARE(m_keyring.readsSoFar().size(), 2);
        QTest::qWait(100); // room for the older answer to land, were it taken
        QCOMPARE(m_cache->hasKey("frontier.openai"), false);
    }
};

DZ_TEST(KeyPresenceCacheTest)

#include "tst_KeyPresenceCache.moc"
