/*
 * Tests ComfyStudioModel against a FakeHttpServer scripted as ComfyUI: defaults, stored settings,
 * the probe, the submitted graph, a run's polling and outcome, and stop. Most tests build a
 * ModelRig, which stores the server's address as the base URL, swaps the poll's one-second wait
 * for an instant counting one, fixes the random seed and logs every state change in order. That
 * lets a test compare a whole state sequence. init clears the stored settings before every test.
 * Checks read both the model's properties and the settings file, and inspect the JSON graph
 * carried by the last POST to /prompt.
 */
#include "ComfyTesting.h"

#include "support/FakeHttpServer.h"
#include "support/GuiLatency.h"
#include "support/PatientWaits.h"
#include "support/ResidentMemory.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "ImageStudio/ComfyStudioModel.h"
#include "Platform/Endpoints.h"
#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using namespace ComfyTesting;

namespace {

// The texts a model with no stored settings is expected to hold.
const QString modelDefaultPrompt = QStringLiteral(
    "cinematic product concept render of a calm AI design studio, premium mac app interface, crisp details");
const QString modelDefaultNegative = QStringLiteral("blurry, low quality, distorted text, watermark, extra fingers");
// The failure text when neither a selected checkpoint nor any listed checkpoint exists.
const QString modelNoCheckpoint = QStringLiteral("No checkpoint selected. Start ComfyUI and refresh models.");
// Every stored setting. A model that saves writes all of them.
const QStringList modelSettingNames{"baseURL", "checkpoint", "prompt", "negative", "width", "height",
                               "steps", "cfg", "sampler", "scheduler", "seed", "randomSeed"};

QString modelKey(const QString &name)
{
    // Settings keys are a fixed prefix plus the setting name.
    return QStringLiteral("RodozizUvezir.ComfyUI.") + name;
}

void clearModelSettings()
{
    for (const QString &name : modelSettingNames)
        UserDefaults::standard().remove(modelKey(name));
    // sync writes the removals out, so a model or a reread built afterwards starts from defaults.
    UserDefaults::standard().sync();
}

// Waits of the poll pass at once; each counts.
struct ModelCountingSleep
{
    // Shared so every copy of the returned lambda bumps the counter the test later reads.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    ComfyStudioModel::Sleep function() const
    {
        auto counter = calls;
        return [counter](std::chrono::milliseconds duration) -> QCoro::Task<bool> {
            // Aborts the whole run if the poll asks for any wait other than one second.
            if (duration != 1000ms)
                qFatal("the poll waits one second");
            ++*counter;
            // Completes at once with true, so even 180 waits cost no real time.
            co_return true;
        };
    }
};

// A model over the fake server with instant poll waits, a fixed seed draw
// and a log of every state it entered, in order.
struct ModelRig
{
    // Held by pointer, so the rig can be returned by value while the model, a QObject, keeps the
    // address captured by the state logger.
    std::unique_ptr<ComfyStudioModel> model = std::make_unique<ComfyStudioModel>();
    // Shared with the logging lambda, which appends to the same list the test reads.
    std::shared_ptr<QList<ComfyConnectionState>> states = std::make_shared<QList<ComfyConnectionState>>();

    // Lets a test write model->probe() on the rig.
    ComfyStudioModel *operator->() const { return model.get(); }
    ComfyStudioModel &operator*() const { return *model; }
};

ModelRig modelRigFor(const FakeHttpServer &server)
{
    // Stored before the model exists, because the model reads its settings when it is constructed.
    UserDefaults::standard().setValue(modelKey("baseURL"), server.baseUrl().toString());
    ModelRig rig;
    rig->setSleep(ModelCountingSleep{}.function());
    // Every drawn seed is 123456789, the value the golden graph and the seed checks expect.
    rig->setSeedSource([] { return 123456789; });
    ComfyStudioModel *model = rig.model.get();
    // The model is the connection's context, so the logger goes away with it.
    QObject::connect(model, &ComfyStudioModel::stateChanged, model,
                     [model, states = rig.states] { states->append(model->state()); });
    return rig;
}

QJsonObject modelSubmittedGraph(const FakeHttpServer &server)
{
    const auto posts = server.requestsTo(QStringLiteral("/prompt"));
    // The graph from the most recent POST, or an empty object when none was posted.
    return posts.isEmpty() ? QJsonObject() : posts.last().json().value(QStringLiteral("prompt")).toObject();
}

QJsonValue modelInput(const QJsonObject &graph, const char *node, const char *name)
{
    // Graph nodes are keyed by id strings such as "4", each holding an "inputs" object.
    return graph.value(QLatin1String(node)).toObject().value(QStringLiteral("inputs")).toObject().value(QLatin1String(name));
}

} // namespace

