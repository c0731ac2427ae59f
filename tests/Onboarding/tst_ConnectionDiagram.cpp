/*
 * Tests the connection diagram model and its canvas. The cases cover how each node's label, detail
 * and active flag follow the inputs or the live services, and the fixed node order, angles and
 * colours. They also check the caption per reveal step, and the timing of the reveal steps and of
 * the single profile save, measured from the end of the hardware probe. The static frameFor
 * geometry is checked for shapes per step, sizes, moving flow dots, the hub pulse and degenerate
 * canvas sizes, and a QML scene drives the view end to end. init writes a fresh profile at the
 * diagram's stage before every test, and SlowLanHost holds the probe back so its end can be timed.
 */
#include "OnboardingFixture.h"

#include "Lanes/FakeSystemLanguageModel.h"
#include "support/ByteSizes.h"
#include "support/ChatPartnerFakes.h"
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Models/OllamaCatalogService.h"
#include "Onboarding/BrainChooserModel.h"
#include "Onboarding/ConnectionDiagramCanvas.h"
#include "Onboarding/ConnectionDiagramModel.h"
#include "Platform/Endpoints.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace Onboarding;
using namespace std::chrono_literals;
using Kind = DiagramShape::Kind;
using Inputs = ConnectionDiagramModel::Inputs;

namespace {

// The same 720 x 460 size the view gives diagramCanvas in theViewRevealsAndLeads.
const QSizeF canvasSize(720, 460);
// Expected distance from the canvas centre to each node disc at canvasSize, used in
// framesDrawActiveAndInactiveNodes.
constexpr double R = 147.2;

// A missing id yields a default-constructed node, so the caller's comparisons fail on empty fields
// rather than here.
DiagramNode nodeOf(const QList<DiagramNode> &nodes, const QString &id)
{
    for (const DiagramNode &node : nodes) {
        if (node.id == id)
            return node;
    }
    return {};
}

// An empty nodeID matches shapes of that kind for any node.
QList<DiagramShape> shapesOf(const DiagramFrame &frame, Kind kind, const QString &nodeID = QString())
{
    QList<DiagramShape> found;
    for (const DiagramShape &shape : frame.shapes) {
        if (shape.kind == kind && (nodeID.isEmpty() || shape.nodeID == nodeID))
            found << shape;
    }
    return found;
}

// One disc per drawn node, in frame order, so the result shows which nodes a step reveals and in
// what order.
QStringList drawnNodes(const DiagramFrame &frame)
{
    QStringList ids;
    for (const DiagramShape &shape : shapesOf(frame, Kind::Disc))
        ids << shape.nodeID;
    return ids;
}

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Inputs where every node but "mac" and "bundled" is connected.
Inputs allConnected()
{
    Inputs in;
    in.macMemoryGB = 16;
    in.appleAIAvailable = true;
    in.cloudLaneWorks = true;
    // Reachability of the "mac" host is what turns the Local Ollama node on, as the "local
    // answers" row shows.
    in.reachability = {{"mac", true}};
    in.frontierLane = true;
    return in;
}

// A profile at the diagram's stage.
void writeDiagramProfile(bool frontier = false)
{
    QJsonObject profile = profileWith(stageFlags().mid(0, 5));
    if (frontier)
        profile.insert("connectedLanes", QJsonObject{{"frontier", true}});
    writeProfile(profile);
}

// The LAN GPU host, which every hardware probe asks, answering late.
struct SlowLanHost
{
    explicit SlowLanHost(std::chrono::milliseconds delay)
    {
        // The fake host answers /api/tags with an empty model list only after the delay, so a
        // probe that asks it cannot end sooner.
        server.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}}).after(delay);
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, server.baseUrl().toString());
    }
    // Points the endpoint back at a loopback port-9 address so later tests do not reach this
    // server once it is destroyed.
    ~SlowLanHost() { TempHome::overrideEndpoint(Endpoints::ollamaDera2, QStringLiteral("http://127.0.0.1:9")); }
    // As a member, the server is constructed before the constructor body runs, so baseUrl() is
    // already valid there.
    FakeHttpServer server;
};

} // namespace

