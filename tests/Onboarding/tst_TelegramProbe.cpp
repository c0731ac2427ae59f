/*
 * Exercises the Telegram probe against this user's session keyring and a temporary home built by
 * ProbeHome. An item for the bot's account under a foreign service must count as found, while a
 * bus monitor proves the probe never read, unlocked or prompted for it. Without such an item, the
 * contents and kind of the environment file decide the result within a time bound, and nothing
 * secret is printed. The no-keyring and locked-keyring cases run in child processes on private
 * buses, and the two extra test classes exist only to be started that way.
 */
#include "ToolDetectorRig.h"

#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "Core/ChildRun.h"

#include "Core/KeychainHelper.h"
#include "Platform/SecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace ToolDetection;

namespace {

// Account name the keyring search looks for; the item stored below uses it with a service of its
// own.
const QString telegramAccount = QStringLiteral("frontier.telegram");
const QString envFile = QStringLiteral(".claude/bin/claude-bot.env");

// Attributes of an item owned by another program; cleanup removes it after each test function, so
// every test starts without it.
SecretService::Attributes anotherProgramsItem()
{
    return {{"service", "org.example.telegram-bot"}, {"account", telegramAccount}};
}

// The probe as the studio runs it: this user's keyring, the rig's home.
ToolProbes::Surroundings withTheKeyring(const ProbeHome &home)
{
    ToolProbes::Surroundings surroundings = home.surroundings();
    // Points the probe at the real keyring search, so an item under any service name counts for
    // the account.
    surroundings.keyringHasAccount = &KeychainHelper::existsUnderAnyService;
    return surroundings;
}

std::pair<DetectedTool, qint64> probeTimed(const ToolProbes::Surroundings &surroundings)
{
    QElapsedTimer clock;
    clock.start();
    // waitFor spins the event loop until the coroutine finishes, so the elapsed time covers the
    // probe's whole run.
    const DetectedTool tool = QCoro::waitFor(ToolProbes::probeTelegram(surroundings));
    return {tool, clock.elapsed()};
}

// The calls this program makes on the session bus while it lives.
class BusCalls
{
public:
    bool start()
    {
        // The unique bus name of this process's connection, so the monitor's filter keeps only
        // method calls this program sends.
        const QString self = QDBusConnection::sessionBus().baseService();
        // Merged channels mean anything dbus-monitor writes to stderr also lands in what is read
        // back.
        m_monitor.setProcessChannelMode(QProcess::MergedChannels);
        m_monitor.start("dbus-monitor", {"--session", QStringLiteral("type='method_call',sender='%1'").arg(self)});
        // It is listening once it has said hello.
        return m_monitor.waitForStarted() && m_monitor.waitForReadyRead(5000);
    }
    // Waits for a marker call, so everything before it has been seen.
    QByteArray seenUpTo(const QByteArray &marker)
    {
        // Each poll appends new output to m_seen and tests the total, so a marker split across two
        // reads is still found; polling gives up after 5000 ms.
        const bool marked = QTest::qWaitFor([&] { return (m_seen += m_monitor.readAll()).contains(marker); }, 5000);
        Q_UNUSED(marked) // a missing marker shows in what was seen
        m_monitor.terminate();
        m_monitor.waitForFinished();
        // Output flushed after termination is appended too, so the returned text holds every call
        // seen.
        return m_seen += m_monitor.readAll();
    }

private:
    QProcess m_monitor;
    QByteArray m_seen;
};

} // namespace

