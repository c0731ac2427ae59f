/*
 * Tests the on-device chat model that runs on this machine's Ollama server. Each call to
 * localServerListed recomputes availability and the chosen model from that listing alone. respond
 * then sends one non-streaming chat request to the ollamaMac endpoint, which the tests point at a
 * FakeHttpServer so they can check the body sent and the error text returned. The shared
 * four-model listing and NamedModel set up what the server offers and which model the user picked.
 * Each respond test supplies a listing first, so the request can name a model.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Platform/Endpoints.h"
#include "Platform/OllamaOnDeviceModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using ServedModel = SystemLanguageModel::ServedModel;
using Reason = SystemLanguageModel::UnavailableReason;

namespace {

// Fields go in aggregate order: name, size in bytes (nullopt when unknown), then model families.
ServedModel served(const QString &name, std::optional<qint64> size, const QStringList &families = {})
{
    return {name, size, families};
}

// The machine of the shared fixture: an embedding model and a cloud model,
// both smaller than the 3 B chat model, and a 7 B chat model.
const QList<ServedModel> fourModels{
    served("nomic-embed-text:latest", 274302450, {"nomic-bert"}),
    served("qwen2.5:7b", 4683087332, {"qwen2"}),
    served("qwen2.5:3b", 1929912432, {"qwen2"}),
    served("glm-4.6:cloud", 384),
};

// Names the model the user picked in the endpoint table for one test.
struct NamedModel
{
    // Scoped pick: the constructor writes the name into the endpoint table and the destructor
    // writes an empty override, so the pick does not carry over to later listings in the same
    // test.
    explicit NamedModel(const QString &name) { TempHome::overrideEndpoint(Endpoints::onDeviceModel, name); }
    ~NamedModel() { TempHome::overrideEndpoint(Endpoints::onDeviceModel, QString()); }
};

QJsonObject chatMessage(const QString &role, const QString &content)
{
    return {{"role", role}, {"content", content}};
}

QString fixtureReply()
{
    // DZ_FIXTURES_DIR is a string literal joined at compile time; this is the file the fake server
    // answers with, so the expected text comes from the fixture rather than being repeated here.
    QFile file(QStringLiteral(DZ_FIXTURES_DIR "/wire/ollama-chat-final.json"));
    file.open(QIODevice::ReadOnly);
    // Follows message.content; a missing key anywhere along the Qt JSON chain yields an empty
    // string rather than an error.
    return QJsonDocument::fromJson(file.readAll()).object().value("message").toObject().value("content").toString();
}

} // namespace

// The on-device model on a machine without one in its operating system: a
// chat model of this machine's Ollama, chosen from each listing.
class OllamaOnDeviceModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Availability is the state of the last listing: each listing chooses again.
    void availabilityFollowsEachListing()
    {
        OllamaOnDeviceModel model;
        QCOMPARE(model.platformUnsupportedReason(), QString());
        QVERIFY(model.runsOnLocalModelServer());
        // Checks all three signs of unavailability together: not available, the expected reason,
        // and no model named as in use.
        const auto unavailableFor = [&](Reason reason) {
            return !model.availability().isAvailable && model.availability().reason == reason
                   && model.modelInUse().isEmpty();
        };
        // Before any listing has arrived the reason is ModelNotReady, which is distinct from the
        // reasons a listing can give.
        QVERIFY(unavailableFor(Reason::ModelNotReady));

        // The 3b model is expected even though the embedding and cloud entries are smaller and the
        // 7b is also a qwen2 chat model.
        model.localServerListed(fourModels);
        QVERIFY(model.availability().isAvailable);
        QCOMPARE(model.modelInUse(), QStringLiteral("qwen2.5:3b via this machine's Ollama"));
        // nullopt means no listing came back at all, reported as NoLocalModelServer and not as an
        // empty install.
        model.localServerListed(std::nullopt);
        QVERIFY(unavailableFor(Reason::NoLocalModelServer));
        // Only the embedding and cloud entries remain, so no chat model is left to choose.
        model.localServerListed(QList{fourModels[0], fourModels[3]});
        QVERIFY(unavailableFor(Reason::NoChatModelInstalled));
        {
            // The named model is absent from the listing, so it is unavailable even though other
            // chat models are present.
            NamedModel named(QStringLiteral("mistral:7b"));
            model.localServerListed(fourModels);
            QVERIFY(unavailableFor(Reason::NamedModelNotInstalled));
        }
        // Outside the NamedModel scope the choice is automatic again, and an entry with no
        // families still counts as a chat model.
        model.localServerListed(QList{served("llama3.2:1b", 1321098329)});
        QCOMPARE(model.modelInUse(), QStringLiteral("llama3.2:1b via this machine's Ollama"));
    }

    void respondSendsOneFreshChatRequest()
    {
        FakeHttpServer ollama;
        ollama.on("POST", "/api/chat").respondFile(DZ_FIXTURES_DIR "/wire/ollama-chat-final.json");
        // The endpoint is overridden before the model is built and used, so the request goes to
        // the fake server.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        OllamaOnDeviceModel model;
        model.localServerListed(fourModels);

        const auto reply =
            QCoro::waitFor(model.respond(QStringLiteral("Revise this."), QStringLiteral("You are Designer.")));
        QVERIFY2(reply.succeeded(), qPrintable(reply.errorDescription));
        QCOMPARE(*reply.content, fixtureReply());
        // Exactly one request: the first respond makes no retry or extra call to the server.
        QCOMPARE(ollama.requests().size(), 1);
        const FakeHttpServer::Request sent = ollama.requests().constFirst();
        QCOMPARE(sent.target, QStringLiteral("/api/chat"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body = sent.json();
        QCOMPARE(body.value("model").toString(), QStringLiteral("qwen2.5:3b"));
        // stream false asks for a single JSON reply rather than chunks.
        QCOMPARE(body.value("stream"), QJsonValue(false));
        QCOMPARE(body.value("messages").toArray(),
                 QJsonArray({chatMessage("system", "You are Designer."), chatMessage("user", "Revise this.")}));

        // No instructions, no system message; nothing of the first call comes along.
        const auto second = QCoro::waitFor(model.respond(QStringLiteral("Again."), std::nullopt));
        QVERIFY(second.succeeded());
        QCOMPARE(ollama.requests().size(), 2);
        QCOMPARE(ollama.requests().constLast().json().value("messages").toArray(),
                 QJsonArray({chatMessage("user", "Again.")}));
        // No request reached a path without a route.
        QVERIFY(ollama.unexpected().isEmpty());
    }

    void respondReportsFailuresInTheTransportsWords_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");
        // A 500 is reported by its status, not by the error text in its body.
        QTest::newRow("500") << "500" << "HTTP 500";
        QTest::newRow("not JSON") << "html" << "unreadable reply from this machine's Ollama";
        QTest::newRow("no message") << "no message" << "unreadable reply from this machine's Ollama";
        // A 200 carrying an error field passes Ollama's own message through unchanged.
        QTest::newRow("an error of Ollama's") << "error" << "model requires more system memory (5.6 GiB)";
        // With the 300 ms timeout given below, a server that never answers is reported as 0.3 s.
        QTest::newRow("silence") << "silence" << "timeout after 0.3s";
    }
    void respondReportsFailuresInTheTransportsWords()
    {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        FakeHttpServer ollama;
        auto &route = ollama.on("POST", "/api/chat");
        if (answer == "500")
            route.respond(500, R"({"error":"llama runner process has terminated"})");
        else if (answer == "html")
            route.respond(200, "<html>Bad gateway</html>", "text/html");
        else if (answer == "no message")
            route.respond(200, R"({"model":"qwen2.5:3b","done":true})");
        else if (answer == "error")
            route.respond(200, R"json({"error":"model requires more system memory (5.6 GiB)"})json");
        else
            route.neverAnswer();
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        // The short timeout keeps the silence row quick; the other rows answer at once.
        OllamaOnDeviceModel model(300ms);
        model.localServerListed(fourModels);

        const auto reply = QCoro::waitFor(model.respond(QStringLiteral("Revise this."), std::nullopt));
        QVERIFY(!reply.succeeded());
        QCOMPARE(reply.errorDescription, error);
        // One request in every row: a failure is never retried.
        QCOMPARE(ollama.requests().size(), 1);
    }
};

DZ_TEST(OllamaOnDeviceModelTest)
#include "tst_OllamaOnDeviceModel.moc"