// The studio model against a scripted ComfyUI: its settings, probe, the graph
// it submits, a run's states and pictures, and stop.
class ComfyStudioModelTest : public QObject
{
    Q_OBJECT

    TempHome m_home;

private slots:
    void init() { clearModelSettings(); }

    void freshSettingsGiveTheDefaults()
    {
        // With nothing stored, the base URL comes from the endpoint's default.
        TempHome::overrideEndpoint(Endpoints::comfyUI, QStringLiteral("http://127.0.0.1:8188"));
        const ComfyStudioModel model;
        QCOMPARE(model.baseURLString(), QStringLiteral("http://127.0.0.1:8188"));
        QCOMPARE(model.selectedCheckpoint(), QString());
        QCOMPARE(model.prompt(), modelDefaultPrompt);
        QCOMPARE(model.negativePrompt(), modelDefaultNegative);
        QCOMPARE(model.width(), 1024);
        QCOMPARE(model.height(), 1024);
        QCOMPARE(model.steps(), 24);
        QCOMPARE(model.cfg(), 7.0);
        QCOMPARE(model.sampler(), QStringLiteral("euler"));
        QCOMPARE(model.scheduler(), QStringLiteral("normal"));
        QCOMPARE(model.seed(), 0);
        QCOMPARE(model.randomizeSeed(), true);
        QCOMPARE(model.state(), ComfyConnectionState::idle());
        QVERIFY(model.checkpoints().isEmpty());
        QVERIFY(!model.currentPromptID() && !model.queueNumber());
        QCOMPARE(model.samplers(), (QStringList{"euler", "euler_ancestral", "heun", "dpm_2", "dpm_2_ancestral", "lms",
                                                "dpm_fast", "dpm_adaptive", "dpmpp_2s_ancestral", "dpmpp_sde",
                                                "dpmpp_2m", "ddim"}));
        QCOMPARE(model.schedulers(),
                 (QStringList{"normal", "karras", "exponential", "sgm_uniform", "simple", "ddim_uniform"}));
        // Reading the defaults writes nothing to the settings file.
        QCOMPARE(UserDefaults::standard().contains(modelKey("baseURL")), false);
    }

