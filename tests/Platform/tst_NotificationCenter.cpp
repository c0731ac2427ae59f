/*
 * Checks NotificationCenter::shared, a single hub on which observers subscribe to a name with a
 * context QObject and a callback taking a QVariantMap. Each test makes its own contexts and lets
 * them die when it ends, so observers left on the shared hub by earlier tests no longer fire. The
 * tests cover synchronous posts, delayed posts, skipping destroyed contexts, and delivery on the
 * thread of each context.
 */
#include "support/TestMain.h"

#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <memory>

class NotificationCenterTest : public QObject
{
    Q_OBJECT
private slots:
    void deliversSynchronouslyInRegistrationOrder()
    {
        QObject context;
        QStringList calls;
        auto &center = NotificationCenter::shared();
        center.addObserver("dazeror.soulChanged", &context, [&](const QVariantMap &info) {
            calls << "first:" + info.value("agent").toString();
        });
        center.addObserver("dazeror.other", &context, [&](const QVariantMap &) { calls << "other"; });
        // Only observers of the posted name run: the two soulChanged observers run in the order
        // they were added, and both have run by the time post returns.
        center.addObserver("dazeror.soulChanged", &context, [&](const QVariantMap &) { calls << "second"; });

        center.post("dazeror.soulChanged", {{"agent", "designer"}});
        QCOMPARE(calls, QStringList({"first:designer", "second"}));
    }

    void delayedPostArrivesAfterItsDelay()
    {
        QObject context;
        QElapsedTimer clock;
        qint64 arrivedAfter = -1;
        NotificationCenter::shared().addObserver("dazeror.later", &context, [&](const QVariantMap &) {
            arrivedAfter = clock.elapsed();
        });
        clock.start();
        NotificationCenter::shared().postDelayed("dazeror.later", 150);
        // Nothing arrives during postDelayed itself; QTRY then spins the event loop until the
        // observer runs.
        QCOMPARE(arrivedAfter, -1);
        QTRY_VERIFY_WITH_TIMEOUT(arrivedAfter >= 0, 2000);
        // 145 rather than 150 allows for timer rounding.
        QVERIFY2(arrivedAfter >= 145, qPrintable(QString::number(arrivedAfter)));
    }

    void destroyedObserverIsNotCalled()
    {
        int calls = 0;
        {
            QObject context;
            NotificationCenter::shared().addObserver("dazeror.gone", &context,
                                                     [&](const QVariantMap &) { ++calls; });
        }
        // The context died at the end of the block above, so its observer must not run.
        NotificationCenter::shared().post("dazeror.gone");
        QCOMPARE(calls, 0);
    }

    // A post from a worker reaches each observer on its own context's
    // thread: the GUI's on the GUI thread, a worker's own at once on it.
    void observersRunOnTheirContextsThread()
    {
        QObject guiContext;
        QObject workerContext;
        QList<QThread *> guiCalls;
        QList<QThread *> workerCalls;
        QString info;
        auto &center = NotificationCenter::shared();
        center.addObserver("dazeror.fromWorker", &guiContext, [&](const QVariantMap &userInfo) {
            guiCalls << QThread::currentThread();
            info = userInfo.value("deleted").toString();
        });
        center.addObserver("dazeror.fromWorker", &workerContext,
                           [&](const QVariantMap &) { workerCalls << QThread::currentThread(); });
        QThread *const gui = QThread::currentThread();
        QList<QThread *> workerCallsBeforeReturn;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            center.post("dazeror.fromWorker", {{"deleted", "o-designer:old"}});
            workerCallsBeforeReturn = workerCalls;
            // A QObject can only be moved from the thread it lives on, so the worker hands
            // workerContext back to the GUI thread before it ends.
            workerContext.moveToThread(gui);
        }));
        // The move has to happen before start, so the post inside the worker finds workerContext
        // already on that thread and calls it at once.
        workerContext.moveToThread(worker.get());
        worker->start();
        QVERIFY(worker->wait(5000));
        // The worker's own observer ran before the post returned, on the worker.
        QCOMPARE(workerCallsBeforeReturn, QList<QThread *>{worker.get()});
        // The GUI observer was queued to the GUI thread, which was blocked in wait, so it cannot
        // have run yet.
        QCOMPARE(guiCalls, QList<QThread *>{}); // queued, not run on the worker
        QTRY_COMPARE(guiCalls, QList<QThread *>{QThread::currentThread()});
        // The userInfo map reaches the queued observer intact across threads.
        QCOMPARE(info, QStringLiteral("o-designer:old"));
    }
};

DZ_TEST(NotificationCenterTest)
#include "tst_NotificationCenter.moc"
