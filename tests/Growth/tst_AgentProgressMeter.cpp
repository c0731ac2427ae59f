/*
 * Drives the AgentProgressMeter QML item against a FakeGrowthDaemon. Each test builds a small
 * scene from meterSceneOf, fetches the item's model property and waits on the model's stateName
 * before checking the text, visibility and size of children found by objectName. Request counts
 * and the fake's abandoned list show how many loads each meter makes and which of them are
 * cancelled when the agent changes or the meter goes away.
 */
#include "GrowthRig.h"

#include "support/PatientWaits.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"
#include "Growth/AgentProgressMeterModel.h"

#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

QByteArray meterSceneOf(bool compact, const QString &agentID = QStringLiteral("designer"))
{
    // The meter is 200 wide, and the fill widths the tests expect are measured against that width.
    return QStringLiteral("Rectangle { color: Surface.colours.window; width: 240; height: 120\n"
                          "  AgentProgressMeter { objectName: 'meter'; x: 20; y: 20; width: 200;"
                          " agentID: '%1'; compact: %2 } }")
        .arg(agentID, compact ? "true" : "false")
        .toUtf8();
}

// Null when the scene has no meter item or its model property does not hold an
// AgentProgressMeterModel.
AgentProgressMeterModel *meterModelOf(const QmlScene &scene)
{
    QQuickItem *meter = scene.find("meter");
    return meter ? meter->property("model").value<AgentProgressMeterModel *>() : nullptr;
}

QString meterTextOf(const QmlScene &scene, const QString &name)
{
    QQuickItem *item = scene.find(name);
    return item ? item->property("text").toString() : QString();
}

// A missing child counts as not shown.
bool meterShows(const QmlScene &scene, const QString &name)
{
    QQuickItem *item = scene.find(name);
    return item && item->isVisible();
}

} // namespace

// The progress meter against a fake daemon: its arithmetic, what each state
// shows in both forms, and how it loads again without showing stale answers.
class AgentProgressMeterTest : public QObject
{
    Q_OBJECT

private slots:
    // The text shows xp_into_level when present, otherwise total xp, clamped at 0. The fraction is
    // into over into plus toNext, clamped to 0 through 1, and the fill is that share of 200 with a
    // minimum of 8. For example, 120 over 120 plus 80 gives 0.6 and a fill of 120.
    void theMeterDrawsTheLevelsArithmetic_data()
    {
        QTest::addColumn<qint64>("xp");
        QTest::addColumn<std::optional<qint64>>("into");
        QTest::addColumn<qint64>("toNext");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("fill");
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        QTest::newRow("total xp") << qint64(120) << std::optional<qint64>() << qint64(80) << "120 XP" << 0.6 << 120.0;
        QTest::newRow("into level") << qint64(500) << std::optional<qint64>(30) << qint64(70) << "30 XP" << 0.3
                                    << 60.0;
        // A negative into shows 0 XP and fraction 0, so the fill sits at its 8 px minimum.
        QTest::newRow("negative into") << qint64(10) << std::optional<qint64>(-5) << qint64(20) << "0 XP" << 0.0
                                       << 8.0;
        // An all-zero level gives fraction 0 with no division by zero.
        QTest::newRow("all zero") << qint64(0) << std::optional<qint64>(0) << qint64(0) << "0 XP" << 0.0 << 8.0;
        // A negative toNext makes the level count as complete: fraction 1 and the full 200 px.
        QTest::newRow("past the level") << qint64(50) << std::optional<qint64>(50) << qint64(-10) << "50 XP" << 1.0
                                        << 200.0;
        // into plus toNext would overflow qint64. The sum saturates at the maximum, so the
        // fraction is max over max, which is 1.
        QTest::newRow("saturating sum") << qint64(0) << std::optional<qint64>(most) << most
                                        << "9223372036854775807 XP" << 1.0 << 200.0;
    }
    void theMeterDrawsTheLevelsArithmetic()
    {
        QFETCH(qint64, xp);
        QFETCH(std::optional<qint64>, into);
        QFETCH(qint64, toNext);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        QFETCH(double, fill);
        FakeGrowthDaemon daemon;
        QJsonObject body = GrowthBodies::progress(3, xp, toNext);
        if (into)
            body.insert("xp_into_level", *into);
        daemon.progress().respondJson(body);
        QmlScene scene(meterSceneOf(false));
        QVERIFY_SCENE(scene);
        AgentProgressMeterModel *model = meterModelOf(scene);
        QVERIFY(model);
        // The texts are read only once the model has loaded.
        QTRY_COMPARE(model->stateName(), QStringLiteral("loaded"));
        QCOMPARE(meterTextOf(scene, "meterXP"), text);
        QCOMPARE(model->fraction(), fraction);
        QTRY_COMPARE(scene.find("meterFill")->width(), fill);
    }

