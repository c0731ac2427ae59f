/*
 * Tests the setup status bar in two ways: SetupBarModel's status and error texts over a real
 * ClusterClient, and the DazerorSetupBar QML item drawn in a window. The model tests change the
 * client through its setters for agents, models, reachability and last error, then read the bar's
 * properties. The QML test passes the client in as the cluster property, finds child items by
 * object name, and checks layout, truncation and contrast.
 */
#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "Core/CoreQmlTypes.h"
#include "Core/StandardAgents.h"
#include "Lanes/ClusterClient.h"
#include "SideRail/SetupBarModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The setup status bar over a real cluster client.
class SetupBarTest : public QObject
{
    Q_OBJECT

    static QList<LLM> keylessModels(int count)
    {
        // Builds count ollama models on this machine, alternating between the dazerorFree and
        // local lanes, none of which needs a key. Every one of them counts as ready.
        QList<LLM> models;
        for (int i = 0; i < count; ++i)
            models << LLM(QStringLiteral("mac:m%1").arg(i), "m", i % 2 ? LLMLane::local : LLMLane::dazerorFree,
                          LLMHost::mac, "ollama");
        return models;
    }

private slots:
    // With agents present, the text lists the cast count, the ready model count and the cluster
    // state, separated by two spaces. With no agents the whole text becomes the offline message,
    // however many models are ready.
    void theStatusTextCountsCastAndReadyModels_data()
    {
        QTest::addColumn<int>("cast");
        QTest::addColumn<int>("ready");
        QTest::addColumn<QString>("text");
        QTest::newRow("six and three") << 6 << 3 << "cast · 6  llms · 3 ready  cluster · ok";
        QTest::newRow("none ready") << 6 << 0 << "cast · 6  llms · 0 ready  cluster · ok";
        QTest::newRow("no cast") << 0 << 3 << "cluster offline · running on local cache";
    }
    void theStatusTextCountsCastAndReadyModels()
    {
        QFETCH(int, cast);
        QFETCH(int, ready);
        QFETCH(QString, text);
        ClusterClient cluster;
        cluster.setAgents(StandardAgents::fallbackBundled().mid(0, cast));
        // A keyed model without its key is not ready.
        cluster.setLlms(keylessModels(ready) << LLM("claude", "claude", LLMLane::frontier, LLMHost::anthropic, "a"));
        SetupBarModel bar;
        bar.setCluster(&cluster);
        QCOMPARE(bar.statusText(), text);
        QCOMPARE(bar.readyCount(), ready);
    }

    // Losing reachability flips isReachable but leaves the status ending "cluster · ok", so the
    // two are shown apart. An empty error still gets the "⚠ " prefix.
    void reachabilityAndErrorsShowApart()
    {
        ClusterClient cluster;
        cluster.setAgents(StandardAgents::fallbackBundled().mid(0, 6));
        SetupBarModel bar;
        bar.setCluster(&cluster);
        QVERIFY(bar.isReachable());
        QCOMPARE(bar.errorText(), QString());

        cluster.setIsReachable(false);
        QVERIFY(!bar.isReachable());
        QVERIFY(bar.statusText().endsWith("cluster · ok"));

        cluster.setLastError(QString());
        QCOMPARE(bar.errorText(), QStringLiteral("⚠ "));
        cluster.setLastError(QString(1024, u'a') + "\n" + QString(1024, u'b'));
        QVERIFY(!bar.errorText().contains(u'\n'));
        // The two-line error comes back as one line of the same 2049 characters plus the
        // 2-character prefix, so the newline is swapped for a single character rather than
        // removed.
        QCOMPARE(bar.errorText().size(), 2 + 2049);
    }

    void theBarDrawsOneReadableLine_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("reachable") << true;
        QTest::newRow("unreachable") << false;
    }
    // A default client reports seven cast members, hence "cast · 7". The 2048-character error must
    // stay on one truncated line that starts at or after the status text's right edge. Each text
    // must meet its required contrast against the worst background behind it, and the drawn bar is
    // saved for inspection.
    void theBarDrawsOneReadableLine()
    {
        QFETCH(bool, reachable);
        ClusterClient cluster;
        cluster.setLlms(keylessModels(3));
        cluster.setIsReachable(reachable);
        cluster.setLastError(QStringLiteral("HTTP 502 from the router ") + QString(2048, u'x'));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        registerCoreQmlTypes(engine);
        QQmlComponent component(&engine);
        // The component is built from inline source under a file URL so the import resolves
        // through the added qrc path.
        component.setData("import RodozizUvezir\nDazerorSetupBar {}", QUrl("file:///tests/SideRail/Bar.qml"));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{"cluster", QVariant::fromValue<QObject *>(&cluster)}})));
        QVERIFY2(bar, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(1280, 36);
        bar->setParentItem(window.contentItem());
        bar->setWidth(1280);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(bar->height(), 36.0);
        QQuickItem *symbol = visibleItem(bar.get(), "setupBarSymbol");
        QVERIFY(symbol->property("source").toString().endsWith(reachable ? "/circle.hexagongrid.fill"
                                                                           : "/circle.hexagongrid"));
        QCOMPARE(visibleItem(bar.get(), "setupBarStatus")->property("text").toString(),
                 QStringLiteral("cast · 7  llms · 3 ready  cluster · ok"));
        QQuickItem *error = visibleItem(bar.get(), "setupBarError");
        QVERIFY(error);
        QCOMPARE(error->property("lineCount").toInt(), 1);
        QVERIFY(error->property("truncated").toBool());
        // The error never runs over the status.
        QQuickItem *status = visibleItem(bar.get(), "setupBarStatus");
        QVERIFY(error->mapToScene(QPointF(0, 0)).x() >= status->mapToScene(QPointF(status->width(), 0)).x());

        for (const QString name : {"setupBarCaption", "setupBarStatus", "setupBarError"}) {
            QQuickItem *text = visibleItem(bar.get(), name);
            const double worst = Contrast::worstBehind(window, text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2").arg(name).arg(worst)));
        }
        const QString folder = QCoreApplication::applicationDirPath() + "/../artifacts";
        QDir().mkpath(folder);
        window.grabWindow().save(folder + (reachable ? "/setup-bar.png" : "/setup-bar-unreachable.png"));
    }
};

DZ_TEST(SetupBarTest)

#include "tst_SetupBar.moc"
