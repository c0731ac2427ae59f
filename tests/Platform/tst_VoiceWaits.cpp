#include "support/TestMain.h"

#include "Platform/VoiceWaits.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

// The watches' real pauses, as the running studio has them.
class VoiceWaitsTest : public QObject
{
    Q_OBJECT
private slots:
    // The daemon watchdog's cooldown holds two 30 s pauses against 60 s on the
    // clock: a pause that ends a little early moves its next restart a whole
    // cycle later. Several pauses, because a loose timer ends early only in
    // some phases of the clock.
    void watchPausesNeverEndEarly()
    {
        const VoiceWaits waits;
        for (int round = 0; round < 8; ++round) {
            QElapsedTimer elapsed;
            elapsed.start();
            QVERIFY(QCoro::waitFor(waits.watchSleep(900ms, {})));
            QVERIFY2(elapsed.elapsed() >= 900, qPrintable(QStringLiteral("round %1 ended after %2 ms")
                                                              .arg(round)
                                                              .arg(elapsed.elapsed())));
        }
    }

    void aStoppedPauseEndsAtOnce_data()
    {
        QTest::addColumn<bool>("stoppedBefore");
        QTest::newRow("stopped while it waits") << false;
        QTest::newRow("stopped before it begins") << true;
    }

    void aStoppedPauseEndsAtOnce()
    {
        QFETCH(bool, stoppedBefore);
        const VoiceWaits waits;
        const CancelToken stop;
        if (stoppedBefore)
            stop.cancel();
        else
            QTimer::singleShot(50ms, [stop] { stop.cancel(); });
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!QCoro::waitFor(waits.watchSleep(60s, stop)));
        QVERIFY(elapsed.elapsed() < 30'000);
    }
};

DZ_TEST(VoiceWaitsTest)
#include "tst_VoiceWaits.moc"
