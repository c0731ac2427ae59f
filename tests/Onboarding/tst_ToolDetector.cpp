#include "ToolDetectorRig.h"

#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace ToolDetection;
using namespace std::chrono_literals;

namespace {

// How often `detected` changed, and every value `probing` took until the
// watch is told to stop: sampled on each change and every few milliseconds.
struct DetectorWatch
{
    explicit DetectorWatch(ToolDetectorService &detector) : detector(detector)
    {
        QObject::connect(&detector, &ToolDetectorService::detectedChanged, &context, [this] { ++publications; });
        QObject::connect(&detector, &ToolDetectorService::probingChanged, &context, [this] { sample(); });
        QObject::connect(&ticker, &QTimer::timeout, &context, [this] { sample(); });
        ticker.start(5);
    }
    void sample()
    {
        if (sampling)
            samples << detector.probing();
    }

    ToolDetectorService &detector;
    QObject context;
    QTimer ticker;
    bool sampling = true;
    QList<bool> samples;
    int publications = 0;
};

} // namespace

class ToolDetectorTest : public QObject
{
    Q_OBJECT
private slots:
    // Eight probes, one list in the order they finished: with every server
    // taking the request and never answering, the five local looks come
    // first, and the run ends with the 1.5 s limit.
    void publishesEightRecordsInTheOrderTheyFinish()
    {
        ToolServers servers;
        servers.silent();
        ProbeHome home;
        ToolDetectorService detector;
        home.aim(detector);
        DetectorWatch watch(detector);
        QVERIFY(detector.detected().isEmpty());
        QVERIFY(!detector.probing());

        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(detector.probeAll());
        const qint64 elapsed = clock.elapsed();

        const QStringList order = ids(detector.detected());
        QCOMPARE(order.size(), 8);
        QCOMPARE(QSet<QString>(order.cbegin(), order.cbegin() + 5),
                 (QSet<QString>{"hermes", "openclaude", "imessage", "telegram", "personalvoice"}));
        QCOMPARE(order.mid(5), (QStringList{"ollama", "lmstudio", "exo"}));
        QVERIFY2(elapsed >= 1400 && elapsed < 2500, qPrintable(QString::number(elapsed)));
        QCOMPARE(watch.publications, 1);
        QVERIFY(!detector.probing());
        for (const char *id : {"ollama", "lmstudio", "exo"})
            QCOMPARE(toolWithId(detector.detected(), QString::fromLatin1(id))->status, ToolStatus::notFound());
    }

    // Overlapping runs both end; the one that finishes last leaves its list.
    void overlappingRunsLeaveTheLastFinishersList()
    {
        ToolServers servers;
        // The first run waits for Ollama to the limit; the second is answered
        // at once. LM Studio tells their lists apart.
        servers.ollama.on("GET", "/api/tags").neverAnswer().respond(500, "{}");
        servers.lmStudio.on("GET", "/v1/models")
            .respondJson({{"data", QJsonArray{QJsonObject{}}}})
            .respondJson({{"data", QJsonArray{QJsonObject{}, QJsonObject{}}}});
        servers.exo.on("GET", "/v1/models").respond(500, "{}");
        ProbeHome home;
        ToolDetectorService detector;
        home.aim(detector);
        DetectorWatch watch(detector);

        QStringList ends;
        auto first = detector.probeAll().then([&] {
            ends << summary(*toolWithId(detector.detected(), "lmstudio"));
            watch.sampling = false;
        });
        QVERIFY(servers.ollama.waitForRequests(1) && servers.lmStudio.waitForRequests(1));
        auto second = detector.probeAll().then([&] { ends << summary(*toolWithId(detector.detected(), "lmstudio")); });
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 2, 10000);

        QCOMPARE(ends, (QStringList{"lmstudio detected(2 models)", "lmstudio detected(1 model)"}));
        QCOMPARE(summary(*toolWithId(detector.detected(), "lmstudio")), QStringLiteral("lmstudio detected(1 model)"));
        QCOMPARE(detector.detected().size(), 8);
        QCOMPARE(watch.publications, 2);
        QVERIFY(!detector.probing());
        // True throughout, false only at the very end.
        QVERIFY(watch.samples.size() > 10);
        QCOMPARE(watch.samples.last(), false);
        watch.samples.removeLast();
        QVERIFY(!watch.samples.contains(false));
    }

    // Gone while it probes: the run ends without touching it.
    void aDetectorGoneMidRunIsLeftAlone()
    {
        ToolServers servers;
        servers.ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}}).after(300ms);
        ProbeHome home;
        auto detector = std::make_unique<ToolDetectorService>();
        home.aim(*detector);
        bool ended = false;
        auto run = detector->probeAll().then([&] { ended = true; });
        detector.reset();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    }
};

DZ_TEST(ToolDetectorTest)
#include "tst_ToolDetector.moc"