    void theFullFormCountsToTheNextLevel()
    {
        FakeGrowthDaemon daemon;
        QJsonObject body = GrowthBodies::progress(3, 500, 70);
        body.insert("xp_into_level", 30);
        daemon.progress().respondJson(body);
        QmlScene full(meterSceneOf(false));
        QmlScene compact(meterSceneOf(true));
        QVERIFY_SCENE(full);
        QVERIFY_SCENE(compact);
        QTRY_COMPARE(meterModelOf(full)->stateName(), QStringLiteral("loaded"));
        QTRY_COMPARE(meterModelOf(compact)->stateName(), QStringLiteral("loaded"));
        // Both forms show the level, while only the full form shows the count to the next level
        // and uses the taller bar.
        for (QmlScene *scene : {&full, &compact})
            QCOMPARE(meterTextOf(*scene, "meterLevel"), QStringLiteral("LV 3"));
        QCOMPARE(meterTextOf(full, "meterToNext"), QStringLiteral("70 to next"));
        QVERIFY(meterShows(full, "meterToNext"));
        QVERIFY(!meterShows(compact, "meterToNext"));
        QCOMPARE(full.find("meterBar")->property("height").toReal(), 7.0);
        QCOMPARE(compact.find("meterBar")->property("height").toReal(), 5.0);
        QCOMPARE(meterModelOf(full)->accessibleLabel(), QStringLiteral("Level 3, 30 experience points"));
        // Two meters of one agent asked on their own.
        QCOMPARE(daemon.requestsTo("/api/agent/designer/progress"), 2);
        // The screenshot must save; a failed grab fails the test.
        QVERIFY(full.window().grabWindow().save(screenshotPath("GrowthMeterFull.png")));
    }

    void eachStateShowsItsPresentation_data()
    {
        QTest::addColumn<int>("status"); // 0: never answers
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("part"); // what shows, or "" for nothing
        // Loading shows a spinner only in the full form. A 404 hides the meter in both forms. A
        // 500 shows an error only in the full form. Loaded shows the layout in both.
        QTest::newRow("loading full") << 0 << false << "meterSpinner";
        QTest::newRow("loading compact") << 0 << true << "";
        QTest::newRow("hidden full") << 404 << false << "";
        QTest::newRow("hidden compact") << 404 << true << "";
        QTest::newRow("failed full") << 500 << false << "meterError";
        QTest::newRow("failed compact") << 500 << true << "";
        QTest::newRow("loaded full") << 200 << false << "meterLayout";
        QTest::newRow("loaded compact") << 200 << true << "meterLayout";
    }
    void eachStateShowsItsPresentation()
    {
        QFETCH(int, status);
        QFETCH(bool, compact);
        QFETCH(QString, part);
        FakeGrowthDaemon daemon;
        if (status == 0)
            daemon.progress().neverAnswer();
        else
            daemon.progress().respond(status, QJsonDocument(GrowthBodies::progress()).toJson());
        QmlScene scene(meterSceneOf(compact));
        QVERIFY_SCENE(scene);
        // Waiting for the request means the never-answering case is checked while it is really
        // loading.
        QVERIFY(daemon.server.waitForRequests(1, 20s));
        if (status != 0)
            QTRY_VERIFY(meterModelOf(scene)->stateName() != QStringLiteral("loading"));
        QQuickItem *meter = scene.find("meter");
        for (const char *name : {"meterSpinner", "meterError", "meterLayout"})
            QCOMPARE(meterShows(scene, name), part == QLatin1String(name));
        // When nothing shows, implicitHeight is 0, so the meter takes no space in a layout.
        if (part.isEmpty())
            QCOMPARE(meter->implicitHeight(), 0.0);
        else
            QVERIFY(meter->implicitHeight() > 0);
        if (part == "meterError") {
            // The error reads Progress unavailable and offers no retry.
            QCOMPARE(scene.find("meterError")->property("message").toString(), QStringLiteral("Progress unavailable"));
            QCOMPARE(scene.find("meterError")->property("hasRetry").toBool(), false);
        }
    }

