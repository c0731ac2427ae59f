#include "support/TestMain.h"

#include "Platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QTest>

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
        QCOMPARE(arrivedAfter, -1);
        QTRY_VERIFY_WITH_TIMEOUT(arrivedAfter >= 0, 2000);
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
        NotificationCenter::shared().post("dazeror.gone");
        QCOMPARE(calls, 0);
    }
};

DZ_TEST(NotificationCenterTest)
#include "tst_NotificationCenter.moc"
