/*
 * Tests the test helpers that the other suites rely on. FakeHttpServer is checked for recording
 * requests, playing each route's answers in order, flagging unrouted paths, sending raw bytes,
 * streaming chunks and delaying answers. TempHome::processesWithHome is checked for finding
 * processes whose HOME is a given folder. GuiLatencyProbe is checked for noticing a main thread
 * that is held up, and SignalRecorder for listing signal names in the order they were emitted.
 */
#include "support/FakeHttpServer.h"
#include "support/GuiLatency.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Platform/Network.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

#include <time.h>

using namespace std::chrono_literals;

// Declares signals only, one with an argument; the recorder keeps just their names.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void phaseChanged();
    void lastErrorChanged(const QString &text);
};

// The fakes are what every later test stands on, so they are tested too.
class TestSupportTest : public QObject
{
    Q_OBJECT
private slots:
    void fakeServerRecordsRequests()
    {
        FakeHttpServer server;
        server.on("POST", "/route").respond(200, R"({"text":"hi"})");
        const auto response = QCoro::waitFor(Net::postJson(
            Net::sharedManager(), server.url("/route?verbose=1"), QJsonObject{{"agent", "designer"}},
            {.headers = {{"X-Dazeror-Token", "abc"}}}));
        QVERIFY(response.ok());
        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // path leaves out the query string, and target keeps it.
        QCOMPARE(request.path, QStringLiteral("/route"));
        QCOMPARE(request.target, QStringLiteral("/route?verbose=1"));
        // A lowercase lookup finds the header sent in mixed case.
        QCOMPARE(request.headers.value("x-dazeror-token"), QByteArray("abc"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.json().value("agent").toString(), QStringLiteral("designer"));
    }

    void fakeServerPlaysBehavioursInLineAndFlagsStrangers()
    {
        FakeHttpServer server;
        // Answers are played in order: 500 first, then 200, and the last answer repeats, as the
        // third call shows.
        server.on("GET", "/api/tags").respond(500, "boom").respond(200, "{}");
        auto &manager = Net::sharedManager();
        QCOMPARE(QCoro::waitFor(Net::get(manager, server.url("/api/tags"))).status, 500);
        QCOMPARE(QCoro::waitFor(Net::get(manager, server.url("/api/tags"))).status, 200);
        QCOMPARE(QCoro::waitFor(Net::get(manager, server.url("/api/tags"))).status, 200);
        // An unrouted path gets 404 and is listed among the unexpected requests.
        QCOMPARE(QCoro::waitFor(Net::get(manager, server.url("/api/ps"))).status, 404);
        QCOMPARE(server.unexpected().size(), 1);
        QCOMPARE(server.unexpected().first().path, QStringLiteral("/api/ps"));
    }

    void garbageArrivesByteExact()
    {
        FakeHttpServer server;
        // The length 21 is given explicitly, so the leading zero byte does not end the literal.
        const QByteArray garbage("\x00\x01\xfe\xffHTTP/9 nonsense\r\n", 21);
        server.on("GET", "/g").garbage(garbage);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(2000));
        socket.write("GET /g HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray received;
        // The comma expression reads on every poll and passes once the server closes the
        // connection.
        QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState), 3000);
        // Picks up any bytes that arrived together with the close.
        received += socket.readAll();
        QCOMPARE(received, garbage);
    }

    void streamedChunksArriveSpacedOut()
    {
        FakeHttpServer server;
        // Three chunks 150 ms apart should span about 300 ms; the check below asks for 250 ms to
        // allow for timer jitter.
        server.on("POST", "/api/chat").stream({"{\"a\":1}\n", "{\"a\":2}\n", "{\"done\":true}\n"}, 150ms);
        QNetworkRequest request(server.url("/api/chat"));
        auto *reply = Net::sharedManager().post(request, QByteArray("{}"));
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        connect(reply, &QNetworkReply::readyRead, this, [&] { arrivals << clock.elapsed(); });
        const auto response = QCoro::waitFor(Net::await(reply, 5s));
        QVERIFY(response.ok());
        // At least two readyRead signals show the chunks were not joined into one read.
        QVERIFY(arrivals.size() >= 2);
        QVERIFY(arrivals.last() - arrivals.first() >= 250);
    }

    void slowAnswerArrivesAfterItsDelay()
    {
        FakeHttpServer server;
        server.on("GET", "/slow").respond(200, "{}").after(400ms);
        QElapsedTimer clock;
        clock.start();
        const auto response = QCoro::waitFor(Net::get(Net::sharedManager(), server.url("/slow")));
        QVERIFY(response.ok());
        // 390 rather than 400 leaves room for timer rounding.
        QVERIFY(clock.elapsed() >= 390);
    }

    // A process started on a home and left running outlives the test that
    // started it; one on its way out is waited for.
    void processesLeftOnAHomeAreFound()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // startDetached lets sleep outlive the QProcess object, with HOME pointing at the
        // temporary folder; it returns 0 when the start fails.
        const auto startOnHome = [&](const QString &seconds) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home.path());
            process.setProcessEnvironment(environment);
            process.setProgram(QStringLiteral("sleep"));
            process.setArguments({seconds});
            qint64 pid = 0;
            return process.startDetached(&pid) ? pid : 0;
        };
        QCOMPARE(TempHome::processesWithHome(home.path(), 0ms), QStringList());

        const qint64 ending = startOnHome(QStringLiteral("2"));
        QVERIFY(ending > 0);
        QTRY_COMPARE(TempHome::processesWithHome(home.path(), 0ms).size(), 1);
        // With 20 s to wait, the 2-second sleep ends within that time, so nothing is reported.
        QCOMPARE(TempHome::processesWithHome(home.path(), 20s), QStringList());

        const qint64 left = startOnHome(QStringLiteral("60"));
        QVERIFY(left > 0);
        QTRY_VERIFY(!TempHome::processesWithHome(home.path(), 0ms).isEmpty());
        // The 60-second sleep outlives the 300 ms wait, so it is reported.
        const QStringList found = TempHome::processesWithHome(home.path(), 300ms);
        QCOMPARE(found.size(), 1);
        // Each entry begins with the pid and a space and ends with the command line.
        QVERIFY2(found.first().startsWith(QString::number(left) + QLatin1Char(' '))
                     && found.first().endsWith(QLatin1String("sleep 60")),
                 qPrintable(found.first()));
        ::kill(pid_t(left), SIGKILL);
        // After SIGKILL the process disappears within the wait, so nothing is reported.
        QCOMPARE(TempHome::processesWithHome(home.path(), 10s), QStringList());
    }

    // The latency probe sees a main thread held up by work or by a block
    // alike, and a quiet one as keeping up.
    void latencyProbeSeesTheMainThreadHeldUp_data()
    {
        QTest::addColumn<bool>("working");
        QTest::newRow("working") << true;
        QTest::newRow("blocked") << false;
    }
    void latencyProbeSeesTheMainThreadHeldUp()
    {
        QFETCH(bool, working);
        GuiLatencyProbe latency;
        QTest::qWait(100);
        // A quiet 100 ms first, so the probe starts out keeping up.
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
        // Work is counted in the thread's own processor time, so that a
        // loaded machine cannot make it shorter than meant.
        if (working) {
            const auto ran = [] {
                timespec now{};
                // This thread's own CPU time, which advances only while the thread runs.
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
            };
            const auto until = ran() + std::chrono::milliseconds(400);
            while (ran() < until) {
            }
        } else {
            // Sleeping uses no CPU but holds the event loop just as long.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        // The event loop runs again, so the probe can record the delay.
        QTest::qWait(100);
        QVERIFY2(!latency.keptUp(), qPrintable(latency.report()));
        // 350 ms leaves a margin below the 400 ms hold.
        QVERIFY2(latency.worst() >= std::chrono::milliseconds(350), qPrintable(latency.report()));
    }

    void signalRecorderKeepsOrder()
    {
        Emitter emitter;
        SignalRecorder recorder(&emitter);
        emit emitter.lastErrorChanged("x");
        emit emitter.phaseChanged();
        // This emits QObject's objectNameChanged, which must not show up among the recorded names.
        emitter.setObjectName("ignored");
        QCOMPARE(recorder.names(), QStringList({"lastErrorChanged", "phaseChanged"}));
    }
};

DZ_TEST(TestSupportTest)
#include "tst_TestSupport.moc"
