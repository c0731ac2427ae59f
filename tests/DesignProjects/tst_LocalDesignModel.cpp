/*
 * Tests LocalDesignModel::call against scripted fakes. DesignModelFakes provides a cluster and a
 * catalog, and each test sets the model listing and how /api/generate answers. callNow then runs
 * the call synchronously. The tests check the exact JSON request, which listed model is chosen,
 * and when nothing is sent. They also check how statuses, bodies and transport failures become a
 * Reply, a NoLocalModel or a ModelCallError. The fenced-block extraction the design services share
 * and the three callers' time-outs are pinned here too.
 */
#include "DesignModelFakes.h"

#include "support/TestMain.h"

#include "Chat/HTMLCodeExtractor.h"
#include "DesignProjects/LocalDesignModel.h"
#include "Models/OllamaModelOrder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using LocalDesignModel::NoLocalModel;
using LocalDesignModel::Outcome;
using LocalDesignModel::Reply;

namespace {

// Blocks on the coroutine with QCoro::waitFor so each test can read the Outcome directly. The
// defaults are a short prompt, a 20 s time-out and an empty CancelToken, so only the time-out and
// cancellation cases pass their own.
Outcome callNow(DesignModelFakes &fakes, const QString &prompt = QStringLiteral("a card"),
                std::chrono::milliseconds timeout = 20s, CancelToken cancel = {})
{
    return QCoro::waitFor(LocalDesignModel::call({&fakes.cluster, &fakes.catalog}, prompt, timeout, cancel));
}

// Returns null for a Reply or a NoLocalModel, so QVERIFY(failureOf(...)) also serves as the check
// that the call failed.
const ModelCallError *failureOf(const Outcome &outcome)
{
    return std::get_if<ModelCallError>(&outcome);
}

} // namespace

class LocalDesignModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Pins the whole wire request: one POST with a JSON content type, exactly five top-level keys,
    // streaming off, keep_alive as a string, and only two options.
    void requestHasTheFixedShapeAndIsSentOnce()
    {
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("llama3.2:3b")});
        fakes.generate().respond(200, generateReply(QStringLiteral("<p>x</p>")));

        // The newline, doubled blanks and trailing blanks check that the prompt reaches the body
        // untrimmed and unnormalised.
        const Outcome outcome = callNow(fakes, QStringLiteral("line one\nBRIEF:  spaced  "));

        QCOMPARE(outcome, Outcome(Reply{QStringLiteral("<p>x</p>"), QStringLiteral("llama3.2:3b")}));
        QCOMPARE(fakes.generated().size(), 1);
        const FakeHttpServer::Request request = fakes.generated().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // QJsonObject::keys is sorted, so this list is alphabetical and any extra or missing key
        // fails the comparison.
        QCOMPARE(body.keys(), (QStringList{"keep_alive", "model", "options", "prompt", "stream"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("llama3.2:3b"));
        QCOMPARE(body.value("prompt").toString(), QStringLiteral("line one\nBRIEF:  spaced  "));
        QVERIFY(body.value("stream").isBool() && !body.value("stream").toBool());
        // Compared as a JSON value, so a numeric zero would not match the string "0".
        QCOMPARE(body.value("keep_alive"), QJsonValue(QStringLiteral("0")));
        QCOMPARE(body.value("options").toObject().keys(), (QStringList{"num_ctx", "num_predict"}));
        // Integers on the wire, not 4096.0.
        QVERIFY(QRegularExpression(R"("num_ctx":\s*4096[,}])").match(QString::fromUtf8(request.body)).hasMatch());
        QVERIFY(QRegularExpression(R"("num_predict":\s*768[,}])").match(QString::fromUtf8(request.body)).hasMatch());
        // Searches the raw body: no field may be serialised as null, and no think key may appear
        // at all.
        QVERIFY(!request.body.contains("null") && !request.body.contains("think"));
        // The generate request must reach only the mac fake; the lan fake must have seen none.
        QVERIFY(fakes.lan->requestsTo(QStringLiteral("/api/generate")).isEmpty());
        // A request the mac fake was not scripted for would be collected in unexpected(), so an
        // empty list means the call made no stray requests.
        QVERIFY(fakes.mac->unexpected().isEmpty());
    }

    // No chat model of this machine: nothing is sent, and the outcome says
    // what the feature tells the user instead.
    void noChatModelHereSendsNothing_data()
    {
        QTest::addColumn<QStringList>("here");
        QTest::addColumn<QString>("line");
        // The row named server down passes an empty here list and expects the line that names the
        // server, not the one about installing a model.
        QTest::newRow("server down") << QStringList() << "No local model server is answering — start Ollama.";
        // Listings of only embedding and cloud names count as having no chat model, giving the
        // install message instead.
        QTest::newRow("embedding and cloud names only")
            << QStringList{"nomic-embed-text:latest", "gpt-oss:20b-cloud", "glm-4.6:cloud"}
            << "No local chat model — install one from Browse free models";
    }
    void noChatModelHereSendsNothing()
    {
        QFETCH(QStringList, here);
        QFETCH(QString, line);
        DesignModelFakes fakes;
        // A chat model given in the second list does not rescue the call; the outcome is still
        // NoLocalModel and no generate request goes to either fake.
        fakes.list(here, {QStringLiteral("qwen3:14b")});
        QCOMPARE(callNow(fakes), Outcome(NoLocalModel{line}));
        QVERIFY(fakes.generated().isEmpty());
        QVERIFY(fakes.lan->requestsTo(QStringLiteral("/api/generate")).isEmpty());
    }

    // A listed name with a blank is asked under the part before it.
    void choiceThroughTheCatalog()
    {
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("gemma3:4b q4 (tuned)")}, {QStringLiteral("qwen3:14b")});
        fakes.generate().respond(200, generateReply(QStringLiteral("ok")));
        // The Reply keeps the full listed name, blank and all.
        QCOMPARE(callNow(fakes), Outcome(Reply{QStringLiteral("ok"), QStringLiteral("gemma3:4b q4 (tuned)")}));
        // The body carries gemma3:4b, only the text before the first blank.
        QCOMPARE(fakes.generated().first().json().value("model").toString(), QStringLiteral("gemma3:4b"));
    }

    void missingPartnersSendNothing()
    {
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("llama3.2:3b")});
        // Waits on a task built with a null cluster or a null catalog. Each gives a NoLocalModel
        // with an empty line and sends nothing.
        const auto none = [](QCoro::Task<Outcome> task) { return QCoro::waitFor(std::move(task)); };
        QCOMPARE(none(LocalDesignModel::call({nullptr, &fakes.catalog}, "p", 5s)), Outcome(NoLocalModel{}));
        QCOMPARE(none(LocalDesignModel::call({&fakes.cluster, nullptr}, "p", 5s)), Outcome(NoLocalModel{}));
        QVERIFY(fakes.generated().isEmpty());
    }

    // This machine's chat model as every local feature chooses it: never an
    // embedding model, a cloud name or a LAN model, whatever the catalog's
    // order; the endpoint table's onDeviceModel entry first.
    void theModelSentIsThisMachinesChatModel()
    {
        DesignModelFakes fakes;
        // The listing mixes an embedding model and a cloud name with two chat models; only
        // llama3.2:3b and qwen2.5:7b are candidates.
        fakes.list({QStringLiteral("nomic-embed-text:latest"), QStringLiteral("gemma3:27b-cloud"),
                    QStringLiteral("qwen2.5:7b"), QStringLiteral("llama3.2:3b")},
                   {QStringLiteral("qwen3:14b")});
        fakes.generate().respond(200, generateReply(QStringLiteral("ok")));
        callNow(fakes);
        // Switching the catalog to largest-first still picks llama3.2:3b, because the fake lists
        // equal sizes and the name breaks the tie.
        fakes.catalog.setSortMode(OllamaModelOrder::SortMode::largest);
        callNow(fakes);
        // The onDeviceModel endpoint entry overrides the catalog order, so the third call asks for
        // qwen2.5:7b.
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, QStringLiteral("qwen2.5:7b"));
        QCOMPARE(callNow(fakes), Outcome(Reply{QStringLiteral("ok"), QStringLiteral("qwen2.5:7b")}));
        // Clears the override with an empty name so it does not carry into later calls.
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, QString());
        // Three calls, three generate requests: each call sends exactly once.
        QCOMPARE(fakes.generated().size(), 3);
        // Equal sizes in the fake's listing: the name decides.
        QCOMPARE(fakes.generated().at(0).json().value("model").toString(), QStringLiteral("llama3.2:3b"));
        QCOMPARE(fakes.generated().at(1).json().value("model").toString(), QStringLiteral("llama3.2:3b"));
        QCOMPARE(fakes.generated().at(2).json().value("model").toString(), QStringLiteral("qwen2.5:7b"));
        QVERIFY(fakes.lan->requestsTo(QStringLiteral("/api/generate")).isEmpty());
    }

    // An empty failureDomain marks a row that expects a Reply. A missing response key yields an
    // empty reply rather than an error. A non-string response or a non-JSON body fails in the
    // Decoding domain. Any non-200 status fails in the Ollama domain with the HTTP code, even when
    // the body would have decoded.
    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("reply");
        QTest::addColumn<QString>("failureDomain");
        QTest::addColumn<QString>("failureText");
        QTest::newRow("response") << 200 << generateReply("<p>x</p>") << std::optional<QString>("<p>x</p>") << "" << "";
        QTest::newRow("no response key") << 200 << QByteArray(R"({"model": "m"})") << std::optional<QString>("")
                                         << "" << "";
        QTest::newRow("response of the wrong type") << 200 << QByteArray(R"({"response": 42})")
                                                    << std::optional<QString>() << "Decoding" << "";
        QTest::newRow("not JSON") << 200 << QByteArray("not json") << std::optional<QString>() << "Decoding" << "";
        QTest::newRow("404") << 404 << QByteArray("{}") << std::optional<QString>() << "Ollama" << "HTTP 404";
        QTest::newRow("500 with a valid body") << 500 << generateReply("<p>unused</p>") << std::optional<QString>()
                                               << "Ollama" << "HTTP 500";
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, reply);
        QFETCH(QString, failureDomain);
        QFETCH(QString, failureText);
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("m1")});
        fakes.generate().respond(status, body);

        const Outcome outcome = callNow(fakes);

        QCOMPARE(fakes.generated().size(), 1);
        // Reply rows return here; failure rows fall through to the error checks.
        if (reply) {
            QCOMPARE(outcome, Outcome(Reply{*reply, QStringLiteral("m1")}));
            return;
        }
        const ModelCallError *failure = failureOf(outcome);
        QVERIFY(failure);
        QCOMPARE(failure->domain, failureDomain);
        // Decoding rows leave failureText empty, so only the status rows pin the exact
        // description, yet every failure must still carry some text.
        if (!failureText.isEmpty())
            QCOMPARE(failure->description, failureText);
        QVERIFY(!failure->description.isEmpty());
        QVERIFY(!failure->cancelled);
    }

    // No answer at all: refused, silent past the time-out, cut off, or a
    // cancelled token; each keeps its own error, and the exchange is dropped.
    void transportFailures()
    {
        {
            DesignModelFakes fakes;
            fakes.list({QStringLiteral("m1")});
            fakes.mac.reset(); // the port closes: connection refused
            const ModelCallError *failure = nullptr;
            const Outcome outcome = callNow(fakes);
            QVERIFY(failure = failureOf(outcome));
            // A refused connection reports ClusterClient's transport-failed code, not a time-out
            // or a cancellation.
            QCOMPARE(failure->code, ClusterClient::transportFailedCode);
            QVERIFY(!failure->cancelled);
        }
        {
            DesignModelFakes fakes;
            fakes.list({QStringLiteral("m1")});
            fakes.generate().neverAnswer();
            // The fake never answers, so the 1 s time-out ends the call with timedOut().
            // QTRY_COMPARE then waits until the fake records the exchange as abandoned.
            const Outcome outcome = callNow(fakes, "p", 1s);
            const ModelCallError *failure = failureOf(outcome);
            QVERIFY(failure);
            QCOMPARE(*failure, ModelCallError::timedOut());
            QTRY_COMPARE(fakes.mac->abandoned().size(), 1);
        }
        {
            DesignModelFakes fakes;
            fakes.list({QStringLiteral("m1")});
            fakes.generate().neverAnswer();
            CancelToken cancel;
            // Cancelling from requestReceived makes the token fire while the request is in flight,
            // not before it is sent. The abandoned exchange must be the generate one.
            QObject::connect(fakes.mac.get(), &FakeHttpServer::requestReceived, [cancel] { cancel.cancel(); });
            const Outcome outcome = callNow(fakes, "p", 20s, cancel);
            const ModelCallError *failure = failureOf(outcome);
            QVERIFY(failure);
            QCOMPARE(*failure, ModelCallError::cancellation());
            QTRY_COMPARE(fakes.mac->abandoned().size(), 1);
            QCOMPARE(fakes.mac->abandoned().first().path, QStringLiteral("/api/generate"));
        }
        // The first entry sends headers promising 400 bytes but stops inside a key; the empty
        // entry makes the fake close without answering. Both must fail without being marked
        // cancelled.
        for (const QByteArray &cut : {QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"respon"),
                                      QByteArray()}) {
            DesignModelFakes fakes;
            fakes.list({QStringLiteral("m1")});
            if (cut.isEmpty())
                fakes.generate().closeWithoutAnswer();
            else
                fakes.generate().garbage(cut);
            const Outcome outcome = callNow(fakes);
            // The cut bytes are the failure message, so a failing case shows which input it was.
            QVERIFY2(failureOf(outcome), cut.constData());
            QVERIFY(!failureOf(outcome)->cancelled);
        }
    }

    // Invalid UTF-8 in the body is read or refused, never more.
    void invalidUtf8EndsTheCall()
    {
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("m1")});
        // \xff\xfe is not valid UTF-8. Either a Reply or a failure is accepted, as long as the
        // call ends after one request.
        fakes.generate().respond(200, QByteArray("{\"response\": \"\xff\xfe<p>\"}"));
        const Outcome outcome = callNow(fakes);
        QVERIFY(std::holds_alternative<Reply>(outcome) || failureOf(outcome));
        QCOMPARE(fakes.generated().size(), 1);
    }

    void aReplyOfSeveralMegabytesArrivesWhole()
    {
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("m1")});
        // Over six million characters inside an html fence; the reply must match the sent size
        // exactly, so no layer truncates large bodies.
        const QString big = QStringLiteral("```html\n<div>") + QString(6 * 1024 * 1024, QLatin1Char('x'))
                            + QStringLiteral("</div>\n```");
        fakes.generate().respond(200, generateReply(big));
        const Outcome outcome = callNow(fakes);
        const auto *reply = std::get_if<Reply>(&outcome);
        QVERIFY(reply);
        QCOMPARE(reply->text.size(), big.size());
    }

    // The one extraction the design services share, as they rely on it.
    void fencedBlockExtraction_data()
    {
        // The first html block wins over an earlier svg block, but a closed svg block beats an
        // unclosed html one. An empty block yields an empty string, not nullopt. The language tag
        // is matched case-sensitively, so Html finds nothing. Text after html on the opener line
        // becomes part of the block.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<std::optional<QString>>("block");
        QTest::newRow("html block") << "```html\n<div>a</div>\n```" << std::optional<QString>("<div>a</div>");
        QTest::newRow("svg then html") << "```svg\n<svg/>\n```\ntext\n```html\n<p>h</p>\n```"
                                       << std::optional<QString>("<p>h</p>");
        QTest::newRow("unclosed html, closed svg") << "```svg\n<svg/>\n```\n```html <p>"
                                                   << std::optional<QString>("<svg/>");
        QTest::newRow("empty block") << "```html```" << std::optional<QString>("");
        QTest::newRow("mixed case opener") << "```Html\n<p>\n```" << std::optional<QString>();
        QTest::newRow("words after the language") << "```html lang=x\n<p>\n```" << std::optional<QString>("lang=x\n<p>");
    }
    void fencedBlockExtraction()
    {
        QFETCH(QString, reply);
        QFETCH(std::optional<QString>, block);
        QCOMPARE(HTMLCodeExtractor::firstHTMLBlock(reply), block);
    }

    void timeOutsOfTheThreeCallers()
    {
        // Each caller's time-out is a fixed constant, checked here so a change to any of them is
        // caught.
        QCOMPARE(LocalDesignModel::reviewerTimeout, 60s);
        QCOMPARE(LocalDesignModel::variantsTimeout, 90s);
        QCOMPARE(LocalDesignModel::livePreviewTimeout, 30s);
    }
};
DZ_TEST(LocalDesignModelTest)

#include "tst_LocalDesignModel.moc"
