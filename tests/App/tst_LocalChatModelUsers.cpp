/*
 * Checks which model name each of five features posts to this machine's fake Ollama server. With
 * the endpoints file's on-device choice empty the answer must be the 3 B chat model, and with it
 * set to the 7 B model it must be that one. Each data row sets the choice, builds a Machine whose
 * fakes and refreshed catalog stand for this machine and a LAN machine, and drives one feature
 * until it has posted. Every posted model name must then equal the expected one, the LAN server
 * must have had no generate request, and this machine's server must have seen no unexpected
 * request.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/LiveDesignService.h"
#include "DesignProjects/VariantsService.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Souls/DriftBridgeService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Picks the feature a data row drives. It becomes a test-data column through Q_DECLARE_METATYPE
// below.
enum class User { onDeviceModel, reviewer, variants, livePreview, driftBridge };

// This machine's Ollama as the on-device fixture lists it (an embedding
// model and a cloud name, each smaller than the 3 B chat model, and a 7 B
// chat model), a LAN machine with a model of its own, and the real catalog,
// cluster client and fallback responder behind each feature.
struct Machine
{
    // Two loopback addresses keep this machine and the LAN machine apart as separate hosts.
    FakeHttpServer here{QStringLiteral("127.0.0.1")};
    FakeHttpServer lan{QStringLiteral("127.0.0.2")};
    OllamaCatalogService catalog;
    ClusterClient cluster;
    BundledLLMService bundled;

    Machine()
    {
        // The endpoints point at the fakes before the catalog refresh at the end of the
        // constructor reads them.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, here.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, lan.baseUrl().toString());
        here.on("GET", "/api/tags").respondFile(DZ_FIXTURES_DIR "/wire/ollama-tags-on-device.json");
        lan.on("GET", "/api/tags").respondJson(
            {{"models", QJsonArray{QJsonObject{{"name", "o-designer:latest"}, {"size", 100}}}}});
        here.on("POST", "/api/generate")
            .respondJson({{"model", "m"}, {"response", "```html\n<main>a design</main>\n```"}, {"done", true}});
        here.on("POST", "/api/chat").respondFile(DZ_FIXTURES_DIR "/wire/ollama-chat-final.json");
        // The refresh is awaited here, so each feature starts with the models already listed.
        QCoro::waitFor(catalog.refresh());
    }

    // The models this machine's server was asked, in order.
    QStringList asked() const
    {
        QStringList models;
        // Only POSTs count, so the catalog's GET of /api/tags never appears as a model asked, and
        // the order of requests is kept.
        for (const FakeHttpServer::Request &request : here.requests()) {
            if (request.method == "POST")
                models << request.json().value("model").toString();
        }
        return models;
    }
};

} // namespace

// Needed for QTest::addColumn<User> and QFETCH to carry the enum.
Q_DECLARE_METATYPE(User)

// The five features that ask a chat model of this machine reach the one
// the shared choice names, and never the embedding model, the cloud name or
// a LAN machine's model.
class LocalChatModelUsersTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { QDir(QDir(AppPaths::claudeRoot()).filePath("data/lora-train")).removeRecursively(); }

    void eachUserAsksTheChosenModel_data()
    {
        QTest::addColumn<User>("user");
        QTest::addColumn<QString>("named"); // the endpoints file's onDeviceModel entry
        QTest::addColumn<QString>("asked");
        const QList<std::pair<const char *, User>> users{{"on-device model", User::onDeviceModel},
                                                          {"Reviewer", User::reviewer},
                                                          {"variants", User::variants},
                                                          {"live preview", User::livePreview},
                                                          {"drift bridge", User::driftBridge}};
        for (const auto &[name, user] : users) {
            // Two rows per feature give ten rows in all. An empty choice must reach qwen2.5:3b,
            // and a named qwen2.5:7b must reach itself.
            QTest::addRow("%s, the smallest chat model", name) << user << QString() << "qwen2.5:3b";
            QTest::addRow("%s, the endpoints file's choice", name) << user << "qwen2.5:7b" << "qwen2.5:7b";
        }
    }
    void eachUserAsksTheChosenModel()
    {
        QFETCH(User, user);
        QFETCH(QString, named);
        QFETCH(QString, asked);
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, named);
        Machine machine;
        // Declared after machine so it is destroyed first, while the catalog, cluster and
        // responder it was attached to still exist.
        std::unique_ptr<QObject> feature;
        switch (user) {
        case User::onDeviceModel: {
            auto *onDevice = new AppleIntelligenceService;
            feature.reset(onDevice);
            onDevice->attachOllamaCatalog(&machine.catalog);
            onDevice->probeAvailability();
            QVERIFY(!QCoro::waitFor(onDevice->respond(QStringLiteral("Revise this."))).isEmpty());
            break;
        }
        case User::reviewer: {
            auto *critic = new DesignCritic;
            feature.reset(critic);
            critic->attach(&machine.cluster, &machine.catalog, &machine.bundled);
            // A short settle delay lets the review start within the 20 s wait.
            critic->setSettleDelay(10ms);
            critic->onDesignChanged(QStringLiteral("<main><h1>Pricing</h1></main>"));
            // Waits both for a request and for the analysis to end, so every request of the run is
            // counted.
            QTRY_VERIFY_WITH_TIMEOUT(!machine.asked().isEmpty() && !critic->isAnalyzing(), 20000);
            break;
        }
        case User::variants: {
            auto *variants = new VariantsService;
            feature.reset(variants);
            variants->attach(&machine.cluster, &machine.catalog, &machine.bundled);
            QCoro::waitFor(variants->generate(QStringLiteral("a pricing page")));
            // Each of the three variants must be labelled with the expected model.
            QCOMPARE(variants->variants().size(), 3);
            for (const DesignVariant &variant : variants->variants())
                QCOMPARE(variant.modelLabel, asked);
            break;
        }
        case User::livePreview: {
            auto *toolbar = new DesignToolbarState(&machine.catalog);
            toolbar->setLiveMode(true);
            auto *live = new LiveDesignService;
            feature.reset(live);
            live->attach(&machine.cluster, &machine.catalog, &machine.bundled, toolbar);
            live->setQuietTime(10ms);
            live->onBriefChanged(QStringLiteral("a pricing page"));
            QTRY_VERIFY_WITH_TIMEOUT(!machine.asked().isEmpty() && !live->isGenerating(), 20000);
            break;
        }
        case User::driftBridge: {
            auto *drift = new DriftBridgeService;
            feature.reset(drift);
            drift->attach(&machine.cluster, &machine.catalog);
            QCoro::waitFor(drift->captureCounterExamples(QStringLiteral("designer"), QString(), 5));
            break;
        }
        }
        // Clears the override so the choice does not reach whatever runs next.
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, QString());
        const QStringList models = machine.asked();
        QVERIFY(!models.isEmpty());
        // QStringList(n, asked) repeats the expected name n times, so two requests must read
        // ["qwen2.5:3b","qwen2.5:3b"].
        QCOMPARE(models, QStringList(models.size(), asked));
        // The LAN machine's model must never get a generate request, whichever feature asked.
        QVERIFY(machine.lan.requestsTo(QStringLiteral("/api/generate")).isEmpty());
        QVERIFY(machine.here.unexpected().isEmpty());
    }
};

DZ_TEST(LocalChatModelUsersTest)
#include "tst_LocalChatModelUsers.moc"
