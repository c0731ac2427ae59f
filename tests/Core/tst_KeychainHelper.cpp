/*
 * Tests KeychainHelper, which keeps one secret per account under this program's service attribute
 * in the Secret Service. The tests check its answers against raw SecretService calls.
 * KeychainHelperTest runs against the keyring of the test run. Every account it uses carries a
 * per-run suffix and is recorded, so cleanup() can remove both this program's items and the other
 * service's items after each test. KeychainIsolationTest starts this same program again on private
 * D-Bus sessions to run KeychainWithoutServiceTest and KeychainLockedTest. Each of those skips in
 * init() unless it is that child, and there every failing call must return within two seconds.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChildRun.h"

#include "Core/KeychainHelper.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>

namespace {

// The attributes of KeychainHelper's own item for an account, so raw lookups see exactly what the
// helper wrote.
SecretService::Attributes ours(const QString &account)
{
    return {{"service", KeychainHelper::service()}, {"account", account}};
}

// The same account under a different service, used to check that the helper filters by service.
SecretService::Attributes theirs(const QString &account)
{
    return {{"service", "other.app"}, {"account", account}};
}

QByteArray rawSecret(const SecretService::Attributes &attributes)
{
    QByteArray bytes;
    return SecretService::lookup(attributes, &bytes) == SecretService::Status::ok ? bytes : QByteArray("<none>");
}

// Runs a call and fails the test when it took longer than two seconds.
template <typename Call>
auto within2s(Call call)
{
    // The timer is read after the call returns. The caller asserts the returned flag, and a slow
    // call also logs its duration.
    QElapsedTimer timer;
    timer.start();
    auto result = call();
    if (timer.elapsed() > 2000)
        qWarning("call took %lld ms", timer.elapsed());
    // For example, 2000 ms still counts as quick and 2001 ms does not.
    return std::pair(result, timer.elapsed() <= 2000);
}

bool bothFalseOrEmpty(const QString &account)
{
    // The calls short-circuit, so once one of them succeeds the rest are not run. A true result
    // needs every call to refuse.
    return !KeychainHelper::set("k", account) && !KeychainHelper::get(account) && !KeychainHelper::hasValue(account)
        && !KeychainHelper::deleteItem(account);
}

} // namespace

// Against the keyring of the test run: a gnome-keyring unlocked on a private bus.
class KeychainHelperTest : public QObject
{
    Q_OBJECT
    QString m_suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The accounts handed out in the current test, removed and cleared by cleanup().
    QStringList m_used;

    // Accounts unique to this run, so test programs can share the keyring.
    QString account(const QString &name)
    {
        // The suffix is the first 12 characters of a UUID, so each run's accounts differ from
        // those of another run sharing the keyring.
        const QString unique = name + '.' + m_suffix;
        m_used << unique;
        return unique;
    }

private slots:
    // Skips go in init(): a skip in initTestCase stops every later class of an all-in-one run.
    void init()
    {
        // init() runs before each test function, so the skip applies to one function at a time.
        if (!SecretService::isRunning())
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
    }

    void cleanup()
    {
        // Items are removed under both services, because some tests store items under the other
        // service themselves.
        for (const QString &used : std::as_const(m_used)) {
            SecretService::remove(ours(used));
            SecretService::remove(theirs(used));
        }
        m_used.clear();
    }

    void setReplacesTheOneItemOfAnAccount()
    {
        const QString openai = account("frontier.openai");
        QVERIFY(KeychainHelper::set("k1", openai));
        QVERIFY(KeychainHelper::set("k2", openai));
        // A count of one after two writes shows that set overwrites the item rather than adding a
        // second one.
        QCOMPARE(SecretService::count(ours(openai)), 1);
        QCOMPARE(rawSecret(ours(openai)), QByteArray("k2"));
        QCOMPARE(KeychainHelper::get(openai), QStringLiteral("k2"));
        QVERIFY(KeychainHelper::hasValue(openai));

        QVERIFY(KeychainHelper::deleteItem(openai));
        QVERIFY(!KeychainHelper::get(openai));
        QCOMPARE(SecretService::count(ours(openai)), 0);
        // Deleting an account that was never written still reports success.
        QVERIFY(KeychainHelper::deleteItem(account("frontier.xai")));
    }

    // An empty or blank key is stored and read back as it is, but it is no key.
    void keyStates_data()
    {
        // nullopt means no item is written for that row.
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<KeychainHelper::KeyState>("state");
        QTest::newRow("no item") << std::optional<QString>() << KeychainHelper::KeyState::absent;
        QTest::newRow("empty") << std::optional<QString>("") << KeychainHelper::KeyState::absent;
        // U+3000 is an ideographic space, so "blank" is judged by Unicode whitespace, not only
        // ASCII.
        QTest::newRow("blank") << std::optional<QString>(" \t\n\u3000") << KeychainHelper::KeyState::absent;
        // Surrounding spaces do not hide a key, and get returns them unchanged.
        QTest::newRow("padded key") << std::optional<QString>(" sk-1 ") << KeychainHelper::KeyState::present;
    }
    void keyStates()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(KeychainHelper::KeyState, state);
        const QString groq = account("frontier.groq");
        if (key)
            QVERIFY(KeychainHelper::set(*key, groq));
        // get returns exactly what was stored, empty and blank values included.
        QCOMPARE(KeychainHelper::get(groq), key);
        QCOMPARE(KeychainHelper::keyState(groq), state);
        QCOMPARE(KeychainHelper::hasValue(groq), state == KeychainHelper::KeyState::present);
    }

    // Every write and delete is announced on the main thread, by account only.
    void changesAreAnnounced()
    {
        const QString xai = account("frontier.xai");
        // Each notice is stored with the thread it was delivered on.
        QList<QPair<QVariantMap, QThread *>> notices;
        QObject context;
        NotificationCenter::shared().addObserver(NotificationNames::dazerorKeychainDidChange, &context,
                                                 [&](const QVariantMap &info) {
                                                     notices.append({info, QThread::currentThread()});
                                                 });
        const QVariantMap about{{"account", xai}};
        QVERIFY(KeychainHelper::set("sk-announced", xai));
        // A write from the calling thread is announced synchronously.
        QCOMPARE(notices.size(), 1); // at once, before the caller goes on
        QVERIFY(KeychainHelper::deleteItem(xai));
        QCOMPARE(notices.size(), 2);
        // A write from a worker thread is announced later on the main thread, so the count is
        // polled while events run.
        QVERIFY(QtConcurrent::run([&] { return KeychainHelper::set("sk-worker", xai); }).result());
        QTRY_COMPARE(notices.size(), 3);
        // Every notice carries only the account, and each one arrived on this test's thread.
        for (const auto &[info, thread] : std::as_const(notices)) {
            QCOMPARE(info, about);
            QCOMPARE(thread, QThread::currentThread());
        }
        // An account with a space and an empty account are refused before the keyring is touched.
        QVERIFY(!KeychainHelper::set("k", "bad account"));
        QVERIFY(!KeychainHelper::deleteItem(""));
        // Lets the event loop run, so any queued notice would arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(notices.size(), 3); // nothing reached the keyring
    }

    void keysRoundTripExactly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("non-ASCII") << QString::fromUtf8("ключ-🔑");
        QTest::newRow("byte-order mark first") << QString::fromUtf8("\uFEFFsk-1");
        // 1 << 20 gives 1,048,576 characters, which the keyring may refuse.
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('x'));
    }
    void keysRoundTripExactly()
    {
        QFETCH(QString, key);
        const QString anthropic = account("frontier.anthropic");
        QVERIFY(KeychainHelper::set("old", anthropic));
        // Either result passes, as long as a refused write keeps the old value.
        if (KeychainHelper::set(key, anthropic))
            QCOMPARE(KeychainHelper::get(anthropic), key);
        else // a refused write leaves the old key whole
            QCOMPARE(KeychainHelper::get(anthropic), QStringLiteral("old"));
    }

    void bytesThatAreNotUtf8AreRefused()
    {
        const QString google = account("frontier.google");
        // The bytes stored under this program's attributes are not valid UTF-8, so the helper must
        // treat the item as having no value.
        QCOMPARE(SecretService::store(ours(google), "test", QByteArray("\xFF\xFE")), SecretService::Status::ok);
        QVERIFY(!KeychainHelper::get(google));
        QVERIFY(!KeychainHelper::hasValue(google));
    }

    // The helper caches nothing: items added or removed through the raw API show at its next call.
    void changesMadeElsewhereShowAtTheNextCall()
    {
        const QString xai = account("frontier.xai");
        QVERIFY(!KeychainHelper::hasValue(xai));
        QCOMPARE(SecretService::store(ours(xai), "test", "added elsewhere"), SecretService::Status::ok);
        QCOMPARE(KeychainHelper::get(xai), QStringLiteral("added elsewhere"));
        QCOMPARE(SecretService::remove(ours(xai)), SecretService::Status::ok);
        QVERIFY(!KeychainHelper::hasValue(xai));
    }

    void anotherServicesItemIsNeitherReadNorTouched()
    {
        const QString openai = account("frontier.openai");
        // The other service's item for the same account is invisible to get, is not overwritten by
        // set and survives deleteItem.
        QCOMPARE(SecretService::store(theirs(openai), "theirs", "their key"), SecretService::Status::ok);
        QVERIFY(!KeychainHelper::get(openai));
        QVERIFY(KeychainHelper::set("mine", openai));
        QCOMPARE(KeychainHelper::get(openai), QStringLiteral("mine"));
        QVERIFY(KeychainHelper::deleteItem(openai));
        QCOMPARE(rawSecret(theirs(openai)), QByteArray("their key"));
        QCOMPARE(SecretService::count(theirs(openai)), 1);
    }

    void existenceUnderAnyServiceReadsNoSecret()
    {
        const QString telegram = account("frontier.telegram");
        QVERIFY(!KeychainHelper::existsUnderAnyService(telegram));
        QCOMPARE(SecretService::store(theirs(telegram), "theirs", "bot token"), SecretService::Status::ok);

        // Watch what this program asks of the Secret Service.
        const QString self = QDBusConnection::sessionBus().baseService();
        QProcess monitor;
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start("dbus-monitor", {"--session", QStringLiteral("type='method_call',sender='%1'").arg(self)});
        if (!monitor.waitForStarted())
            QSKIP("dbus-monitor is not installed");
        // The monitor prints on start, so output here means it is listening before the calls
        // below.
        QVERIFY(monitor.waitForReadyRead(5000)); // it is listening once it has said hello
        QByteArray seen;
        // This finds the item stored under the other service.
        QVERIFY(KeychainHelper::existsUnderAnyService(telegram));
        // A read as a marker: the monitor must see its GetSecret.
        KeychainHelper::get(account("frontier.marker"));
        // The marker account is written so that the next get finds an item and sends a GetSecret.
        // The get above, on the still-empty account, must send none, since exactly one GetSecret
        // is expected in total.
        QVERIFY(KeychainHelper::set("m", m_used.last()));
        KeychainHelper::get(m_used.last());
        // Output accumulates until the marker's GetSecret appears, which comes after the existence
        // check was sent.
        QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAll()).contains("member=GetSecret"), 5000);
        monitor.terminate();
        monitor.waitForFinished();
        // Collects whatever the monitor printed before it stopped.
        seen += monitor.readAll();
        // A single GetSecret, the marker's, shows that the existence check read no secret.
        QCOMPARE(seen.count("member=GetSecret"), 1);
        QVERIFY(seen.contains("member=SearchItems"));
        // Neither the search nor the reads asked to unlock the keyring or raised a prompt.
        QVERIFY(!seen.contains("member=Unlock") && !seen.contains("member=Prompt"));
    }

    void badAccountsAreRefusedWithoutTouchingOthers_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("empty") << QString();
        // 10 * 1024 gives an account of 10,240 characters.
        QTest::newRow("10 KB") << QString(10 * 1024, QLatin1Char('a'));
        QTest::newRow("spaces") << "frontier openai";
        QTest::newRow("control character") << "frontier.openai\n";
        // A lone high surrogate is not valid UTF-16 text.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    }
    void badAccountsAreRefusedWithoutTouchingOthers()
    {
        QFETCH(QString, bad);
        const QString sentinel = account("frontier.openai");
        // The sentinel is written first, so a refused call that disturbed other items would show
        // in the last check.
        QVERIFY(KeychainHelper::set("keep", sentinel));
        QVERIFY(bothFalseOrEmpty(bad));
        QVERIFY(!KeychainHelper::existsUnderAnyService(bad));
        QCOMPARE(KeychainHelper::get(sentinel), QStringLiteral("keep"));
    }

    void workerThreadsSeeWhatTheMainThreadSees()
    {
        const QString cloud = account("free.ollama-cloud");
        QVERIFY(QtConcurrent::run([&] { return KeychainHelper::set("from a worker", cloud); }).result());
        QCOMPARE(KeychainHelper::get(cloud), QStringLiteral("from a worker"));
        // A read on a worker thread gives the same value as a read on the main thread.
        QCOMPARE(QtConcurrent::run([&] { return KeychainHelper::get(cloud); }).result(), KeychainHelper::get(cloud));
        QVERIFY(QtConcurrent::run([&] { return KeychainHelper::deleteItem(cloud); }).result());
        QVERIFY(!KeychainHelper::hasValue(cloud));
    }

    void accountsOfHosts()
    {
        QStringList table;
        // Hosts with no account print "none". In the expected table only the cloud hosts and
        // ollamaCloud have one.
        for (const LLMHost host : LLMHost::allCases())
            table << host.rawValue() + '=' + KeychainHelper::account(host).value_or("none");
        QCOMPARE(table, QStringList({"anthropic=frontier.anthropic", "openai=frontier.openai",
                                     "google=frontier.google", "groq=frontier.groq", "xai=frontier.xai",
                                     "ollamaLocal=none", "ollamaDera2=none", "ollamaPeer3=none",
                                     "ollamaCloud=free.ollama-cloud", "mac=none"}));
    }
};

// Starts this program again on buses of its own: one with no Secret Service,
// one with a keyring that gets locked and then goes away.
class KeychainIsolationTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The child runs need both programs, so each test skips without them.
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()
            || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
            QSKIP("needs dbus-run-session and gnome-keyring-daemon");
    }

    void withoutASecretService()
    {
        // dbus-run-session gives the child a fresh session bus on which no Secret Service runs.
        // The child's output is printed if it fails.
        const ChildRun run = runClassInChild("KeychainWithoutServiceTest", privateSession(), {"dbus-run-session", "--"});
        QVERIFY2(run.passed(), qPrintable(run.output));
    }

    void withALockedKeyringThatThenStops()
    {
        // The bash script from withKeyringScript() runs inside the fresh session, and the child
        // class runs under it.
        const ChildRun run = runClassInChild("KeychainLockedTest", privateSession(),
                                             {"dbus-run-session", "--", "bash", withKeyringScript()});
        QVERIFY2(run.passed(), qPrintable(run.output));
    }

private:
    // The child's keyring must not find, unlock or lock the keyring of this run.
    QList<QPair<QString, QString>> privateSession()
    {
        // A new runtime directory for each run, readable only by its owner. Replacing m_runtime
        // removes the previous one, since QTemporaryDir deletes its directory by default.
        m_runtime = std::make_unique<QTemporaryDir>();
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // XDG_RUNTIME_DIR points at the private directory. The keyring control and SSH agent
        // variables are given empty values, so the child cannot reach the parent's sockets.
        return {{"XDG_RUNTIME_DIR", m_runtime->path()}, {"GNOME_KEYRING_CONTROL", QString()}, {"SSH_AUTH_SOCK", QString()}};
    }
    // Held as a member so the directory outlives the child run that uses it.
    std::unique_ptr<QTemporaryDir> m_runtime;
};

class KeychainWithoutServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Runs only in the child process started for this class.
        if (!isChildRunOf("KeychainWithoutServiceTest"))
            QSKIP("started by KeychainIsolationTest on a bus of its own");
    }

    void everyCallFailsQuicklyAndWritesNothing()
    {
        QVERIFY(!SecretService::isRunning());
        // A listing of the home tree taken before the calls, so the last check can show that no
        // key fell back to a file.
        const QStringList before = treeUnder(QDir::homePath());
        const auto [stored, quickSet] = within2s([] { return KeychainHelper::set("k", "frontier.openai"); });
        const auto [key, quickGet] = within2s([] { return KeychainHelper::get("frontier.openai"); });
        const auto [deleted, quickDelete] = within2s([] { return KeychainHelper::deleteItem("frontier.openai"); });
        QVERIFY(!stored && quickSet);
        QVERIFY(!key && quickGet);
        QVERIFY(!deleted && quickDelete);
        QVERIFY(!KeychainHelper::hasValue("frontier.openai"));
        QVERIFY(!KeychainHelper::existsUnderAnyService("frontier.telegram"));
        // A call from a worker thread fails in the same way.
        QVERIFY(!QtConcurrent::run([] { return KeychainHelper::set("k", "frontier.groq"); }).result());
        // No service was started on demand, and no key went to a file instead.
        QVERIFY(!SecretService::isRunning());
        QCOMPARE(treeUnder(QDir::homePath()), before);
    }
};

class KeychainLockedTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!isChildRunOf("KeychainLockedTest"))
            QSKIP("started by KeychainIsolationTest with a keyring of its own");
    }

    void aLockedKeyringIsNeverUnlocked()
    {
        QVERIFY(SecretService::isRunning());
        // The item is written while the keyring is unlocked, so the later reads fail because it is
        // locked, not because it is missing.
        QVERIFY(KeychainHelper::set("k", "frontier.openai"));
        QVERIFY(SecretService::lockDefaultCollection());
        const auto [key, quickGet] = within2s([] { return KeychainHelper::get("frontier.openai"); });
        const auto [stored, quickSet] = within2s([] { return KeychainHelper::set("k2", "frontier.openai"); });
        // Adding a new account is refused as well while the keyring is locked.
        const auto [added, quickAdd] = within2s([] { return KeychainHelper::set("k", "frontier.google"); });
        QVERIFY(!key && quickGet);
        QVERIFY(!stored && quickSet);
        QVERIFY(!added && quickAdd);
        QVERIFY(!KeychainHelper::deleteItem("frontier.openai"));
        QVERIFY(!KeychainHelper::hasValue("frontier.openai"));
        // Knowing that an item exists needs no unlocking.
        QVERIFY(KeychainHelper::existsUnderAnyService("frontier.openai"));
        // No prompt was asked for: the keyring's prompters were never started.
        const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
        // A prompter service on the bus would mean an unlock prompt was requested.
        for (const QString &name : names)
            QVERIFY2(!name.contains("Prompter", Qt::CaseInsensitive), qPrintable(name));
    }

    void aKeyringThatGoesAwayFailsTheNextCall()
    {
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        // The PID of the process that owns the Secret Service name on this private bus.
        const uint pid = bus->servicePid("org.freedesktop.secrets").value();
        QVERIFY(pid > 0);
        // The keyring of this private bus was started for this test.
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        // Waits until the service has left the bus before timing the calls.
        QTRY_VERIFY_WITH_TIMEOUT(!SecretService::isRunning(), 5000);
        const auto [key, quickGet] = within2s([] { return KeychainHelper::get("frontier.openai"); });
        const auto [stored, quickSet] = within2s([] { return KeychainHelper::set("k", "frontier.openai"); });
        QVERIFY(!key && quickGet);
        QVERIFY(!stored && quickSet);
    }
};

DZ_TEST(KeychainHelperTest)
DZ_TEST(KeychainIsolationTest)
DZ_TEST(KeychainWithoutServiceTest)
DZ_TEST(KeychainLockedTest)
#include "tst_KeychainHelper.moc"
