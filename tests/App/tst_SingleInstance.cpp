#include "support/TestMain.h"

#include "App/SingleInstance.h"
#include "Chat/DazerorConversationStore.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

QString programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin/RodozizUvezir");
}

// The built studio as a child process, with what it prints kept.
class Studio
{
public:
    explicit Studio(const QStringList &arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(programPath(), arguments);
    }
    ~Studio()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    int count(const QString &line) { return int(output().count(line)); }
    bool waitFor(const QString &line, int times = 1, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (count(line) < times && timer.elapsed() < timeoutMs) {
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
        return ended && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_output;
};

const QString shown = QStringLiteral("[App] window shown");
const QString raised = QStringLiteral("[App] window raised");

int sessionFiles()
{
    return int(QDir(DazerorConversationStore::baseDir()).entryList({QStringLiteral("*.jsonl")}, QDir::Files).size());
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private slots:
    void laterLaunchesOnlyBringTheRunningStudioForward()
    {
        Studio first;
        QVERIFY2(first.waitFor(shown), qPrintable(first.output()));
        QCOMPARE(sessionFiles(), 1);

        Studio second;
        QVERIFY(second.exitsWithZero());
        QVERIFY2(first.waitFor(raised), qPrintable(first.output()));

        Studio withURL({QStringLiteral("dazeror://open?file=/etc/passwd"), QStringLiteral("--reset")});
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
            Studio crashed;
            QVERIFY2(crashed.waitFor(shown), qPrintable(crashed.output()));
            ::kill(pid_t(crashed.process().processId()), SIGKILL);
            QVERIFY(crashed.process().waitForFinished(10000));
        }
        Studio next;
        QVERIFY2(next.waitFor(shown), qPrintable(next.output()));
        QCOMPARE(next.process().state(), QProcess::Running);
        QCOMPARE(sessionFiles(), before + 2);
    }

    void twoLaunchesAtOnceMakeOneStudio()
    {
        Studio one;
        Studio two;
        QTRY_VERIFY_WITH_TIMEOUT(one.process().state() == QProcess::NotRunning
                                     || two.process().state() == QProcess::NotRunning, 60000);
        Studio &survivor = one.process().state() == QProcess::Running ? one : two;
        Studio &handedOver = &survivor == &one ? two : one;
        QVERIFY(handedOver.exitsWithZero());
        QVERIFY2(survivor.waitFor(shown), qPrintable(survivor.output()));
        QVERIFY(survivor.waitFor(raised));
        QCOMPARE(handedOver.count(shown), 0);
    }

    // In process: the claim itself, with a socket file nobody listens on.
    void claimReplacesALeftOverSocketAndAnswersLaterClaims()
    {
        const QString name = QStringLiteral("RodozizUvezir-test-") + QString::number(QCoreApplication::applicationPid());
        QFile leftOver(QDir(QDir::tempPath()).filePath(name));
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();

        SingleInstance running(name);
        QVERIFY(running.claim());
        QVERIFY(running.isListening());
        QSignalSpy activations(&running, &SingleInstance::activationRequested);
        // A later claim blocks while it asks, so it runs on its own thread.
        bool laterClaimed = true;
        std::unique_ptr<QThread> later(QThread::create([&] {
            SingleInstance again(name);
            laterClaimed = again.claim();
        }));
        later->start();
        QTRY_VERIFY(later->isFinished());
        QVERIFY(!laterClaimed);
        QTRY_COMPARE(activations.size(), 1);
    }
};

DZ_TEST(SingleInstanceTest)
#include "tst_SingleInstance.moc"
