/*
 * Launches the built studio as child processes and checks that only one instance runs for each
 * user. Later launches hand over and exit with code 0 while the running studio logs a raise, a
 * killed studio's leftover socket is replaced, and the socket sits in a folder that only the user
 * can enter. InstanceStudio owns each child and collects its standard output, so waitFor and count
 * read the text gathered so far, and its destructor stops any child still running. The last two
 * tests call SingleInstance in process to check the socket path rules and the claim itself.
 */
#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "App/SingleInstance.h"
#include "Core/AppPaths.h"
#include "Core/DazerorConversationStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

namespace {

QString programPath()
{
    // The binary is found relative to the test executable's folder, two levels up under bin, so
    // the test has to run from its build location.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin/RodozizUvezir");
}

// The built studio as a child process, with what it prints kept.
class InstanceStudio
{
public:
    explicit InstanceStudio(const QStringList &arguments = {})
    {
        // Separate channels keep standard error out of the text that waitFor scans, because only
        // standard output is read.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(programPath(), arguments);
    }
    ~InstanceStudio()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // terminate gives the studio up to 15 s to quit by itself. kill is the fallback, and
            // the last wait collects the process in either case.
            m_process.terminate();
            if (!m_process.waitForFinished(15000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    QString output()
    {
        // Output is appended rather than replaced, because readAllStandardOutput empties the
        // buffer. Counting a line over the whole run depends on keeping all of it.
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    int count(const QString &line) { return int(output().count(line)); }
    bool waitFor(const QString &line, int times = 1, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        // Polls in 200 ms slices until the line has appeared the given number of times or the
        // timeout passes. For example, waitFor(raised, 2) returns true as soon as the second
        // raised line has been read.
        while (count(line) < times && timer.elapsed() < timeoutMs) {
            // A child that has finished will print nothing more, so the loop returns at once
            // instead of running until the timeout.
            if (m_process.state() == QProcess::NotRunning)
                return count(line) >= times;
            m_process.waitForReadyRead(200);
        }
        return count(line) >= times;
    }
    bool exitsWithZero(int timeoutMs = 60000)
    {
        // waitForFinished() is false for a process that has already ended.
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
        // Requires a normal exit with code 0. A crash or a nonzero code counts as a failed
        // handover.
        return ended && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_output;
};

// These are log lines the studio prints. Counting them tells a freshly shown window apart from a
// raised one.
const QString shown = QStringLiteral("[App] window shown");
const QString raised = QStringLiteral("[App] window raised");

// The name earlier studios used: a bare socket name, so a file of that name
// in the shared temporary folder, where anyone may create it first.
QString sharedTemporaryName()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The name uses the first 16 hex characters of the SHA-256 of the app data folder, so it is
    // the same for every process that shares that folder.
    const QByteArray digest = QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("RodozizUvezir-") + QString::fromLatin1(digest.left(16));
}

// Sets or clears XDG_RUNTIME_DIR for one test and puts it back afterwards.
class RuntimeDirOverride
{
public:
    explicit RuntimeDirOverride(const std::optional<QString> &value)
        : m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        , m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (value)
            qputenv("XDG_RUNTIME_DIR", value->toUtf8());
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeDirOverride()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool m_had;
    QByteArray m_old;
};

int sessionFiles()
{
    // Counts the conversation logs in the store's folder. The tests expect each studio that shows
    // its window to add one.
    return int(QDir(DazerorConversationStore::baseDir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size());
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private slots:
    void laterLaunchesOnlyBringTheRunningStudioForward()
    {
        InstanceStudio first;
        QVERIFY2(first.waitFor(shown), qPrintable(first.output()));
        // One studio is shown and there is one session file. None of the later launches below may
        // add to this count.
        QCOMPARE(sessionFiles(), 1);

        InstanceStudio second;
        QVERIFY(second.exitsWithZero());
        QVERIFY2(first.waitFor(raised), qPrintable(first.output()));

        // Arguments on a later launch do not open a new window: the first studio still shows once,
        // keeps running and gains no session file.
        InstanceStudio withURL({QStringLiteral("dazeror://open?file=/etc/passwd"), QStringLiteral("--reset")});
        QVERIFY(withURL.exitsWithZero());
        QVERIFY(first.waitFor(raised, 2));
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(first.count(shown), 1);
        QCOMPARE(sessionFiles(), 1);
    }

    void aStaleSocketOfACrashedStudioIsReplaced()
    {
        const int before = sessionFiles();
        {
            InstanceStudio crashed;
            QVERIFY2(crashed.waitFor(shown), qPrintable(crashed.output()));
            ::kill(pid_t(crashed.process().processId()), SIGKILL);
            QVERIFY(crashed.process().waitForFinished(10000));
        }
        InstanceStudio next;
        QVERIFY2(next.waitFor(shown), qPrintable(next.output()));
        QCOMPARE(next.process().state(), QProcess::Running);
        // Two more logs are expected: one from the killed studio and one from the studio after it,
        // which still shows its window despite the leftover file.
        QCOMPARE(sessionFiles(), before + 2);
    }

    void twoLaunchesAtOnceMakeOneStudio()
    {
        InstanceStudio one;
        InstanceStudio two;
        // Both studios start together. The test waits until one has exited and treats the one
        // still running as the survivor.
        QTRY_VERIFY_WITH_TIMEOUT(one.process().state() == QProcess::NotRunning
                                     || two.process().state() == QProcess::NotRunning, 60000);
        InstanceStudio &survivor = one.process().state() == QProcess::Running ? one : two;
        InstanceStudio &handedOver = &survivor == &one ? two : one;
        QVERIFY(handedOver.exitsWithZero());
        QVERIFY2(survivor.waitFor(shown), qPrintable(survivor.output()));
        QVERIFY(survivor.waitFor(raised));
        // The studio that exited never showed a window, and the survivor logged a raise for its
        // handover.
        QCOMPARE(handedOver.count(shown), 0);
    }

    // Another user may listen on the old name in the shared temporary folder;
    // a launch never asks it anything.
    void aForeignListenerOnTheOldNameDoesNotStopALaunch()
    {
        QLocalServer foreign;
        // World access lets any user connect to this listener. The spy counts every connection the
        // launch makes to it.
        foreign.setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY2(foreign.listen(sharedTemporaryName()), qPrintable(foreign.errorString()));
        QSignalSpy asked(&foreign, &QLocalServer::newConnection);

        InstanceStudio studio;
        QVERIFY2(studio.waitFor(shown), qPrintable(studio.output()));
        QCOMPARE(studio.process().state(), QProcess::Running);
        QCOMPARE(asked.size(), 0);
        // The socket file exists at the default path, and that path is not under the shared
        // temporary folder with the old prefix.
        QVERIFY(QFileInfo::exists(SingleInstance::defaultSocketPath()));
        QVERIFY(!SingleInstance::defaultSocketPath().startsWith(QDir::tempPath() + QLatin1Char('/') + "RodozizUvezir-"));
    }

    void theSocketLivesInAFolderOnlyTheUserEnters_data()
    {
        QTest::addColumn<QString>("runtimeMode"); // "private", "open", "unset", "relative"
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("private runtime folder") << "private" << true;
        QTest::newRow("runtime folder others may enter") << "open" << false;
        QTest::newRow("no runtime folder") << "unset" << false;
        QTest::newRow("relative runtime folder") << "relative" << false;
    }
    void theSocketLivesInAFolderOnlyTheUserEnters()
    {
        QFETCH(QString, runtimeMode);
        QFETCH(bool, usesRuntime);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // Only the open case gets mode 0777 and every other case gets 0700, so the folder's mode
        // alone separates the private row from the open one.
        QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), runtimeMode == "open" ? 0777 : 0700), 0);
        std::optional<QString> value = runtime.path();
        // The unset row removes the variable, and the relative row sets a path that is not
        // absolute.
        if (runtimeMode == "unset")
            value.reset();
        else if (runtimeMode == "relative")
            value = QStringLiteral("runtime");
        RuntimeDirOverride override(value);

        const QString socket = SingleInstance::defaultSocketPath();
        const QString folder = QFileInfo(socket).path();
        QVERIFY(QFileInfo(socket).fileName().startsWith("RodozizUvezir-"));
        QCOMPARE(folder == runtime.path(), usesRuntime);
        // Every rejected runtime folder falls back to run under the app support folder, and the
        // folder that is used must be mode 0700.
        if (!usesRuntime)
            QCOMPARE(folder, AppPaths::appSupport() + "/run");
        QCOMPARE(fileMode(folder), 0700);

        // Claiming the chosen path must start a listener and create the socket file there.
        SingleInstance running(socket);
        QVERIFY(running.claim());
        QVERIFY(running.isListening());
        QVERIFY(QFileInfo::exists(socket));
    }

    // In process: the claim itself, with a socket file nobody listens on.
    void claimReplacesALeftOverSocketAndAnswersLaterClaims()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString name = folder.filePath(QStringLiteral("RodozizUvezir-test"));
        QFile leftOver(name);
        // An empty regular file with no listener behind it sits at the socket path, and claim must
        // replace it and start listening.
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();

        SingleInstance running(name);
        QVERIFY(running.claim());
        QVERIFY(running.isListening());
        QSignalSpy activations(&running, &SingleInstance::activationRequested);
        // A later claim blocks while it asks, so it runs on its own thread.
        bool laterClaimed = true;
        // The lambda writes laterClaimed by reference, and the main thread reads it only after
        // isFinished. QTRY keeps the event loop running so the listening instance can answer.
        std::unique_ptr<QThread> later(QThread::create([&] {
            SingleInstance again(name);
            laterClaimed = again.claim();
        }));
        later->start();
        QTRY_VERIFY(later->isFinished());
        // The later claim fails because its request is answered, and the listening instance
        // reports one activation for it.
        QVERIFY(!laterClaimed);
        QTRY_COMPARE(activations.size(), 1);
    }
};

DZ_TEST(SingleInstanceTest)
#include "tst_SingleInstance.moc"