    // The settings file gives everything back as text.
    void storedTextsReadBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("expected");
        // Stored values are text. Zero and non-numbers fall back to the default, while a negative
        // width is kept.
        QTest::newRow("width 0") << "width" << "0" << QVariant(1024);
        QTest::newRow("width 512") << "width" << "512" << QVariant(512);
        QTest::newRow("width text") << "width" << "wide" << QVariant(1024);
        QTest::newRow("width negative kept") << "width" << "-128" << QVariant(-128);
        QTest::newRow("height 0") << "height" << "0" << QVariant(1024);
        QTest::newRow("steps 0") << "steps" << "0" << QVariant(24);
        // "1e30" steps saturate at the largest int.
        QTest::newRow("steps huge") << "steps" << "1e30" << QVariant(2147483647);
        QTest::newRow("cfg 0") << "cfg" << "0" << QVariant(7.0);
        // A cfg of zero, nan or inf falls back to 7.0.
        QTest::newRow("cfg nan") << "cfg" << "nan" << QVariant(7.0);
        QTest::newRow("cfg inf") << "cfg" << "inf" << QVariant(7.0);
        QTest::newRow("cfg 4.5") << "cfg" << "4.5" << QVariant(4.5);
        QTest::newRow("seed 0") << "seed" << "0" << QVariant(0);
        QTest::newRow("seed 42") << "seed" << "42" << QVariant(42);
        QTest::newRow("seed text") << "seed" << "lucky" << QVariant(0);
        QTest::newRow("random false") << "randomSeed" << "false" << QVariant(false);
        QTest::newRow("random true") << "randomSeed" << "true" << QVariant(true);
        // Only "false" turns the random seed off; any other text counts as true.
        QTest::newRow("random other") << "randomSeed" << "no" << QVariant(true);
    }

    void storedTextsReadBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        UserDefaults::standard().setValue(modelKey(name), stored);
        const ComfyStudioModel model;
        // The randomSeed setting is read through the randomizeSeed property.
        const QByteArray property = name == "randomSeed" ? QByteArray("randomizeSeed") : name.toLatin1();
        QCOMPARE(model.property(property.constData()), expected);
    }

    void probeLoadsCheckpointsAndQueue()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        auto model = modelRigFor(server);
        // A checkpoint no longer listed is replaced by the first listed one after the probe.
        model->setSelectedCheckpoint(QStringLiteral("gone.safetensors"));
        model->setWidth(1536);
        QCoro::waitFor(model->probe());
        // The queue fixture holds two prompts, hence "queue 2".
        QCOMPARE(*model.states, (QList<ComfyConnectionState>{ComfyConnectionState::probing(),
                                                                      ComfyConnectionState::online("Online · queue 2")}));
        QCOMPARE(model->checkpoints(), (QStringList{"dreamshaper_8.safetensors", "Juggernaut-XL_v9.safetensors",
                                                    "sd_xl_base_1.0.safetensors"}));
        QCOMPARE(model->selectedCheckpoint(), QStringLiteral("dreamshaper_8.safetensors"));

        // What a restart sees: the file on disk, and a new model over it.
        const UserDefaults reread(UserDefaults::standard().filePath());
        QCOMPARE(reread.string(modelKey("baseURL")), server.baseUrl().toString());
        QCOMPARE(reread.string(modelKey("checkpoint")), QStringLiteral("dreamshaper_8.safetensors"));
        QCOMPARE(reread.string(modelKey("width")), QStringLiteral("1536"));
        QCOMPARE(reread.string(modelKey("randomSeed")), QStringLiteral("true"));
        // All settings are written, not only those the test changed.
        for (const QString &name : modelSettingNames)
            QVERIFY2(reread.contains(modelKey(name)), qPrintable(name));
        const ComfyStudioModel restarted;
        QCOMPARE(restarted.baseURLString(), server.baseUrl().toString());
        QCOMPARE(restarted.selectedCheckpoint(), QStringLiteral("dreamshaper_8.safetensors"));
        QCOMPARE(restarted.prompt(), modelDefaultPrompt);
        QCOMPARE(restarted.negativePrompt(), modelDefaultNegative);
        QCOMPARE(restarted.width(), 1536);
        QCOMPARE(restarted.height(), 1024);
        QCOMPARE(restarted.steps(), 24);
        QCOMPARE(restarted.cfg(), 7.0);
        QCOMPARE(restarted.sampler(), QStringLiteral("euler"));
        QCOMPARE(restarted.scheduler(), QStringLiteral("normal"));
        QCOMPARE(restarted.seed(), 0);
        QCOMPARE(restarted.randomizeSeed(), true);

        // A selection that is still listed stays.
        model->setSelectedCheckpoint(QStringLiteral("sd_xl_base_1.0.safetensors"));
        QCoro::waitFor(model->probe());
        QCOMPARE(model->selectedCheckpoint(), QStringLiteral("sd_xl_base_1.0.safetensors"));
        // No request reached a route the script did not set up.
        QVERIFY(server.unexpected().isEmpty());
    }

    void probeWithAnEmptyListStaysOnline()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).respond(200, "[]");
        server.on("GET", QStringLiteral("/prompt")).respond(200, "{}");
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("kept.safetensors"));
        QCoro::waitFor(model->probe());
        QCOMPARE(model->state(), ComfyConnectionState::online("Online"));
        // An empty list clears the selection, yet the probe stays online. A queue body of "{}"
        // gives plain "Online" with no count.
        QCOMPARE(model->selectedCheckpoint(), QString());
    }

    void failedProbeKeepsTheOldList_data()
    {
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("list 500") << "/models/checkpoints" << 500 << QByteArray("boom") << "HTTP 500: boom";
        QTest::newRow("queue 404") << "/prompt" << 404 << QByteArray("Not Found") << "HTTP 404: Not Found";
        // Bytes that are not JSON. Only a non-empty message is required.
        QTest::newRow("list garbage") << "/models/checkpoints" << 200 << QByteArray("\xff\xfe<html>") << QString();
        // Valid JSON that is not an object still fails the probe.
        QTest::newRow("queue number") << "/prompt" << 200 << QByteArray("5") << QString();
    }

    void failedProbeKeepsTheOldList()
    {
        QFETCH(QString, failingPath);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeHttpServer server;
        scriptFinishedRun(server);
        auto model = modelRigFor(server);
        QCoro::waitFor(model->probe());
        const QStringList before = model->checkpoints();
        model->setPrompt(QStringLiteral("edited"));
        // After one good probe, only this endpoint's answer is replaced.
        server.on("GET", failingPath).clear().respond(status, body);
        QCoro::waitFor(model->probe());
        QCOMPARE(model->state().kind(), ComfyConnectionState::Kind::Offline);
        if (!expected.isEmpty())
            QCOMPARE(model->state().message(), expected);
        QVERIFY(!model->state().message().isEmpty());
        // A failed probe keeps the earlier list, and an edit made before it is still saved.
        QCOMPARE(model->checkpoints(), before);
        QCOMPARE(UserDefaults::standard().string(modelKey("prompt")), QStringLiteral("edited"));
    }

    void unusableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no scheme") << "localhost:8188";
        QTest::newRow("ftp") << "ftp://x";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("empty") << "";
        // 10 KB of letters with no scheme.
        QTest::newRow("10 KB of letters") << QString(10 * 1024, QLatin1Char('h'));
    }

    void unusableAddresses()
    {
        QFETCH(QString, address);
        ComfyStudioModel model;
        model.setBaseURLString(address);
        QCoro::waitFor(model.probe());
        // An unusable address fails the probe with no request sent, and it is never stored.
        QCOMPARE(model.state(), ComfyConnectionState::offline("Invalid ComfyUI URL"));
        QVERIFY(!UserDefaults::standard().contains(modelKey("baseURL")));
        model.setSelectedCheckpoint(QStringLiteral("x.safetensors"));
        QCoro::waitFor(model.generate());
        // generate reports the same text, as a failure rather than offline.
        QCOMPARE(model.state(), ComfyConnectionState::failed("Invalid ComfyUI URL"));
        QVERIFY(!UserDefaults::standard().contains(modelKey("baseURL")));
        QCoro::waitFor(model.stop());
        // stop leaves that failed state in place.
        QCOMPARE(model.state(), ComfyConnectionState::failed("Invalid ComfyUI URL"));
    }

    void addressWithBlanksIsTrimmedForUseOnly()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        auto model = modelRigFor(server);
        const QString padded = "  " + server.baseUrl().toString() + "  \n";
        model->setBaseURLString(padded);
        QCoro::waitFor(model->probe());
        QCOMPARE(model->state(), ComfyConnectionState::online("Online · queue 2"));
        // The address is trimmed for requests only; the padded text is what stays stored.
        QCOMPARE(UserDefaults::standard().string(modelKey("baseURL")), padded);
    }

    void checkpointFallback()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        auto model = modelRigFor(server);
        model->setRandomizeSeed(false);
        QCoro::waitFor(model->generate());
        // No selection and an empty list: the run fails before anything is posted.
        QCOMPARE(model->state(), ComfyConnectionState::failed(modelNoCheckpoint));
        QVERIFY(server.requestsTo(QStringLiteral("/prompt")).isEmpty());

        model->setCheckpoints({QStringLiteral("first.safetensors"), QStringLiteral("second.safetensors")});
        QCoro::waitFor(model->generate());
        // With a list but no selection, the first listed checkpoint goes into node "4", and the
        // selection stays empty.
        QCOMPARE(modelInput(modelSubmittedGraph(server), "4", "ckpt_name").toString(), QStringLiteral("first.safetensors"));
        QCOMPARE(model->selectedCheckpoint(), QString());
    }

    void submittedGraphMatchesTheGoldenDocument()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("sd_xl_base_1.0.safetensors"));
        QCoro::waitFor(model->generate());
        const auto posts = server.requestsTo(QStringLiteral("/prompt"));
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().json();
        // Defaults, the chosen checkpoint and the fixed seed must reproduce the golden workflow
        // exactly.
        QCOMPARE(body.value(QStringLiteral("prompt")).toObject(), fixtureObject("wire/comfyui-workflow.json"));
        const QString clientID = body.value(QStringLiteral("client_id")).toString();
        // client_id must parse as a UUID.
        QVERIFY2(!QUuid::fromString(clientID).isNull(), qPrintable(clientID));
        // Random seed is on by default, so the drawn 123456789 is written back to the model and
        // the file.
        QCOMPARE(model->seed(), 123456789);
        QCOMPARE(UserDefaults::standard().string(modelKey("seed")), QStringLiteral("123456789"));
    }

    void graphClampsSizesStepsAndSeed_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("sentWidth");
        QTest::addColumn<int>("sentSteps");
        QTest::addColumn<int>("sentSeed");
        // Each row gives width, steps and seed, then what is sent. 1001 goes out as 1000, widths
        // under 64 as 64, steps 0 as 1 and seed -5 as 0.
        QTest::newRow("1001, 0, -5") << 1001 << 0 << -5 << 1000 << 1 << 0;
        QTest::newRow("30, 1, 7") << 30 << 1 << 7 << 64 << 1 << 7;
        QTest::newRow("-100, 2, max") << -100 << 2 << 2147483647 << 64 << 2 << 2147483647;
        QTest::newRow("2048, 80, 0") << 2048 << 80 << 0 << 2048 << 80 << 0;
    }

    void graphClampsSizesStepsAndSeed()
    {
        QFETCH(int, width);
        QFETCH(int, steps);
        QFETCH(int, seed);
        QFETCH(int, sentWidth);
        QFETCH(int, sentSteps);
        QFETCH(int, sentSeed);
        FakeHttpServer server;
        scriptFinishedRun(server);
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        model->setRandomizeSeed(false);
        model->setWidth(width);
        model->setHeight(width);
        model->setSteps(steps);
        model->setSeed(seed);
        QCoro::waitFor(model->generate());
        const QJsonObject graph = modelSubmittedGraph(server);
        QCOMPARE(modelInput(graph, "5", "width").toInt(), sentWidth);
        QCOMPARE(modelInput(graph, "5", "height").toInt(), sentWidth);
        QCOMPARE(modelInput(graph, "3", "steps").toInt(), sentSteps);
        QCOMPARE(modelInput(graph, "3", "seed").toInteger(), sentSeed);
        // The clamped seed is kept by the model, while the width keeps its unclamped value.
        QCOMPARE(model->seed(), sentSeed);
        QCOMPARE(model->width(), width);
    }

    void randomSeedIsDrawnWithinRange()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        UserDefaults::standard().setValue(modelKey("baseURL"), server.baseUrl().toString());
        // With no fixed seed source, real draws are made. The negative starting seed must not leak
        // into a graph.
        ComfyStudioModel model;
        model.setSleep(ModelCountingSleep{}.function());
        model.setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        model.setSeed(-1);
        QSet<int> seeds;
        for (int run = 0; run < 3; ++run) {
            QCoro::waitFor(model.generate());
            const qint64 sent = modelInput(modelSubmittedGraph(server), "3", "seed").toInteger();
            QVERIFY(sent >= 0 && sent <= 2147483647);
            QCOMPARE(model.seed(), sent);
            QCOMPARE(UserDefaults::standard().string(modelKey("seed")), QString::number(sent));
            seeds.insert(int(sent));
        }
        // At least two of the three draws differ.
        QVERIFY(seeds.size() > 1);
    }

    void runStatesFromSubmitToComplete()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        const QString historyPath = QStringLiteral("/history/") + fixturePromptID;
        // Six empty answers, then the finished history: seven history requests in all.
        server.on("GET", historyPath)
            .clear()
            .respond(200, "{}")
            .respond(200, "{}")
            .respond(200, "{}")
            .respond(200, "{}")
            .respond(200, "{}")
            .respond(200, "{}")
            .respond(200, fixture("wire/comfyui-history.json"));
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        QCoro::waitFor(model->generate());
        // The queue number comes from the POST answer, and the id is cut to its first eight
        // characters. Across six empty polls only the 3s and 6s running texts appear.
        const QList<ComfyConnectionState> expected{
            ComfyConnectionState::running("Submitting workflow"), ComfyConnectionState::running("Queued #3 · 5f1e0c6a"),
            ComfyConnectionState::running("Running · 5f1e0c6a · 3s"),
            ComfyConnectionState::running("Running · 5f1e0c6a · 6s"), ComfyConnectionState::complete("Complete · 3 outputs")};
        QCOMPARE(*model.states, expected);
        QCOMPARE(model->currentPromptID(), std::optional<QString>(fixturePromptID));
        QCOMPARE(model->queueNumber(), std::optional<int>(3));
        QCOMPARE(model->images().size(), 3);
        for (const auto &result : model->images())
            QVERIFY(result.image.has_value());
        QCOMPARE(server.requestsTo(historyPath).size(), 7);
        // The summary's first line reports the completed flag.
        QVERIFY(model->rawHistorySummary().startsWith(QLatin1String("completed=true\n")));
    }

    // Twenty big renders: each is decoded away from the window and kept at
    // a card's size, and only a bounded number are held, so the studio's
    // memory stays near where it started.
    void bigRendersStayCardSizedAndOffTheWindow()
    {
        // A 5000 by 5000 gradient, some megabytes as PNG.
        const QByteArray png = largePng(5000);
        FakeHttpServer server;
        scriptFinishedRun(server);
        server.on("GET", "/history/" + fixturePromptID).clear().respond(200, historyWithPictures(20));
        server.on("GET", "/view").clear().respond(200, png, "image/png");
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        // Resident memory is sampled every 10 ms for the whole run.
        const qint64 before = residentKiB();
        qint64 peak = before;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] { peak = std::max(peak, residentKiB()); });
        sampler.start(10);
        GuiLatencyProbe latency;
        QCoro::waitFor(model->generate());
        sampler.stop();
        peak = std::max(peak, residentKiB());
        QCOMPARE(model->state(), ComfyConnectionState::complete("Complete · 20 outputs"));
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
        QCOMPARE(server.requestsTo("/view").size(), 20);
        // Every result has a picture, but only heldPictures keep an image, each at card size.
        QCOMPARE(model->heldPictureCount(), ComfyStudioModel::heldPictures);
        int held = 0;
        for (const ComfyImageResult &result : model->images()) {
            QVERIFY(result.hasPicture);
            if (result.image) {
                ++held;
                QCOMPARE(result.image->size(), QSize(ComfyUIClient::cardPictureSide, ComfyUIClient::cardPictureSide));
            }
        }
        QCOMPARE(held, ComfyStudioModel::heldPictures);
