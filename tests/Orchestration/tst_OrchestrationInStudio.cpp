/*
 * Starts the whole app against two fake local model servers that list no models. It checks that
 * start-up gives the orchestration service adapters for the bundled, free and local tiers but not
 * for frontier. It then runs two plans through the service. A plan naming only the frontier tier
 * returns no results, and a plan naming the three served tiers returns one result per tier, with
 * the bundled lane answering in lightweight mode.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Orchestration/OrchestrationService.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>
#include <QTest>

#include <QCoro/QCoroTask>

using AppTier = SmartRouter::Tier;
using LaneResult = OrchestrationService::LaneResult;

// The studio as it starts: its own orchestration service gets the lane
// adapters during start-up, and no model anywhere answers.
class OrchestrationInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void startUpRegistersTheThreeLaneAdapters()
    {
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        // Both endpoints are redirected before the app is built, so start-up probes reach the
        // fakes and find empty model lists.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray()}});
        TempHome::writeFinishedProfile();

        RodozizUvezirApp app;
        OrchestrationService &orchestration = app.orchestration();
        // Before the main window is shown, the adapters are not registered yet.
        QVERIFY(!orchestration.coordinator()->hasAdapter(Dazeror::Tier::bundled));
        QVERIFY(app.showMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 60000);
        const QList<int> &trace = app.startup()->trace();
        QVERIFY(trace.contains(46));
        QVERIFY(trace.indexOf(46) < trace.indexOf(48)); // before the catalogs' first refresh

        Dazeror::LaneCoordinator *coordinator = orchestration.coordinator();
        QVERIFY(coordinator->hasAdapter(Dazeror::Tier::bundled));
        QVERIFY(coordinator->hasAdapter(Dazeror::Tier::free));
        QVERIFY(coordinator->hasAdapter(Dazeror::Tier::local));
        QVERIFY(!coordinator->hasAdapter(Dazeror::Tier::frontier));

        const SmartRouter::Plan frontierOnly{SmartRouter::TaskClass::deepRedesign, {AppTier::frontier}, 1, "x"};
        // A plan whose only tier has no adapter yields an empty list rather than failing.
        QVERIFY(QCoro::waitFor(orchestration.execute(frontierOnly, "hello")).isEmpty());

        const SmartRouter::Plan everyServedTier{
            SmartRouter::TaskClass::freshDesign, {AppTier::bundled, AppTier::free, AppTier::local}, 3, "y"};
        const QList<LaneResult> results = QCoro::waitFor(orchestration.execute(everyServedTier, "hello"));
        QCOMPARE(results.size(), 3);
        QList<AppTier> tiers;
        for (const LaneResult &result : results) {
            tiers.append(result.tier);
            if (result.tier == AppTier::bundled) {
                QVERIFY2(result.content.startsWith("[lightweight mode] "), qPrintable(result.content));
                QVERIFY(result.ok());
            }
        }
        // Lanes may finish in any order, so the tiers are sorted before comparing.
        std::sort(tiers.begin(), tiers.end());
        QCOMPARE(tiers, (QList<AppTier>{AppTier::bundled, AppTier::free, AppTier::local}));
        // Once execute has completed, nothing is in flight and the service holds the plan it last
        // ran.
        QVERIFY(!orchestration.inFlight());
        QVERIFY(orchestration.lastPlan() == everyServedTier);
    }
};
DZ_TEST(OrchestrationInStudioTest)

#include "tst_OrchestrationInStudio.moc"