// The Telegram probe against the test run's keyring: an item of the bot's
// account under any service counts without being read; else the bot's
// environment file decides, read with a bound and away from the screen.
class TelegramProbeTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { SecretService::remove(anotherProgramsItem()); }

    void anotherProgramsItemCountsUnreadAndUntouched()
    {
        const QByteArray token = "7403311:AAF-keyring-token-never-shown";
        QCOMPARE(SecretService::store(anotherProgramsItem(), "their bot", token), SecretService::Status::ok);
        ProbeHome home;
        BusCalls calls;
        if (!calls.start())
            QSKIP("dbus-monitor is not installed");
        // Capture begins before the probe runs, so anything it prints is checked against the token
        // further down.
        StdoutCapture output;

        const DetectedTool tool = QCoro::waitFor(ToolProbes::probeTelegram(withTheKeyring(home)));
        // A read as a marker: the monitor must see its GetSecret.
        const QString marker = QStringLiteral("frontier.telegram-probe-marker");
        // A write and a read of a throwaway entry: the read's GetSecret is the last call, and
        // since the monitor reports calls in the order they were sent, the probe's calls are all
        // captured by the time the marker shows up.
        QVERIFY(KeychainHelper::set(QStringLiteral("m"), marker));
        QCOMPARE(KeychainHelper::get(marker), QStringLiteral("m"));
        KeychainHelper::deleteItem(marker);

        const QString printed = output.text();
        QCOMPARE(summary(tool), QStringLiteral("telegram detected(bot token in Keychain)"));
        QCOMPARE(tool.connectActionTitle, QStringLiteral("Configure"));
        QVERIFY(tool.connectActionURL.isEmpty());
        const QByteArray seen = calls.seenUpTo("member=GetSecret");
        QVERIFY(seen.contains("member=SearchItems"));
        // Exactly one GetSecret means the marker's own read; a second would mean the probe read
        // the item's secret.
        QCOMPARE(seen.count("member=GetSecret"), 1); // the marker's
        // No Unlock or Prompt call means the probe never asked the user for anything.
        QVERIFY(!seen.contains("member=Unlock") && !seen.contains("member=Prompt"));
        QVERIFY(!printed.contains(QString::fromLatin1(token)));
        // Their item is as it was.
        QCOMPARE(SecretService::count(anotherProgramsItem()), 1);
        QByteArray stored;
        QCOMPARE(SecretService::lookup(anotherProgramsItem(), &stored), SecretService::Status::ok);
        QCOMPARE(stored, token);
    }

    void theEnvironmentFileNeedsTheNameAndAnEqualsSign_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("action");
        QTest::newRow("name, no equals sign") << QByteArray("TELEGRAM_BOT_TOKEN\n") << "notFound" << "Add API Key";
        // The name with an equals sign anywhere in the file is enough; the sign need not follow
        // the name on the same line.
        QTest::newRow("equals sign on another line") << QByteArray("X=1\nTELEGRAM_BOT_TOKEN\n")
                                                     << "detected(bot env file found)" << "Configure";
        QTest::newRow("an assignment") << QByteArray("TELEGRAM_BOT_TOKEN=5512:env-token-never-shown\n")
                                       << "detected(bot env file found)" << "Configure";
        QTest::newRow("lower-case name") << QByteArray("telegram_bot_token=1\n") << "notFound" << "Add API Key";
        // Bytes that are not valid UTF-8 make the file count as absent, even though it contains
        // the name and an equals sign.
        QTest::newRow("not UTF-8") << QByteArray("TELEGRAM_BOT_TOKEN=\xff\xfe\n") << "notFound" << "Add API Key";
        // The explicit length 23 (2 control bytes, 18 name characters, the equals sign, 2 high
        // bytes) keeps the leading NUL from ending the array at its first byte.
        QTest::newRow("binary bytes") << QByteArray("\x00\x01TELEGRAM_BOT_TOKEN=\x80\x81", 23) << "notFound"
                                      << "Add API Key";
        QTest::newRow("empty") << QByteArray() << "notFound" << "Add API Key";
    }
    void theEnvironmentFileNeedsTheNameAndAnEqualsSign()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, found);
        QFETCH(QString, action);
        ProbeHome home;
        home.add(envFile, contents);
        StdoutCapture output;

        const DetectedTool tool = QCoro::waitFor(ToolProbes::probeTelegram(withTheKeyring(home)));

        QCOMPARE(summary(tool), QStringLiteral("telegram ") + found);
        QCOMPARE(tool.connectActionTitle, action);
        // Both token-bearing rows use the text never-shown, so one check covers every row's
        // output.
        QVERIFY(!output.text().contains(QStringLiteral("never-shown")));
    }

    // Not a small file of text: decided at once, from what the file is, and
    // never by reading it whole or waiting on it.
    void whatIsNoEnvironmentFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a pipe") << "pipe";
        QTest::newRow("50 MB") << "huge";
    }
    void whatIsNoEnvironmentFile()
    {
        QFETCH(QString, kind);
        ProbeHome home;
        const QString path = home.dir.filePath(envFile);
        if (kind == QLatin1String("folder")) {
            home.addFolder(envFile);
        } else if (kind == QLatin1String("pipe")) {
            home.addFolder(".claude/bin");
            // A named pipe with no writer; opening it to read would block, so the 2000 ms bound
            // below shows the probe does not wait on it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("huge")) {
            // The name sits at the very start, so only a size check made before reading explains
            // notFound; 50 MiB is 52,428,800 bytes of padding.
            home.add(envFile, "X=1\nTELEGRAM_BOT_TOKEN=1\n" + QByteArray(50 * 1024 * 1024, 'a'));
        }

        const auto [tool, elapsed] = probeTimed(withTheKeyring(home));

        QCOMPARE(summary(tool), QStringLiteral("telegram notFound"));
        QCOMPARE(tool.connectActionTitle, QStringLiteral("Add API Key"));
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    }

    // Without a keyring, or with a locked one, the file decides at once and
    // nothing asks the user: each case on a bus of its own.
    void withoutAnOpenKeyring_data()
    {
        QTest::addColumn<QString>("childClass");
        QTest::addColumn<bool>("keyring");
        QTest::newRow("no Secret Service") << "TelegramWithoutKeyringTest" << false;
        QTest::newRow("locked collection") << "TelegramLockedKeyringTest" << true;
    }
    void withoutAnOpenKeyring()
    {
        QFETCH(QString, childClass);
        QFETCH(bool, keyring);
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()
            || QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
            QSKIP("needs dbus-run-session and gnome-keyring-daemon");
        QTemporaryDir runtime;
        // Owner-only access, as the XDG base directory spec requires of a runtime directory.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // dbus-run-session starts a private session bus for the child and ends it when the child
        // exits.
        QStringList wrapper{"dbus-run-session", "--"};
        // With a keyring, the child runs under bash with withKeyringScript, a script from the rig,
        // between the bus and the test.
        if (keyring)
            wrapper << "bash" << withKeyringScript();
        // Empty values override the parent's GNOME_KEYRING_CONTROL and SSH_AUTH_SOCK, so the child
        // cannot reach the outer session's keyring through them.
        const ChildRun run = runClassInChild(
            childClass,
            {{"XDG_RUNTIME_DIR", runtime.path()}, {"GNOME_KEYRING_CONTROL", QString()}, {"SSH_AUTH_SOCK", QString()}},
            wrapper);
        // The child's output becomes the failure message, so a failure inside it shows here.
        QVERIFY2(run.passed(), qPrintable(run.output));
    }
};