#ifndef DZ_UNDER_SANITIZER
        // The address sanitizer keeps freed blocks from reuse; the figure
        // means something only with the ordinary allocator.
        QVERIFY2(peak - before < 150 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - before)));
#endif
    }

    void completionTexts_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<ComfyConnectionState>("expected");
        // Singular "output" for one image.
        QTest::newRow("one") << QByteArray(R"({"outputs": {"9": {"images": [{"filename": "a.png"}]}}})")
                             << ComfyConnectionState::complete("Complete · 1 output");
        QTest::newRow("none") << QByteArray(R"({"outputs": {}})")
                              << ComfyConnectionState::complete("Complete · no image outputs found");
        // Outputs or status of the wrong type count as no outputs rather than a failure.
        QTest::newRow("outputs of wrong type") << QByteArray(R"({"outputs": ["x"], "status": 3})")
                                               << ComfyConnectionState::complete("Complete · no image outputs found");
        QTest::newRow("completed true, none")
            << QByteArray(R"({"outputs": {}, "status": {"completed": true}})")
            << ComfyConnectionState::complete("Complete · no image outputs found");
        // Only a boolean false for completed fails the run; the text "false" does not.
        QTest::newRow("not completed") << QByteArray(R"({"outputs": {}, "status": {"completed": false}})")
                                       << ComfyConnectionState::failed("Run did not complete");
        QTest::newRow("completed as text") << QByteArray(R"({"outputs": {}, "status": {"completed": "false"}})")
                                           << ComfyConnectionState::complete("Complete · no image outputs found");
    }

    void completionTexts()
    {
        QFETCH(QByteArray, entry);
        QFETCH(ComfyConnectionState, expected);
        FakeHttpServer server;
        scriptFinishedRun(server);
        server.on("GET", "/history/" + fixturePromptID)
            .clear()
            .respond(200, "{\"" + fixturePromptID.toUtf8() + "\": " + entry + "}");
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        QCoro::waitFor(model->generate());
        QCOMPARE(model->state(), expected);
    }

    void interruptedHistoryIsNoSuccess()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        server.on("GET", "/history/" + fixturePromptID).clear().respond(200, fixture("wire/comfyui-history-interrupted.json"));
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        QCoro::waitFor(model->generate());
        QCOMPARE(model->state(), ComfyConnectionState::failed("Run did not complete"));
        QVERIFY(model->images().isEmpty());
        // After the completed line comes the first kept message of the interrupted fixture.
        QVERIFY(model->rawHistorySummary().startsWith(QLatin1String("completed=false\n[\"execution_start\"")));
    }

    void queuedWithoutNumber()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        // An answer with a prompt_id but no number.
        server.on("POST", QStringLiteral("/prompt")).clear().respond(200, R"({"prompt_id": "abcdefghijkl"})");
        server.on("GET", QStringLiteral("/history/abcdefghijkl")).respond(200, R"({"abcdefghijkl": {"outputs": {}}})");
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        QCoro::waitFor(model->generate());
        // Without a number the text drops the "#", and the id is cut to "abcdefgh".
        QVERIFY(model.states->contains(ComfyConnectionState::running("Queued · abcdefgh")));
        QVERIFY(!model->queueNumber());
    }

    void historyThatNeverComesTimesOut()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        const QString historyPath = "/history/" + fixturePromptID;
        server.on("GET", historyPath).clear().respond(200, "{}");
        UserDefaults::standard().setValue(modelKey("baseURL"), server.baseUrl().toString());
        ComfyStudioModel model;
        ModelCountingSleep sleep;
        model.setSleep(sleep.function());
        model.setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        QCoro::waitFor(model.generate());
        QCOMPARE(model.state(), ComfyConnectionState::failed("Timed out waiting for ComfyUI history."));
        // History never arrives: 180 polls, each after one counted one-second wait, then the
        // timeout.
        QCOMPARE(server.requestsTo(historyPath).size(), 180);
        QCOMPARE(*sleep.calls, 180);
    }

    void failuresDuringARun_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("submit rejected") << "/prompt" << 200 << QByteArray(R"({"error": "bad"})")
                                         << "Workflow rejected: bad";
        // A body that is not text leaves the HTTP reason phrase as the message.
        QTest::newRow("submit 503") << "/prompt" << 503 << QByteArray("\xff\xfe") << "HTTP 503: Service Unavailable";
        QTest::newRow("history 500") << "/history/" + fixturePromptID << 500 << QByteArray("oops") << "HTTP 500: oops";
        QTest::newRow("history garbage") << "/history/" + fixturePromptID << 200 << QByteArray("<html>") << QString();
    }

    void failuresDuringARun()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeHttpServer server;
        scriptFinishedRun(server);
        // Submission is a POST to /prompt; history is a GET.
        server.on(path == "/prompt" ? "POST" : "GET", path).clear().respond(status, body);
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        QCoro::waitFor(model->generate());
        QCOMPARE(model->state().kind(), ComfyConnectionState::Kind::Failed);
        if (!expected.isEmpty())
            QCOMPARE(model->state().message(), expected);
        QVERIFY(!model->state().message().isEmpty());
    }

    void stopDuringARun()
    {
        FakeHttpServer server;
        scriptFinishedRun(server);
        server.on("POST", QStringLiteral("/interrupt")).respond(200, "");
        const QString historyPath = "/history/" + fixturePromptID;
        // The server answers the first polls slowly, so stop lands mid-run.
        server.on("GET", historyPath).clear().respond(200, "{}").after(400ms);
        auto model = modelRigFor(server);
        model->setSelectedCheckpoint(QStringLiteral("c.safetensors"));
        // Not awaited, so the test can call stop while the run goes on.
        model->generate();
        QTRY_VERIFY(model->state().message().startsWith(QLatin1String("Queued")));
        QCoro::waitFor(model->stop());
        // stop posts one interrupt and shows "Interrupted" as a failure.
        QCOMPARE(model->state(), ComfyConnectionState::failed("Interrupted"));
        QCOMPARE(server.requestsTo(QStringLiteral("/interrupt")).size(), 1);
        // The poll runs on and replaces it with its next update.
        QTRY_VERIFY(model->state().kind() == ComfyConnectionState::Kind::Running);
        // The still-running poll then overwrites "Interrupted" with a running text.
        QVERIFY2(model->state().message().startsWith(QStringLiteral("Running · 5f1e0c6a")), qPrintable(model->state().message()));
    }

    void stopFailureShowsItsText()
    {
        FakeHttpServer server;
        // Only the interrupt route exists; stop needs no probe first.
        server.on("POST", QStringLiteral("/interrupt")).respond(500, "no");
        auto model = modelRigFor(server);
        QCoro::waitFor(model->stop());
        QCOMPARE(model->state(), ComfyConnectionState::failed("HTTP 500: no"));
    }

    void compactSummary_data()
    {
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QString>("expected");
        QTest::newRow("five messages") << QByteArray(R"({"status": {"completed": true, "messages": [
                ["a", {}], ["b", {"x": 1}], ["c", {"y": [1, 2]}], ["d", "text"], ["e", null]]}})")
                                       << "completed=true\n[\"b\",{\"x\":1}]\n[\"c\",{\"y\":[1,2]}]\n[\"d\",\"text\"]\n[\"e\",null]";
        QTest::newRow("no status") << QByteArray("{}") << "completed=unknown\n";
        QTest::newRow("false, no messages") << QByteArray(R"({"status": {"completed": false}})") << "completed=false\n";
        QTest::newRow("messages not lists") << QByteArray(R"({"status": {"completed": 1, "messages": [["a"], "b"]}})")
                                            << "completed=unknown\n";
        QTest::newRow("status not object") << QByteArray(R"({"status": [true]})") << "completed=unknown\n";
    }

    void compactSummary()
    {
        QFETCH(QByteArray, history);
        QFETCH(QString, expected);
        QCOMPARE(ComfyStudioModel::compactSummary(QJsonDocument::fromJson(history).object()), expected);
    }

    void stateEqualityIsCaseAndText()
    {
        QCOMPARE(ComfyConnectionState::online("a"), ComfyConnectionState::online("a"));
        QVERIFY(ComfyConnectionState::online("a") != ComfyConnectionState::offline("a"));
        QVERIFY(ComfyConnectionState::online("a") != ComfyConnectionState::online("b"));
        // A default-built state equals idle.
        QCOMPARE(ComfyConnectionState::idle(), ComfyConnectionState());
        ComfyImageResult one{QUuid::createUuid(), "a.png", "", "output", QUrl("http://x/view"), std::nullopt};
        ComfyImageResult two = one;
        QCOMPARE(one, two);
        // The decoded image takes part in equality.
        two.image = QImage(2, 2, QImage::Format_RGB32);
        QVERIFY(one != two);
    }
};

DZ_TEST(ComfyStudioModelTest)

#include "tst_ComfyStudioModel.moc"