    void showingAgainLoadsAgainAndKeepsTheOldStateMeanwhile()
    {
        FakeGrowthDaemon daemon;
        // The second response is delayed 1.5 s, so the old state can be seen while the reload is
        // in flight.
        daemon.progress().respondJson(GrowthBodies::progress(3)).respondJson(GrowthBodies::progress(4)).after(1500ms);
        QmlScene scene(meterSceneOf(false));
        QVERIFY_SCENE(scene);
        QTRY_COMPARE(meterTextOf(scene, "meterLevel"), QStringLiteral("LV 3"));
        QQuickItem *meter = scene.find("meter");
        // Hiding and showing the meter again starts a second request.
        meter->setVisible(false);
        meter->setVisible(true);
        QVERIFY(daemon.server.waitForRequests(2, 20s));
        // While the second request is pending, the meter stays loaded with the old level and does
        // not fall back to loading.
        QCOMPARE(meterModelOf(scene)->stateName(), QStringLiteral("loaded"));
        QCOMPARE(meterTextOf(scene, "meterLevel"), QStringLiteral("LV 3"));
        QTRY_COMPARE(meterTextOf(scene, "meterLevel"), QStringLiteral("LV 4"));
        // The reload makes exactly one more request.
        QCOMPARE(daemon.requestsTo("/api/agent/designer/progress"), 2);
    }

    void aNewAgentCancelsTheOldRequest()
    {
        FakeGrowthDaemon daemon;
        // The designer reply is held 1.5 s so the agent can change while it is in flight.
        daemon.progress("designer").respondJson(GrowthBodies::progress(9)).after(1500ms);
        daemon.progress("o").respondJson(GrowthBodies::progress(2));
        QmlScene scene(meterSceneOf(false));
        QVERIFY_SCENE(scene);
        QVERIFY(daemon.server.waitForRequests(1, 20s));
        scene.find("meter")->setProperty("agentID", "o");
        QTRY_COMPARE(meterTextOf(scene, "meterLevel"), QStringLiteral("LV 2"));
        // Changing agentID abandons the in-flight designer request at the fake.
        QTRY_COMPARE(daemon.server.abandoned().size(), 1);
        QCOMPARE(daemon.server.abandoned().constFirst().path, QStringLiteral("/api/agent/designer/progress"));
        // Waiting past the 1.5 s delay shows a late designer reply never replaces the new agent's
        // level.
        QTest::qWait(2000);
        QCOMPARE(meterTextOf(scene, "meterLevel"), QStringLiteral("LV 2"));
    }

    void aMeterGoneMidRequestCancelsIt()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().neverAnswer();
        {
            // The scene is destroyed at the end of this block while its request is still
            // unanswered.
            QmlScene scene(meterSceneOf(true));
            QVERIFY_SCENE(scene);
            QVERIFY(daemon.server.waitForRequests(1, 20s));
        }
        // Destroying the meter abandons its pending request.
        QTRY_COMPARE(daemon.server.abandoned().size(), 1);
    }
};

DZ_TEST(AgentProgressMeterTest)

#include "tst_AgentProgressMeter.moc"