namespace {

// The env file that names the token, and no keyring item: found at once,
// with no prompter started.
void envFileDecidesWithoutAsking()
{
    ProbeHome home;
    // Without the keyring item, this file alone makes the probe report found.
    home.add(envFile, "TELEGRAM_BOT_TOKEN=1\n");
    const auto [tool, elapsed] = probeTimed(withTheKeyring(home));
    QCOMPARE(summary(tool), QStringLiteral("telegram detected(bot env file found)"));
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    // Lists every service name now on the session bus; any name containing Prompter would mean
    // something was started to ask the user.
    const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    for (const QString &name : names)
        QVERIFY2(!name.contains("Prompter", Qt::CaseInsensitive), qPrintable(name));
}

} // namespace

class TelegramWithoutKeyringTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Run directly, this class skips; only runClassInChild starts it on its own bus.
        if (!isChildRunOf("TelegramWithoutKeyringTest"))
            QSKIP("started by TelegramProbeTest on a bus of its own");
    }
    void theFileDecides()
    {
        // The private bus has no Secret Service, so the probe's keyring search has nothing to ask.
        QVERIFY(!SecretService::isRunning());
        envFileDecidesWithoutAsking();
    }
};

class TelegramLockedKeyringTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!isChildRunOf("TelegramLockedKeyringTest"))
            QSKIP("started by TelegramProbeTest with a keyring of its own");
    }
    void theFileDecides()
    {
        QVERIFY(SecretService::isRunning());
        // An item of another account is stored before the default collection is locked, so the
        // probe faces a locked collection that has contents.
        QVERIFY(KeychainHelper::set("k", "frontier.openai"));
        QVERIFY(SecretService::lockDefaultCollection());
        envFileDecidesWithoutAsking();
    }
};

// All three classes are registered; the two child classes skip in init unless started by
// withoutAnOpenKeyring.
DZ_TEST(TelegramProbeTest)
DZ_TEST(TelegramWithoutKeyringTest)
DZ_TEST(TelegramLockedKeyringTest)
#include "tst_TelegramProbe.moc"
