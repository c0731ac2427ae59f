/*
 * Tests LocalNetworkPoke, which owns a ServiceBrowser, browses "_http._tcp" and settles on one
 * word from whichever ending comes first. The words are "probed" on ready, "failed: " plus the
 * error on a failure or a failed start, and "timeout" after the two-second limit. After that it
 * stops browsing, emits ended once and returns the same word from later run() calls without
 * browsing again. ScheduledBrowser fakes the daemon with timers whose events still arrive after a
 * stop. The second class checks the platform PermissionBackend's answers and the real browser on a
 * bus with no discovery daemon.
 */
#include "support/TestMain.h"

#include "Platform/LocalNetworkPoke.h"
#include "Platform/PermissionBackend.h"
#include "Platform/ServiceBrowser.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// A browser whose events the test schedules; it never touches a daemon.
class ScheduledBrowser : public ServiceBrowser
{
public:
    // When false, start fails with the error "Bad state".
    bool startSucceeds = true;
    int starts = 0;
    int stops = 0;
    QString type;

    // The second argument is unused here.
    bool start(const QString &serviceType, const QString &) override
    {
        ++starts;
        type = serviceType;
        if (!startSucceeds) {
            setErrorString(QStringLiteral("Bad state"));
            return false;
        }
        // Marks browsing so the test can see that the poke stopped it.
        setBrowsing(true);
        return true;
    }
    void stop() override
    {
        ++stops;
        setBrowsing(false);
    }
    // Raw events, as a daemon might send them even after a stop.
    void readyAfter(std::chrono::milliseconds delay)
    {
        // The timer is parented to the browser, not tied to browsing, so the event fires even
        // after stop.
        QTimer::singleShot(delay, this, [this] { emit ready(); });
    }
    void failureAfter(std::chrono::milliseconds delay, const QString &error)
    {
        QTimer::singleShot(delay, this, [this, error] { emit failed(error); });
    }
};

} // namespace

// The local-network poke's latch, with the real time limit.
class LocalNetworkPokeTest : public QObject
{
    Q_OBJECT
private slots:
    // events holds space-separated "kind@ms" tokens, and "nostart" makes start fail; atLeast and
    // atMost bound the elapsed milliseconds.
    void theFirstEndingDecides_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("atLeast");
        QTest::addColumn<int>("atMost");
        QTest::newRow("ready") << "ready@100" << "probed" << 0 << 1000;
        QTest::newRow("failure, then ready") << "failure@100 ready@500" << "failed: Daemon not running" << 0 << 1000;
        // Never before the limit; a busy machine may run its timer late.
        QTest::newRow("nothing") << "" << "timeout" << 1800 << 3000;
        QTest::newRow("ready too late") << "ready@2500" << "timeout" << 1800 << 3000;
        // Two events due at the same moment fire in scheduling order, so whichever was scheduled
        // first decides.
        QTest::newRow("ready and failure at once") << "ready@300 failure@300" << "probed" << 0 << 1000;
        QTest::newRow("failure and ready at once") << "failure@300 ready@300" << "failed: Daemon not running" << 0
                                                   << 1000;
        // A failed start ends the poke at once, and the ready scheduled for 100 ms is ignored.
        QTest::newRow("no start") << "nostart ready@100" << "failed: Bad state" << 0 << 200;
    }
    void theFirstEndingDecides()
    {
        QFETCH(QString, events);
        QFETCH(QString, word);
        QFETCH(int, atLeast);
        QFETCH(int, atMost);
        auto owned = std::make_unique<ScheduledBrowser>();
        ScheduledBrowser &browser = *owned;
        for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
            // The number after '@' is the delay; "nostart" has none and is handled by the last
            // branch.
            const auto at = std::chrono::milliseconds(event.section('@', 1).toInt());
            if (event.startsWith("ready"))
                browser.readyAfter(at);
            else if (event.startsWith("failure"))
                browser.failureAfter(at, QStringLiteral("Daemon not running"));
            else
                browser.startSucceeds = false;
        }
        // The poke takes ownership, and the browser reference stays valid while the poke lives.
        LocalNetworkPoke poke(std::move(owned));
        QSignalSpy endings(&poke, &LocalNetworkPoke::ended);
        QElapsedTimer clock;
        clock.start();

        // waitFor spins the event loop until run() finishes.
        const QString result = QCoro::waitFor(poke.run());
        const qint64 elapsed = clock.elapsed();
        // Events as late as 2500 ms arrive during this wait; the checks below show they changed
        // neither the word nor the count of endings.
        QTest::qWait(3000); // every scheduled event has come by now

        QCOMPARE(result, word);
        QCOMPARE(endings.size(), 1);
        QCOMPARE(poke.word(), std::optional<QString>(word));
        QVERIFY2(elapsed >= atLeast && elapsed <= atMost, qPrintable(QString::number(elapsed)));
        QCOMPARE(browser.type, QStringLiteral("_http._tcp"));
        QCOMPARE(browser.starts, 1);
        QVERIFY(!browser.isBrowsing());
        QCOMPARE(QCoro::waitFor(poke.run()), word); // asked again: the same word, no new browse
        QCOMPARE(browser.starts, 1);
    }

    void theLimitIsTwoSeconds()
    {
        QCOMPARE(LocalNetworkPoke::timeLimit, 2000ms);
    }
};

// This machine's backend, with the real service discovery layer on the test
// session's bus, where no daemon answers.
class LinuxPermissionBackendTest : public QObject
{
    Q_OBJECT
private slots:
    void reportsTheFactsOfThisMachine()
    {
        const std::shared_ptr<PermissionBackend> backend = PermissionBackend::platformDefault();
        QCOMPARE(QCoro::waitFor(backend->requestMicrophone()), QStringLiteral("not required"));
        QCOMPARE(QCoro::waitFor(backend->requestSpeech()), QStringLiteral("not required"));
        QElapsedTimer clock;
        clock.start();
        const QString network = QCoro::waitFor(backend->pokeLocalNetwork());
        // With no daemon on the bus, start fails at once, so the poke reports a reason well before
        // its two-second limit.
        QVERIFY2(network.startsWith("failed: ") && network.size() > 8, qPrintable(network));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(QCoro::waitFor(backend->requestPhotos()), QStringLiteral("unavailable on this platform"));
        QCOMPARE(QCoro::waitFor(backend->requestCamera()), QStringLiteral("not required"));
    }

    void aBrowserWithoutADaemonSaysWhy()
    {
        ServiceBrowser browser;
        QSignalSpy ready(&browser, &ServiceBrowser::ready);
        // start fails synchronously and sets an error string.
        QVERIFY(!browser.start(QStringLiteral("_http._tcp")));
        QVERIFY(!browser.errorString().isEmpty());
        QVERIFY(!browser.isBrowsing());
        // The wait gives any stray ready signal time to arrive.
        QTest::qWait(100);
        QCOMPARE(ready.size(), 0);
        // stop is still called after the failed start.
        browser.stop();
    }
};

DZ_TEST(LocalNetworkPokeTest)
DZ_TEST(LinuxPermissionBackendTest)
#include "tst_LocalNetworkPoke.moc"
