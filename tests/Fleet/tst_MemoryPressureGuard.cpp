/*
 * Unit tests of MemoryPressureGuard. The guard samples total and available memory from a
 * meminfo-style file on a timer, turns them into a pressure level and a recommended mode, and
 * estimates per-model memory cost. It evicts models from this machine's Ollama by listing /api/ps
 * and posting a generate with keep_alive 0. Each test gets a fresh MemoryRig (meminfo file, fake
 * Ollama server, fake pressure source) and a guard built from its options; started() writes the
 * memory figures before start so the first sample sees them. The tests cover parsing, cost,
 * preflight, which model is evicted, the bounded and cancellable make-room loop, OS pressure
 * events and holds on models in use.
 */
#include "FleetFakes.h"

#include "support/GuiLatency.h"
#include "support/SignalRecorder.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "Fleet/MemoryPressureGuard.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

using Pressure = MemoryPressureGuard::Pressure;
using Mode = MemoryPressureGuard::Mode;

class MemoryPressureGuardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MemoryRig> m_rig;
    // Kept in a unique_ptr so goneMidEviction can destroy it while a request is pending; init
    // builds a new one for every test.
    std::unique_ptr<MemoryPressureGuard> m_guard;

    // The guard started over `totalGB`/`freeGB` of memory.
    MemoryPressureGuard &started(double totalGB, double freeGB)
    {
        // Written before start, since start samples at once, as snapshot's signal checks show.
        m_rig->setMemory(totalGB, freeGB);
        m_guard->start();
        return *m_guard;
    }

    QStringList memGuardLines(const QString &output)
    {
        QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Keeps only the guard's own lines, so other output on stdout does not affect the
        // comparisons.
        lines.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("[MemGuard] ")); });
        return lines;
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<MemoryRig>();
        m_guard = std::make_unique<MemoryPressureGuard>(m_rig->options());
    }
    void cleanup()
    {
        // The guard goes first because it was built from the rig's options (file, server, pressure
        // source) and must not outlive them.
        m_guard.reset();
        m_rig.reset();
    }

    void defaultsAndEnumerations()
    {
        // Plain Options, not the rig's, so the production defaults are pinned.
        const MemoryPressureGuard::Options defaults;
        QCOMPARE(defaults.meminfoPath, QStringLiteral("/proc/meminfo"));
        QVERIFY(!defaults.makePressureSource);
        QCOMPARE(defaults.sampleInterval, 3000ms);
        QCOMPARE(defaults.evictionSettle, 500ms);

        // A guard that was never started reports zeros, normal pressure and the full mode.
        MemoryPressureGuard idle;
        QCOMPARE(idle.totalGB(), 0.0);
        QCOMPARE(idle.freeGB(), 0.0);
        QCOMPARE(idle.pressure(), Pressure::normal);
        QCOMPARE(idle.recommendedMode(), Mode::full);
        QVERIFY(!idle.lastEvictAt() && !idle.lastEvictedModel());
        QVERIFY(!idle.isStarted());

        QCOMPARE(MemoryPressureGuard::label(Pressure::normal), "RAM OK");
        QCOMPARE(MemoryPressureGuard::label(Pressure::warning), "RAM low");
        QCOMPARE(MemoryPressureGuard::label(Pressure::critical), "RAM critical");
        QCOMPARE(MemoryPressureGuard::color(Pressure::warning), QColor::fromRgb(255, 149, 0));
        // Every pressure and mode survives a round trip through its raw string.
        for (Pressure pressure : {Pressure::normal, Pressure::warning, Pressure::critical})
            QCOMPARE(MemoryPressureGuard::pressureFromRawValue(MemoryPressureGuard::rawValue(pressure)), pressure);
        for (Mode mode : {Mode::full, Mode::smallLocal, Mode::cloudOnly})
            QCOMPARE(MemoryPressureGuard::modeFromRawValue(MemoryPressureGuard::rawValue(mode)), mode);
        QCOMPARE(MemoryPressureGuard::rawValue(Mode::smallLocal), "smallLocal");
        // Parsing takes only the exact raw strings: case matters and "cloud" is not "cloudOnly".
        QVERIFY(!MemoryPressureGuard::pressureFromRawValue("Normal"));
        QVERIFY(!MemoryPressureGuard::modeFromRawValue("cloud"));
    }

    void snapshot_data()
    {
        QTest::addColumn<qint64>("totalKB");
        QTest::addColumn<qint64>("availableKB");
        QTest::addColumn<Pressure>("pressure");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QStringList>("published");
        // Used for rows where all four published values change from their starting state.
        const QStringList all{"totalGBChanged", "freeGBChanged", "pressureChanged", "recommendedModeChanged"};
        // 25165824 kB / 1048576 = 24 GB and 4194304 kB = 4 GB. Pressure and mode stay at their
        // starting normal and full, so only total and free are announced.
        QTest::newRow("24.0 / 4.0") << 25165824LL << 4194304LL << Pressure::normal << Mode::full
                                    << QStringList{"totalGBChanged", "freeGBChanged"};
        // 12 GB with 2 GB free is a warning, while a hair less of both (11.9 / 1.99) is critical,
        // so the two rows sit on either side of a level change.
        QTest::newRow("12.0 / 2.0") << 12582912LL << 2097152LL << Pressure::warning << Mode::smallLocal << all;
        QTest::newRow("11.9 / 1.99") << 12478054LL << 2086666LL << Pressure::critical << Mode::cloudOnly << all;
    }
    void snapshot()
    {
        QFETCH(qint64, totalKB);
        QFETCH(qint64, availableKB);
        QFETCH(Pressure, pressure);
        QFETCH(Mode, mode);
        QFETCH(QStringList, published);
        writeFile(m_rig->meminfoPath, meminfo(totalKB, availableKB));
        // Attached before start so the signals of the first sample are recorded.
        SignalRecorder recorder(m_guard.get());
        m_guard->start();
        QCOMPARE(recorder.names(), published);
        // The published values are the kB figures divided by kBPerGB, with no rounding.
        QCOMPARE(m_guard->totalGB(), double(totalKB) / kBPerGB);
        QCOMPARE(m_guard->freeGB(), double(availableKB) / kBPerGB);
        QCOMPARE(m_guard->pressure(), pressure);
        QCOMPARE(m_guard->pressureLabel(), MemoryPressureGuard::label(pressure));
        QCOMPARE(m_guard->recommendedMode(), mode);
    }

    // Anything but a whole, sensible file leaves the last picture in place.
    void unreadableMemoryKeepsThePreviousValues_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file");
        QTest::newRow("missing file") << std::optional<QByteArray>();
        QTest::newRow("no MemAvailable line") << std::optional<QByteArray>("MemTotal: 4194304 kB\n");
        QTest::newRow("garbled") << std::optional<QByteArray>("MemTotal: x kB\nMemAvailable: \xff kB\n");
        QTest::newRow("truncated") << std::optional<QByteArray>("MemTotal: 4194304 kB\nMemAvail");
        // An available figure above the total is rejected like any other bad file.
        QTest::newRow("available above total") << std::optional<QByteArray>(meminfo(1048576, 8388608));
    }
    void unreadableMemoryKeepsThePreviousValues()
    {
        QFETCH(std::optional<QByteArray>, file);
        MemoryPressureGuard::Options options = m_rig->options();
        // With a 20 ms interval, the 200 ms wait below spans several samples.
        options.sampleInterval = 20ms;
        MemoryPressureGuard guard(options);
        // The 12 GB / 2 GB baseline gives warning and smallLocal, which must survive the bad file.
        writeFile(m_rig->meminfoPath, meminfo(12582912, 2097152));
        guard.start();
        QCOMPARE(guard.freeGB(), 2.0);
        // Removed first so the missing-file row really has no file, and the others rewrite it from
        // scratch.
        QFile::remove(m_rig->meminfoPath);
        if (file)
            writeFile(m_rig->meminfoPath, *file);
        SignalRecorder recorder(&guard);
        QTest::qWait(200); // several samples
        QVERIFY(recorder.names().isEmpty());
        QCOMPARE(guard.totalGB(), 12.0);
        QCOMPARE(guard.freeGB(), 2.0);
        QCOMPARE(guard.pressure(), Pressure::warning);
        QCOMPARE(guard.recommendedMode(), Mode::smallLocal);
        // The timer still samples: a sound file is read again.
        writeFile(m_rig->meminfoPath, meminfo(25165824, 8388608));
        // Sampling goes on after bad reads and picks up the first sound file.
        QTRY_COMPARE(guard.freeGB(), 8.0);
        guard.stop();
        QVERIFY(!guard.isStarted());
        // Stopping also destroys the pressure source the rig's factory made.
        QVERIFY(!m_rig->source);
        writeFile(m_rig->meminfoPath, meminfo(25165824, 1048576));
        // After stop, a changed file is no longer read.
        QTest::qWait(100);
        QCOMPARE(guard.freeGB(), 8.0);
    }

    void costEstimate_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<double>("gb");
        // Names ending in -cloud cost 0, even when their family is listed.
        QTest::newRow("cloud") << "x-cloud" << 0.0;
        QTest::newRow("listed cloud-looking family") << "qwen2.5:7b-cloud" << 0.0;
        QTest::newRow("listed") << "qwen2.5:7b" << 5.5;
        // Matched only by its family, this name costs 10.0.
        QTest::newRow("family only") << "o-designer:latest-q4" << 10.0;
        // qwen2.5:14b is not listed itself; its family has two entries and the first, 5.5, is
        // used, while qwen2.5:1.5b is listed itself at 1.2.
        QTest::newRow("family of two entries, the first wins") << "qwen2.5:14b" << 5.5;
        QTest::newRow("listed second of its family") << "qwen2.5:1.5b" << 1.2;
        // Unknown names cost 4.0, as do the empty name and a capitalised listed name, so matching
        // is case-sensitive.
        QTest::newRow("no family") << "phi3:mini" << 4.0;
        QTest::newRow("embedding") << "nomic-embed-text:latest" << 0.4;
        QTest::newRow("case counts") << "Qwen2.5:7b" << 4.0;
        QTest::newRow("empty") << "" << 4.0;
        // Megabyte-long names still resolve: with no family they cost 4.0, and with the llava
        // prefix 5.5.
        QTest::newRow("a megabyte long") << QString(1 << 20, QLatin1Char('q')) << 4.0;
        QTest::newRow("a megabyte long in a family") << "llava" + QString(1 << 20, QLatin1Char('x')) << 5.5;
    }
    void costEstimate()
    {
        QFETCH(QString, model);
        QFETCH(double, gb);
        QCOMPARE(m_guard->estimateCostGB(model), gb);
    }

    void preflight_data()
    {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("reason");
        // 5.5 GB cost + 2.0 GB margin = 7.5 GB needed, so 7.4 is short while 7.5 fits: the
        // comparison accepts equality.
        QTest::newRow("7.4 is short") << 7.4 << "qwen2.5:7b" << false
                                      << "Need 5.5 GB free (+ 2.0 GB safety) for qwen2.5:7b — only 7.4 GB "
                                         "available right now.";
        QTest::newRow("7.5 just fits") << 7.5 << "qwen2.5:7b" << true << QString();
        // The margin still counts for the fit, but a cloud model is never blocked.
        QTest::newRow("cloud never blocks") << 0.5 << "big-cloud" << false << QString();
        // The name appears verbatim in the message, so any placeholders in it are not filled in.
        QTest::newRow("a name with a placeholder") << 1.0 << "%1 %2" << false
                                                   << "Need 4.0 GB free (+ 2.0 GB safety) for %1 %2 — only 1.0 GB "
                                                      "available right now.";
        // 7.25 prints as "7.2": the tie is not rounded up.
        QTest::newRow("a tie rounds as printf does") << 7.25 << "qwen2.5:7b" << false
                                                     << "Need 5.5 GB free (+ 2.0 GB safety) for qwen2.5:7b — only "
                                                        "7.2 GB available right now.";
    }
    void preflight()
    {
        QFETCH(double, freeGB);
        QFETCH(QString, model);
        QFETCH(bool, fits);
        QFETCH(QString, reason);
        started(32, freeGB);
        QCOMPARE(m_guard->canFit(model), fits);
        QCOMPARE(m_guard->blockReason(model), reason.isEmpty() ? std::nullopt : std::optional(reason));
    }

    void evictsTheLargestLanguageModel()
    {
        started(32, 8);
        // The fixture's largest language model is expected to be qwen2.5:7b at 6500 MB.
        m_rig->ollama.on("GET", "/api/ps").respondFile(DZ_FIXTURES_DIR "/wire/ollama-ps.json");
        m_rig->ollama.on("POST", "/api/generate").respondJson({{"done", true}});
        SignalRecorder recorder(m_guard.get());
        const QDateTime before = QDateTime::currentDateTimeUtc();
        StdoutCapture output;
        QCoro::waitFor(m_guard->evictLargestLoadedModel());

        QCOMPARE(memGuardLines(output.text()), QStringList{"[MemGuard] evicted qwen2.5:7b (6500 MB)"});
        const QList<FakeHttpServer::Request> requests = m_rig->ollama.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method, "GET");
        QCOMPARE(requests.at(0).path, "/api/ps");
        QCOMPARE(requests.at(1).method, "POST");
        QCOMPARE(requests.at(1).path, "/api/generate");
        // The unload must be sent as JSON.
        QCOMPARE(requests.at(1).headers.value("content-type"), "application/json");
        const QJsonDocument body = QJsonDocument::fromJson(requests.at(1).body);
        // The unload is a generate request with an empty prompt and keep_alive 0.
        QCOMPARE(body.object(), (QJsonObject{{"model", "qwen2.5:7b"}, {"prompt", ""}, {"keep_alive", 0}}));
        // This checks the raw bytes, so it pins how keep_alive is written out, which the
        // comparison of the parsed object does not.
        QVERIFY(requests.at(1).body.contains("\"keep_alive\":0"));
        QCOMPARE(m_guard->lastEvictedModel(), std::optional<QString>("qwen2.5:7b"));
        QVERIFY(m_guard->lastEvictAt() >= before);
        // The timestamp is announced before the model name.
        QCOMPARE(recorder.names(), (QStringList{"lastEvictAtChanged", "lastEvictedModelChanged"}));
        QVERIFY(m_rig->ollama.unexpected().isEmpty());
    }

    void whatIsEvicted_data()
    {
        QTest::addColumn<QJsonObject>("loaded");
        QTest::addColumn<QString>("evicted"); // empty: nothing
        QTest::addColumn<QString>("line");
        QTest::newRow("equal sizes: the first listed")
            << loadedModels({{"b-model:7b", 4000}, {"a-model:7b", 4000}, {"small:1b", 10}}) << "b-model:7b"
            << "[MemGuard] evicted b-model:7b (0 MB)";
        // An embedding model is never evicted, even as the only loaded model.
        QTest::newRow("only the embedding model") << loadedModels({{"nomic-embed-text:latest", 300'000'000}})
                                                  << QString() << "[MemGuard] no evictable models loaded";
        // Names with embed or nomic anywhere in them are skipped as well.
        QTest::newRow("only embedding names") << loadedModels({{"mxbai-embed-large", 9}, {"my-nomic", 9}})
                                              << QString() << "[MemGuard] no evictable models loaded";
        QTest::newRow("nothing loaded") << loadedModels({}) << QString() << "[MemGuard] no evictable models loaded";
    }
    void whatIsEvicted()
    {
        QFETCH(QJsonObject, loaded);
        QFETCH(QString, evicted);
        QFETCH(QString, line);
        started(32, 8);
        m_rig->ollama.on("GET", "/api/ps").respondJson(loaded);
        m_rig->ollama.on("POST", "/api/generate").respondJson({{"done", true}});
        StdoutCapture output;
        QCoro::waitFor(m_guard->evictLargestLoadedModel());
        QCOMPARE(memGuardLines(output.text()), QStringList{line});
        const QList<FakeHttpServer::Request> unloads = m_rig->ollama.requestsTo("/api/generate");
        QCOMPARE(unloads.size(), evicted.isEmpty() ? 0 : 1);
        if (!evicted.isEmpty())
            QCOMPARE(unloads.first().json().value("model").toString(), evicted);
        // value_or lets rows with no eviction compare against the empty expected name.
        QCOMPARE(m_guard->lastEvictedModel().value_or(QString()), evicted);
    }

    // Only an unload the server took counts as an eviction.
    void failuresAreReportedNotRecorded()
    {
        started(32, 8);
        m_rig->ollama.on("GET", "/api/ps").respondJson(loadedModels({{"qwen2.5:7b", 6815744000}}));
        // The unload is refused with HTTP 500.
        m_rig->ollama.on("POST", "/api/generate").respond(500, R"({"error":"busy"})");
        {
            StdoutCapture output;
            QCoro::waitFor(m_guard->evictLargestLoadedModel());
            // The scope ends the capture before the second attempt starts.
            QCOMPARE(memGuardLines(output.text()), QStringList{"[MemGuard] unload failed: qwen2.5:7b: HTTP 500"});
        }
        // A refused unload sets neither the eviction time nor the model name.
        QVERIFY(!m_guard->lastEvictedModel() && !m_guard->lastEvictAt());

        // Points this machine's endpoint at a refused port, so the listing fails before any unload
        // is tried.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
        StdoutCapture output;
        QCoro::waitFor(m_guard->evictLargestLoadedModel());
        QCOMPARE(memGuardLines(output.text()), QStringList{"[MemGuard] evict probe failed: Connection refused"});
        QVERIFY(!m_guard->lastEvictedModel());
    }

    void makeRoomFor()
    {
        // Needs 7.5 GB (5.5 cost + 2.0 margin), and only 3 GB is free.
        started(16, 3); // 5.5 + 2.0 does not fit in 3
        m_rig->ollama.on("GET", "/api/ps").respondJson(loadedModels({{"o-designer:latest", 9'000'000'000}}));
        m_rig->ollama.on("POST", "/api/generate").respondJson({{"done", true}});

        // Memory never improves: five evictions, then no.
        QVERIFY(!QCoro::waitFor(m_guard->makeRoomFor("qwen2.5:7b")));
        QCOMPARE(m_rig->listings(), 5);
        QCOMPARE(m_rig->unloads(), 5);

        // Memory freed by the first eviction: one is enough.
        connect(&m_rig->ollama, &FakeHttpServer::requestReceived, this, [this](const FakeHttpServer::Request &r) {
            if (r.method == "POST")
                m_rig->setMemory(16, 12);
        });
        QVERIFY(QCoro::waitFor(m_guard->makeRoomFor("qwen2.5:7b")));
        // A single further unload is enough: 5 + 1 = 6.
        QCOMPARE(m_rig->unloads(), 6);
        // The guard samples memory again after the unload and sees the new figure.
        QCOMPARE(m_guard->freeGB(), 12.0);

        // Already fits: no request at all.
        QVERIFY(QCoro::waitFor(m_guard->makeRoomFor("qwen2.5:7b")));
        QVERIFY(QCoro::waitFor(m_guard->makeRoomFor("huge-cloud")));
        QCOMPARE(m_rig->ollama.requests().size(), 12);
    }

    void unexpectedLoadedListsEvictNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
        // None of these listings yields a model to unload, including sizes that are text, negative
        // or fractional.
        QTest::newRow("an array") << QByteArray(R"([{"name":"qwen2.5:7b","size":5}])");
        QTest::newRow("models not a list") << QByteArray(R"({"models":{"name":"qwen2.5:7b","size":5}})");
        QTest::newRow("no models") << QByteArray(R"({"loaded":[]})");
        QTest::newRow("an entry not an object") << QByteArray(R"({"models":[{"name":"a","size":5},"b"]})");
        QTest::newRow("no name or no size")
            << QByteArray(R"({"models":[{"size":5},{"name":"qwen2.5:7b"},{"name":null,"size":5}]})");
        QTest::newRow("size as text or negative")
            << QByteArray(R"({"models":[{"name":"a","size":"5"},{"name":"b","size":-5},{"name":"c","size":1.5}]})");
        QTest::newRow("empty body") << QByteArray();
    }
    void unexpectedLoadedListsEvictNothing()
    {
        QFETCH(QByteArray, body);
        started(16, 3);
        m_rig->ollama.on("GET", "/api/ps").respond(200, body);
        // The guard keeps trying five times; every listing is useless, so nothing is unloaded and
        // free memory stays at 3 GB.
        QVERIFY(!QCoro::waitFor(m_guard->makeRoomFor("qwen2.5:7b")));
        QCOMPARE(m_rig->listings(), 5);
        QCOMPARE(m_rig->unloads(), 0);
        QVERIFY(!m_guard->lastEvictedModel());
        QCOMPARE(m_guard->freeGB(), 3.0);
    }

    // The level published follows free memory; an event only samples early.
    void pressureEvents()
    {
        started(16, 8);
        // started() created the rig's pressure source through the options factory and started it.
        QVERIFY(m_rig->source && m_rig->source->running);
        m_rig->ollama.on("GET", "/api/ps").respondJson(loadedModels({{"qwen2.5:7b", 6815744000}}));
        m_rig->ollama.on("POST", "/api/generate").respondJson({{"done", true}});

        m_rig->setMemory(16, 3);
        {
            StdoutCapture output;
            // The event triggers a sample at once, so free memory is already 3 GB on the next
            // line.
            m_rig->source->raise(MemoryPressureSource::Level::warning);
            QCOMPARE(m_guard->freeGB(), 3.0);
            // Leaves time for any eviction to begin; a warning event causes none, and no request
            // is sent.
            QTest::qWait(100);
            QCOMPARE(memGuardLines(output.text()), QStringList{"[MemGuard] OS reported WARNING pressure"});
        }
        QCOMPARE(m_guard->pressure(), Pressure::warning);
        QVERIFY(m_rig->ollama.requests().isEmpty());

        m_rig->setMemory(16, 5);
        StdoutCapture output;
        m_rig->source->raise(MemoryPressureSource::Level::critical);
        QCOMPARE(m_guard->freeGB(), 5.0);
        // Pressure follows the sampled 5 GB rather than the critical event, yet the event still
        // evicts.
        QCOMPARE(m_guard->pressure(), Pressure::normal); // not the event's word
        QTRY_COMPARE(m_guard->lastEvictedModel(), std::optional<QString>("qwen2.5:7b"));
        QCOMPARE(memGuardLines(output.text()), (QStringList{"[MemGuard] OS reported CRITICAL pressure — evicting",
                                                            "[MemGuard] evicted qwen2.5:7b (6500 MB)"}));
    }

    // A server that takes the loaded-list request and never answers holds
    // one turn's make-room step for 15 s at most, and the window keeps up.
    void makingRoomIsBoundedWhenTheServerHangs()
    {
        started(16, 3);
        // The listing never answers, so each attempt can end only by timing out.
        m_rig->ollama.on("GET", "/api/ps").neverAnswer();
        // Checks that the window keeps serving events while waitFor runs the make-room step.
        GuiLatencyProbe latency;
        StdoutCapture output;
        QElapsedTimer clock;
        clock.start();
        const bool fits = QCoro::waitFor(m_guard->makeRoomFor("qwen2.5:7b"));
        const qint64 took = clock.elapsed();
        QStringList lines = memGuardLines(output.text());
        QVERIFY(!fits);
        // At least 14 s shows the 15 s bound was reached; the upper limit leaves slack for a slow
        // machine.
        QVERIFY2(took >= 14'000 && took < 45'000, qPrintable(QString::number(took)));
        QCOMPARE(m_rig->unloads(), 0);
        QVERIFY2(latency.keptUp() && latency.served() > 100, qPrintable(latency.report()));
        // A coarse timer may end a probe a little early, leaving time for short further ones.
        QCOMPARE(lines.takeLast(), "[MemGuard] no room for qwen2.5:7b within 15 s");
        // Every attempt ended in a timeout, and there were at most five of them.
        QVERIFY(!lines.isEmpty() && lines.size() <= 5);
        for (const QString &line : std::as_const(lines))
            QCOMPARE(line, "[MemGuard] evict probe failed: timed out");
    }

    // The turn's Stop ends the make-room step at once, its requests with it.
    void stopEndsMakingRoom()
    {
        started(16, 3);
        m_rig->ollama.on("GET", "/api/ps").neverAnswer();
        CancelToken stop;
        std::optional<bool> fits;
        auto run = [&]() -> QCoro::Task<> {
            // The token is passed in, so cancelling it ends this make-room step.
            auto room = m_guard->makeRoomFor(QStringLiteral("qwen2.5:7b"), stop);
            fits = co_await room;
        };
        auto task = run();
        // Waits until the first listing reaches the server before cancelling.
        QVERIFY(m_rig->ollama.waitForRequests(1));
        QElapsedTimer clock;
        clock.start();
        stop.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(fits.has_value(), 5000);
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(fits, std::optional(false));
        QTest::qWait(200);
        // No further listing is sent after the cancel.
        QCOMPARE(m_rig->listings(), 1);
        QCOMPARE(m_rig->unloads(), 0);
    }

    // A critical event unloads the largest model that nobody is generating with.
    void pressureSparesTheModelGeneratingNow()
    {
        started(16, 8);
        m_rig->ollama.on("GET", "/api/ps")
            .respondJson(loadedModels({{"qwen2.5:7b", 6'815'744'000}, {"llama3:latest", 4'000'000'000},
                                       {"llama3.2:3b", 2'000'000'000}}));
        m_rig->ollama.on("POST", "/api/generate").respondJson({{"done", true}});
        {
            // Holds last until the end of the block.
            const MemoryPressureGuard::Hold qwen = m_guard->holdWhileGenerating("qwen2.5:7b");
            // The bare name llama3 holds llama3:latest.
            const MemoryPressureGuard::Hold llama = m_guard->holdWhileGenerating("llama3"); // listed as llama3:latest
            m_rig->source->raise(MemoryPressureSource::Level::critical);
            // Only llama3.2:3b is unheld, so it is evicted even though it is the smallest.
            QTRY_COMPARE(m_guard->lastEvictedModel(), std::optional<QString>("llama3.2:3b"));
        }
        // The holds were released when the block ended.
        QVERIFY(!m_guard->isHeld("qwen2.5:7b"));
        m_rig->source->raise(MemoryPressureSource::Level::critical);
        // With no holds left, the largest model, qwen2.5:7b, is evicted.
        QTRY_COMPARE(m_guard->lastEvictedModel(), std::optional<QString>("qwen2.5:7b"));
        QStringList unloaded;
        for (const FakeHttpServer::Request &request : m_rig->ollama.requestsTo("/api/generate"))
            unloaded << request.json().value("model").toString();
        QCOMPARE(unloaded, (QStringList{"llama3.2:3b", "qwen2.5:7b"}));
    }

    // Unloading the model that room is made for would only load it again.
    void makingRoomNeverUnloadsItsOwnModel()
    {
        started(16, 3);
        // The only loaded model is the one that room is being made for.
        m_rig->ollama.on("GET", "/api/ps").respondJson(loadedModels({{"qwen2.5:7b", 6'815'744'000}}));
        StdoutCapture output;
        const bool fits = QCoro::waitFor(m_guard->makeRoomFor("qwen2.5:7b"));
        const QStringList lines = memGuardLines(output.text());
        QVERIFY(!fits);
        QCOMPARE(m_rig->unloads(), 0);
        // No hold on qwen2.5:7b is left behind after the step.
        QVERIFY(!m_guard->isHeld("qwen2.5:7b"));
        QVERIFY(lines.contains("[MemGuard] no evictable models loaded"));
    }

    // A guard that goes while it waits on the server leaves nothing behind.
    void goneMidEviction()
    {
        started(16, 3);
        // The listing is answered after 300 ms, which leaves time to destroy the guard while it
        // waits.
        m_rig->ollama.on("GET", "/api/ps").respondJson(loadedModels({{"qwen2.5:7b", 6815744000}})).after(300ms);
        auto room = m_guard->makeRoomFor("qwen2.5:7b");
        QVERIFY(m_rig->ollama.waitForRequests(1));
        m_guard.reset();
        // The pending task still finishes with false, and no unload follows.
        QVERIFY(!QCoro::waitFor(std::move(room)));
        QCOMPARE(m_rig->unloads(), 0);
    }
};
DZ_TEST(MemoryPressureGuardTest)

#include "tst_MemoryPressureGuard.moc"