// The connection diagram's nodes, steps, advance and frames.
class ConnectionDiagramTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test, so a save made in one test never leaks into the next.
    void init()
    {
        removeProfileFiles();
        writeDiagramProfile();
    }
    void cleanupTestCase() { removeProfileFiles(); }

    // The change column encodes one input tweak: "mac N", "apple", "cloud", "frontier" or "reach
    // HOST"; an empty change keeps the default inputs.
    void nodesFollowTheirInputs_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail"); // "-" for none
        QTest::addColumn<bool>("active");
        QTest::newRow("baseline machine") << "" << "mac" << "This machine" << "-" << true;
        QTest::newRow("16 GB") << "mac 16" << "mac" << "This machine" << "16 GB" << true;
        QTest::newRow("1 GB") << "mac 1" << "mac" << "This machine" << "1 GB" << true;
        // Zero memory shows no detail, like unknown memory, while a million GB is still printed in
        // full.
        QTest::newRow("0 GB") << "mac 0" << "mac" << "This machine" << "-" << true;
        QTest::newRow("10^6 GB") << "mac 1000000" << "mac" << "This machine" << "1000000 GB" << true;
        QTest::newRow("bundled") << "" << "bundled" << "Bundled brain" << "always on" << true;
        QTest::newRow("on-device unknown") << "" << "apple-ai" << "On-device model" << "not enabled" << false;
        QTest::newRow("on-device available") << "apple" << "apple-ai" << "On-device model" << "on-device" << true;
        QTest::newRow("cloud probe works") << "cloud" << "free" << "Free Cloud" << "Ollama Cloud" << true;
        QTest::newRow("no working probe") << "" << "free" << "Free Cloud" << "skipped" << false;
        QTest::newRow("frontier on") << "frontier" << "frontier" << "Frontier" << "API key set" << true;
        QTest::newRow("frontier off") << "" << "frontier" << "Frontier" << "not connected" << false;
        QTest::newRow("local answers") << "reach mac" << "local-ollama" << "Local Ollama" << "localhost" << true;
        // Reachability of any host other than "mac" leaves Local Ollama inactive and "not
        // running".
        QTest::newRow("another host answers") << "reach windows" << "local-ollama" << "Local Ollama"
                                              << "not running" << false;
    }
    void nodesFollowTheirInputs()
    {
        QFETCH(QString, change);
        Inputs in;
        // section(' ', 1) takes the text after the first space, e.g. "mac 16" gives "16"; one-word
        // changes give an empty string.
        const QString value = change.section(QLatin1Char(' '), 1);
        if (change.startsWith("mac "))
            in.macMemoryGB = value.toLongLong();
        else if (change == "apple")
            in.appleAIAvailable = true;
        else if (change == "cloud")
            in.cloudLaneWorks = true;
        else if (change == "frontier")
            in.frontierLane = true;
        else if (change.startsWith("reach "))
            in.reachability = {{value, true}};
        QFETCH(QString, node);
        const DiagramNode shown = nodeOf(ConnectionDiagramModel::nodesFor(in), node);
        QTEST(shown.label, "label");
        // detail is optional; "-" in the data stands for no detail.
        QTEST(shown.detail.value_or("-"), "detail");
        QTEST(shown.active, "active");
    }

    // With default inputs, connectAt is the reveal step from which a node is drawn: at step 3 only
    // mac (2) and bundled (3) show, as framesRevealNodesByStep checks.
    void nodesKeepTheirOrderAnglesAndColours()
    {
        const QList<DiagramNode> nodes = ConnectionDiagramModel::nodesFor({});
        QStringList ids;
        QList<double> angles;
        QList<int> connectAt;
        for (const DiagramNode &node : nodes) {
            ids << node.id;
            angles << node.angleDeg;
            connectAt << node.connectAt;
        }
        QCOMPARE(ids, QStringList({"mac", "bundled", "apple-ai", "free", "frontier", "local-ollama"}));
        QCOMPARE(angles, QList<double>({200, 160, 120, 60, 20, -20}));
        QCOMPARE(connectAt, QList<int>({2, 3, 4, 4, 4, 4}));
        QCOMPARE(nodes.at(0).color, QColor::fromRgbF(0.55f, 0.85f, 0.55f));
        QCOMPARE(nodes.at(4).color, QColor::fromRgbF(0.78f, 0.34f, 0.62f));
        QCOMPARE(nodes.at(5).color, QColor::fromRgbF(0.30f, 0.78f, 0.86f));
    }

    // The nodes read the services as they stand at each frame.
    void theModelReadsTheLiveServices()
    {
        writeDiagramProfile(true);
        FakeHttpServer ollama;
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
        // The local daemon endpoint points at a fake with an empty model list, so the catalog
        // refresh finds Ollama running on this machine.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        ProfileStore store;
        OllamaCatalogService catalog;
        auto onDevice = FakeSystemLanguageModel::make();
        AppleIntelligenceService appleAI(onDevice);
        // The profiler's memory reader is injected to report 16 GiB, so the probe does not read
        // the real machine.
        HardwareProfiler hardware([] { return std::optional<double>(16.0 * GiB); });
        ConnectionDiagramModel model;
        model.setProfileStore(&store);
        model.setOllamaCatalog(&catalog);
        model.setAppleAI(&appleAI);
        model.setHardware(&hardware);

        // Before any probe, the nodes reflect the services' initial state; Frontier already reads
        // from the profile written above.
        QCOMPARE(nodeOf(model.nodes(), "local-ollama").active, false);
        QCOMPARE(nodeOf(model.nodes(), "apple-ai").detail, std::optional<QString>("not enabled"));
        QCOMPARE(nodeOf(model.nodes(), "frontier").detail, std::optional<QString>("API key set"));

        // waitFor runs each coroutine to completion, so the probes have ended before the nodes are
        // read again.
        QCoro::waitFor(hardware.probe());
        QCoro::waitFor(catalog.refresh());
        appleAI.probeAvailability();
        // Availability arrives asynchronously, so it is polled.
        QTRY_VERIFY(appleAI.isAvailable());
        const QList<DiagramNode> nodes = model.nodes();
        QCOMPARE(nodeOf(nodes, "mac").detail, std::optional<QString>("16 GB"));
        QCOMPARE(nodeOf(nodes, "local-ollama").detail, std::optional<QString>("localhost"));
        QCOMPARE(nodeOf(nodes, "apple-ai").detail, std::optional<QString>("on-device"));
        // The daemon's cloud names are only on offer; the free lane's probe decides.
        QVERIFY(std::any_of(catalog.discoveredLLMs().cbegin(), catalog.discoveredLLMs().cend(),
                            [](const LLM &llm) { return llm.name.endsWith(":cloud"); }));
        QCOMPARE(nodeOf(nodes, "free").detail, std::optional<QString>("skipped"));
        // The free node flips with each recorded probe result, in both directions, without another
        // catalog refresh.
        catalog.recordCloudProbe(true);
        QCOMPARE(nodeOf(model.nodes(), "free").detail, std::optional<QString>("Ollama Cloud"));
        catalog.recordCloudProbe(false);
        QCOMPARE(nodeOf(model.nodes(), "free").active, false);

        // A profile removed during the stage: the lane goes, and nothing is saved.
        store.reset();
        QCOMPARE(nodeOf(model.nodes(), "frontier").active, false);
        model.advance();
        QVERIFY(model.didAdvance());
        // The advance still happens, but with the profile gone no profile file is written.
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        // Restores the local endpoint so later tests do not reach this fake.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
    }

    // 23.6 GiB of memory reads "24 GB" on the brain chooser and on the diagram alike.
    void memoryReadsTheSameOnEveryScreen()
    {
        // 23.6 GiB must round to 24 GB on both screens, so they share one formatting rule.
        HardwareProfiler hardware([] { return std::optional<double>(23.6 * GiB); });
        QCoro::waitFor(hardware.probe());
        ConnectionDiagramModel diagram;
        diagram.setHardware(&hardware);
        BrainChooserModel chooser;
        chooser.setHardware(&hardware);
        QCOMPARE(nodeOf(diagram.nodes(), "mac").detail, std::optional<QString>("24 GB"));
        QVERIFY2(chooser.hardwareSummary().startsWith("This machine has 24 GB of memory."),
                 qPrintable(chooser.hardwareSummary()));
    }

    void captionsByStep()
    {
        // Steps 0 and 1 share a caption; each later step has its own.
        const QStringList captions{"Wiring your dazeror…", "Wiring your dazeror…", "Your machine is online.",
                                   "Bundled brain ready.", "Lanes connected.", "Tokens routing through your dazeror."};
        for (int step = 0; step <= 5; ++step)
            QCOMPARE(ConnectionDiagramModel::captionForStep(step), captions.at(step));
    }

    void stepsCountFromTheEndOfTheProbe()
    {
        // The probe asks this host, so it ends no earlier than one second after start.
        SlowLanHost lan(1000ms);
        ProfileStore store;
        HardwareProfiler hardware;
        ConnectionDiagramModel model;
        model.setProfileStore(&store);
        model.setHardware(&hardware);
        // Counts profile saves, so the test can demand exactly one.
        QSignalSpy saves(&store, &ProfileStore::profileChanged);

        QElapsedTimer clock;
        qint64 probeEnded = -1;
        QMap<int, qint64> reached;
        qint64 advancedAt = -1;
        // All timestamps come from one clock, so step times can be taken relative to the probe's
        // end.
        connect(&hardware, &HardwareProfiler::lastProbeChanged, this, [&] { probeEnded = clock.elapsed(); });
        connect(&model, &ConnectionDiagramModel::revealStepChanged, this,
                [&] { reached.insert(model.revealStep(), clock.elapsed()); });
        connect(&model, &ConnectionDiagramModel::didAdvanceChanged, this, [&] { advancedAt = clock.elapsed(); });
        clock.start();
        model.start();
        // The animation start is set at once, before the probe ends.
        QVERIFY(model.animationStart().isValid());

        // Before the probe has ended only the backdrop shows.
        QTest::qWait(500);
        // At 500 ms the host, answering at 1000 ms, has not yet replied, so nothing has been
        // revealed.
        QCOMPARE(probeEnded, -1);
        QCOMPARE(model.revealStep(), 0);
        QVERIFY(!model.headerVisible());
        QVERIFY(!model.buttonVisible());
        QVERIFY(model.frame(canvasSize, model.now()).shapes.isEmpty());

        // A generous timeout covers the one-second probe plus the 2.4 s reveal.
        QTRY_VERIFY_WITH_TIMEOUT(advancedAt >= 0, 15000);
        // 900 rather than 1000 leaves room for timer slack.
        QVERIFY(probeEnded >= 900);
        QCOMPARE(reached.keys(), QList<int>({1, 2, 3, 4, 5}));
        // The steps at 0.2, 0.45, 0.7, 1.0 and 1.4 s after the probe, the advance at 2.4 s.
        const QMap<int, qint64> stepAtMs{{1, 200}, {2, 450}, {3, 700}, {4, 1000}, {5, 1400}};
        for (auto step = stepAtMs.cbegin(); step != stepAtMs.cend(); ++step) {
            const qint64 after = reached.value(step.key()) - probeEnded;
            // Each step may be up to 5 ms early or 500 ms late; e.g. a probe ending at 1010 ms and
            // step 3 at 1725 ms gives 715, inside 695 to 1200.
            QVERIFY2(after >= step.value() - 5 && after <= step.value() + 500,
                     qPrintable(QStringLiteral("step %1 after %2 ms").arg(step.key()).arg(after)));
        }
        const qint64 advancedAfter = advancedAt - probeEnded;
        QVERIFY2(advancedAfter >= 2400 - 5 && advancedAfter <= 2400 + 500, qPrintable(QString::number(advancedAfter)));
        QCOMPARE(savedProfile().value("didSeeConnectionDiagram"), QJsonValue(true));
        // The timed advance saves the flag once and only once.
        QCOMPARE(saves.size(), 1);
    }

    void theButtonAdvancesOnceWhateverFollows()
    {
        ProfileStore store;
        ConnectionDiagramModel model;
        model.setProfileStore(&store);
        QSignalSpy saves(&store, &ProfileStore::profileChanged);
        model.start(); // no profiler: the steps are armed at once
        QTRY_VERIFY(model.buttonVisible());
        // Ten presses still produce one save, so advance() acts only the first time.
        for (int i = 0; i < 10; ++i)
            model.advance();
        QCOMPARE(saves.size(), 1);
        QCOMPARE(savedProfile().value("didSeeConnectionDiagram"), QJsonValue(true));
        // The timer's own advance, due later, must not save again.
        QTest::qWait(2400 + 500); // past the 2.4 s advance
        QCOMPARE(saves.size(), 1);
    }

    void aStageGoneBeforeItsProbeDoesNothingMore()
    {
        SlowLanHost lan(800ms);
        ProfileStore store;
        HardwareProfiler hardware;
        auto model = std::make_unique<ConnectionDiagramModel>();
        model->setProfileStore(&store);
        model->setHardware(&hardware);
        QSignalSpy saves(&store, &ProfileStore::profileChanged);
        model->start();
        // Destroying the model while the probe is still pending must cancel its pending steps and
        // its save.
        model.reset();
        // The spy is made after the model is gone and waits up to 10 s for the probe to end.
        QSignalSpy probed(&hardware, &HardwareProfiler::lastProbeChanged);
        QVERIFY(probed.wait(10000));
        QTest::qWait(2400 + 500); // past the 2.4 s advance
        QCOMPARE(saves.size(), 0);
        // The flag stays as init wrote it, since nothing was saved.
        QCOMPARE(savedProfile().value("didSeeConnectionDiagram"), QJsonValue(false));
    }

    void framesRevealNodesByStep()
    {
        // frameFor is static and takes the nodes, the reveal step, the canvas size and the elapsed
        // time in seconds, so frames can be checked without timers.
        const QList<DiagramNode> nodes = ConnectionDiagramModel::nodesFor(allConnected());
        QVERIFY(ConnectionDiagramModel::frameFor(nodes, 0, canvasSize, 3).shapes.isEmpty());
        const DiagramFrame one = ConnectionDiagramModel::frameFor(nodes, 1, canvasSize, 3);
        QCOMPARE(one.shapes.size(), 3); // halo, hub, its text
        const DiagramFrame three = ConnectionDiagramModel::frameFor(nodes, 3, canvasSize, 3);
        // The halo comes first and the hub and its text last, so the hub is painted over the
        // spokes.
        QCOMPARE(three.shapes.first().kind, Kind::Halo);
        QCOMPARE(three.shapes.at(three.shapes.size() - 2).kind, Kind::Hub);
        QCOMPARE(three.shapes.last().kind, Kind::HubText);
        QCOMPARE(drawnNodes(three), QStringList({"mac", "bundled"}));
        QCOMPARE(drawnNodes(ConnectionDiagramModel::frameFor(nodes, 4, canvasSize, 3)),
                 QStringList({"mac", "bundled", "apple-ai", "free", "frontier", "local-ollama"}));

        // Per node: spoke, dots, disc, outline, label, detail.
        QList<Kind> macKinds;
        // At step 5 mac contributes three flow dots along with its other shapes.
        for (const DiagramShape &shape : ConnectionDiagramModel::frameFor(nodes, 5, canvasSize, 3).shapes) {
            if (shape.nodeID == QLatin1String("mac"))
                macKinds << shape.kind;
        }
        QCOMPARE(macKinds, QList<Kind>({Kind::Spoke, Kind::Dot, Kind::Dot, Kind::Dot, Kind::Disc, Kind::Outline,
                                        Kind::Label, Kind::Detail}));
    }

    void framesDrawActiveAndInactiveNodes()
    {
        Inputs in = allConnected();
        // Only Frontier is turned off, so it is the single inactive node among the six.
        in.frontierLane = false;
        const DiagramFrame frame =
            ConnectionDiagramModel::frameFor(ConnectionDiagramModel::nodesFor(in), 5, canvasSize, 2);
        // The canvas centre: half of 720 by half of 460.
        const QPointF c(360, 230);

        const DiagramShape macDisc = shapesOf(frame, Kind::Disc, "mac").first();
        const double theta = 200 * std::numbers::pi / 180;
        // For 200 degrees, cos is about -0.940 and sin about -0.342, so the disc sits near (360 -
        // 138.3, 230 + 50.3) = (221.7, 280.3); y is subtracted because screen y grows downwards.
        const QPointF p(c.x() + R * std::cos(theta), c.y() - R * std::sin(theta));
        QVERIFY(qAbs(macDisc.centre.x() - p.x()) < 1e-6 && qAbs(macDisc.centre.y() - p.y()) < 1e-6);
        // Active discs have radius 28, inactive ones 22; active spokes are 1.4 wide at alpha 0.65,
        // inactive ones 0.8 wide at 0.18 and carry no dots.
        QCOMPARE(macDisc.radius, 28.0);
        const DiagramShape macSpoke = shapesOf(frame, Kind::Spoke, "mac").first();
        QCOMPARE(macSpoke.width, 1.4);
        QVERIFY(qAbs(macSpoke.colour.alphaF() - 0.65) < 0.01);
        // The label sits 14 below the disc's lower edge and the detail 28 below it.
        QCOMPARE(shapesOf(frame, Kind::Label, "mac").first().centre, QPointF(p.x(), p.y() + 28 + 14));
        QCOMPARE(shapesOf(frame, Kind::Label, "mac").first().text, QStringLiteral("This machine"));
        QCOMPARE(shapesOf(frame, Kind::Detail, "mac").first().centre, QPointF(p.x(), p.y() + 28 + 28));

        QCOMPARE(shapesOf(frame, Kind::Disc, "frontier").first().radius, 22.0);
        const DiagramShape frontierSpoke = shapesOf(frame, Kind::Spoke, "frontier").first();
        QCOMPARE(frontierSpoke.width, 0.8);
        QVERIFY(qAbs(frontierSpoke.colour.alphaF() - 0.18) < 0.01);
        QVERIFY(shapesOf(frame, Kind::Dot, "frontier").isEmpty());
        // Five active nodes with three dots each give 15 dots.
        QCOMPARE(shapesOf(frame, Kind::Dot).size(), 5 * 3);

        const DiagramShape hubText = shapesOf(frame, Kind::HubText).first();
        QCOMPARE(hubText.text, QStringLiteral("DAZEROR"));
        QCOMPARE(hubText.centre, c);
    }

    void flowDotsTravelOutwards()
    {
        const QList<DiagramNode> nodes = ConnectionDiagramModel::nodesFor(allConnected());
        // Projects each dot's centre onto the spoke from its centre to its end, giving 0 at the
        // hub and 1 at the node; a dot of the wrong radius gets 10 added, so it fails the range
        // check.
        const auto fractions = [&](double e) {
            QList<double> along;
            const DiagramFrame frame = ConnectionDiagramModel::frameFor(nodes, 5, canvasSize, e);
            const DiagramShape spoke = shapesOf(frame, Kind::Spoke, "free").first();
            const QPointF span = spoke.end - spoke.centre;
            for (const DiagramShape &dot : shapesOf(frame, Kind::Dot, "free")) {
                // A 6 x 6 dot; a wrong size reads as off the spoke.
                along << QPointF::dotProduct(dot.centre - spoke.centre, span) / QPointF::dotProduct(span, span)
                             + (dot.radius == 3.0 ? 0 : 10);
            }
            return along;
        };
        const QList<double> at = fractions(2.0);
        QCOMPARE(at.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(at[i] >= 0 && at[i] < 1);
            // The gap between neighbouring dots, wrapped modulo 1, must be a third, e.g. from 0.9
            // to 0.2333 is 0.2333 - 0.9 + 1 = 0.3333, so the three dots are evenly spaced.
            const double gap = std::fmod(at[(i + 1) % 3] - at[i] + 1, 1);
            QVERIFY2(qAbs(gap - 1.0 / 3) < 1e-9, qPrintable(QString::number(gap)));
        }
        const QList<double> later = fractions(2.1);
        for (int i = 0; i < 3; ++i) {
            const double moved = std::fmod(later[i] - at[i] + 1, 1);
            // A tenth of a second later each dot has moved 0.14 of the spoke, i.e. 1.4 spoke
            // lengths per second, wrapping past the node back to the hub.
            QVERIFY2(qAbs(moved - 0.14) < 1e-9, qPrintable(QString::number(moved)));
        }
        // Reproducible: the same time gives the same frame.
        QCOMPARE(fractions(2.0), at);
    }

    void theHubPulses()
    {
        const auto hubRadius = [](double e) {
            // With no nodes, step 1 still draws the hub, so its radius depends on time alone.
            return shapesOf(ConnectionDiagramModel::frameFor({}, 1, canvasSize, e), Kind::Hub).first().radius;
        };
        // The radius swings between 38 and 39.52, i.e. 38.76 plus or minus 0.76.
        QVERIFY(qAbs(hubRadius(std::numbers::pi) - 38) < 1e-9);     // sin(1.5e) = -1
        QVERIFY(qAbs(hubRadius(std::numbers::pi / 3) - 39.52) < 1e-9); // sin(1.5e) = +1
    }

    // Zero, tiny, huge, negative and NaN sizes must not produce NaN or infinite geometry or paint
    // outside the canvas.
    void oddCanvasSizesStayInside_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("0 x 0") << QSizeF(0, 0);
        QTest::newRow("10 x 10") << QSizeF(10, 10);
        QTest::newRow("4000 x 4000") << QSizeF(4000, 4000);
        QTest::newRow("negative") << QSizeF(-5, 20);
        QTest::newRow("not a number") << QSizeF(std::nan(""), 20);
    }
    void oddCanvasSizesStayInside()
    {
        QFETCH(QSizeF, size);
        const DiagramFrame frame =
            ConnectionDiagramModel::frameFor(ConnectionDiagramModel::nodesFor(allConnected()), 5, size, 7.3);
        for (const DiagramShape &shape : frame.shapes) {
            // No coordinate or radius may be NaN or infinite.
            QVERIFY(isFinite(shape.centre) && isFinite(shape.end) && std::isfinite(shape.radius));
        }
        // Painted into a larger image, nothing lands beyond the canvas.
        const int side = 40;
        // A 40 x 40 image is larger than the small sizes, so any spill past frame.size shows as
        // non-transparent pixels.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter is scoped so painting has ended before the pixels are read.
            QPainter painter(&image);
            ConnectionDiagramCanvas::paintFrame(painter, frame);
        }
        const QSizeF drawn = frame.size;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // For a negative or NaN width the comparison is false, so every pixel is checked
                // and must stay transparent; a 4000 x 4000 frame skips them all.
                if (x < drawn.width() && y < drawn.height())
                    continue;
                QVERIFY2(qAlpha(image.pixel(x, y)) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    void theViewRevealsAndLeads()
    {
        writeDiagramProfile(true);
        SlowLanHost lan(600ms);
        ProfileStore store;
        HardwareProfiler hardware([] { return std::optional<double>(16.0 * GiB); });
        OllamaCatalogService catalog;
        AppleIntelligenceService appleAI;
        // Exposes the services to QML under these names, which the view looks up.
        QmlEnvironment::expose(store, "ProfileStore");
        QmlEnvironment::expose(hardware, "HardwareProfiler");
        QmlEnvironment::expose(catalog, "OllamaCatalogService");
        QmlEnvironment::expose(appleAI, "AppleIntelligenceService");
        // A 1280 x 800 scene on a black background.
        QmlScene scene("ConnectionDiagramView { objectName: 'view'; width: 1280; height: 800 }", {1280, 800},
                       QColor(0, 0, 0));
        QVERIFY_SCENE(scene);
        auto *model = scene.find("view")->property("model").value<ConnectionDiagramModel *>();
        QVERIFY(model);
        QCOMPARE(model->revealStep(), 0);
        QCOMPARE(scene.find("diagramHeader")->opacity(), 0.0);
        QCOMPARE(scene.find("diagramCaption")->opacity(), 0.0);
        QVERIFY(!scene.find("enterWorkshop")->isVisible());
        // The canvas matches canvasSize, so the static geometry tests describe what the view
        // draws.
        QCOMPARE(scene.find("diagramCanvas")->size(), QSizeF(720, 460));

        // Step 5 arrives after the 600 ms probe plus the reveal, well within 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(model->revealStep(), 5, 10000);
        QTRY_COMPARE(scene.find("diagramHeader")->opacity(), 1.0);
        QCOMPARE(scene.find("diagramCaption")->property("text").toString(),
                 QStringLiteral("Tokens routing through your dazeror."));
        QVERIFY(scene.find("enterWorkshop")->isVisible());
        scene.waitForLayout();
        // A screenshot at the final step is kept as a test artifact.
        QVERIFY(scene.window().grabWindow().save(artifactPath("connection-diagram-step-5.png")));
        for (const char *name : {"diagramHeader", "diagramCaption", "enterWorkshopText"}) {
            QQuickItem *text = scene.find(name);
            // The worst contrast between each text and the pixels behind it must reach the level
            // required for that text.
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }

        // Clicking the button must save the flag, which is polled since it may arrive after the
        // click returns.
        scene.click(QmlScene::centreOf(scene.find("enterWorkshop")));
        QTRY_COMPARE(savedProfile().value("didSeeConnectionDiagram"), QJsonValue(true));
    }
};

DZ_TEST(ConnectionDiagramTest)
#include "tst_ConnectionDiagram.moc"
