/*
 * Drives ComfyUIClient against a FakeHttpServer on a local port and checks two things: the exact
 * HTTP requests the client sends, and how each reply, whether well formed, malformed, failing or
 * silent, becomes a value or an error. Each slot builds its own server, registers routes with
 * on(...).respond(...), awaits one client call through QCoro::waitFor, then inspects
 * server.requests() or requestsTo() together with the result's ok(), value() and error().
 * Data-driven slots pair a _data function, which adds columns and rows, with a body that QFETCHes
 * those columns in the same order.
 */
#include "ComfyTesting.h"

#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

#include "ImageStudio/ComfyUIClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using namespace ComfyTesting;

namespace {

// The client only holds the server's base URL, so each test awaits its call while the server is
// still in scope and listening.
ComfyUIClient comfyClientOf(const FakeHttpServer &server)
{
    return ComfyUIClient(server.baseUrl());
}

} // namespace

// The requests a ComfyUI server sees from the client, and how each answer,
// good or bad, comes back.
class ComfyUIClientTest : public QObject
{
    Q_OBJECT

private slots:
    // With or without a trailing slash on the base URL, the request target must be
    // /models/checkpoints and never a doubled slash. Both loop passes hit the same route, so
    // exactly two requests are recorded, and the server reports nothing unexpected.
    void trailingSlashGivesTheSamePaths()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).respond(200, "[]");
        // The braced list yields two bases: the server's URL as given, and the same string with
        // one slash appended.
        for (const QString &base : {server.baseUrl().toString(), server.baseUrl().toString() + QLatin1Char('/')}) {
            const auto names = QCoro::waitFor(ComfyUIClient(QUrl(base)).checkpointModels());
            QVERIFY(names.ok());
        }
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).target, QStringLiteral("/models/checkpoints"));
        QCOMPARE(requests.at(1).target, QStringLiteral("/models/checkpoints"));
        QVERIFY(server.unexpected().isEmpty());
    }

    // Each row gives a server body, the list expected after sorting, and whether the call should
    // succeed. The first two rows show the sort ignores case but keeps ties stable: "A.ckpt" and
    // "a.ckpt" stay in whatever order the server sent them, while "b.safetensors" still sorts
    // after both. Anything other than a JSON array of strings must fail, including an object or a
    // list holding one number.
    void checkpointsAreSortedWithoutCase_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("ok");
        QTest::newRow("mixed case, ties keep server order")
            << QByteArray(R"(["b.safetensors", "A.ckpt", "a.ckpt"])")
            << QStringList{"A.ckpt", "a.ckpt", "b.safetensors"} << true;
        QTest::newRow("ties the other way") << QByteArray(R"(["a.ckpt", "A.ckpt"])")
                                            << QStringList{"a.ckpt", "A.ckpt"} << true;
        QTest::newRow("empty") << QByteArray("[]") << QStringList{} << true;
        QTest::newRow("object") << QByteArray(R"({"x": 1})") << QStringList{} << false;
        QTest::newRow("list with a number") << QByteArray(R"(["a", 2])") << QStringList{} << false;
        // The explicit length 9 keeps the embedded NUL and the bytes after it, which the plain
        // const char* constructor would drop at the NUL.
        QTest::newRow("garbage") << QByteArray("\xff\x00garbage", 9) << QStringList{} << false;
    }

    // On failure no exact wording is checked; the test only demands a non-empty description.
    void checkpointsAreSortedWithoutCase()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QFETCH(bool, ok);
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/models/checkpoints")).respond(200, body);
        const auto names = QCoro::waitFor(comfyClientOf(server).checkpointModels());
        QCOMPARE(names.ok(), ok);
        if (ok)
            QCOMPARE(names.value(), expected);
        else
            QVERIFY(!names.error().description.isEmpty());
    }

    // The expected column is the status text, and an empty string means the call must fail. Any
    // JSON object or array counts as reachable and gives plain "Online". A present
    // exec_info.queue_remaining of any kind appends " · queue " and its value, with objects
    // printed as compact JSON such as {"a":[1,2]}. An exec_info that is not an object is ignored.
    // Bare JSON scalars and invalid UTF-8 must fail.
    void queueStatus_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("Online");
        QTest::newRow("no queue_remaining") << QByteArray(R"({"exec_info": {}})") << QStringLiteral("Online");
        QTest::newRow("exec_info not an object") << QByteArray(R"({"exec_info": 4})") << QStringLiteral("Online");
        // Zero is still shown, so whether the key is present decides the queue part, not whether
        // the value is non-zero.
        QTest::newRow("zero") << QByteArray(R"({"exec_info": {"queue_remaining": 0}})")
                              << QStringLiteral("Online · queue 0");
        QTest::newRow("text") << QByteArray(R"({"exec_info": {"queue_remaining": "many"}})")
                              << QStringLiteral("Online · queue many");
        QTest::newRow("object as one line") << QByteArray(R"({"exec_info": {"queue_remaining": {"a": [1, 2]}}})")
                                            << QStringLiteral(R"(Online · queue {"a":[1,2]})");
        QTest::newRow("top-level list") << QByteArray("[]") << QStringLiteral("Online");
        QTest::newRow("bare number") << QByteArray("5") << QString();
        QTest::newRow("bare text") << QByteArray(R"("ok")") << QString();
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\": \"\xc3\x28\"}") << QString();
    }

    // An empty expected string selects the failure branch.
    void queueStatus()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/prompt")).respond(200, body);
        const auto status = QCoro::waitFor(comfyClientOf(server).queueStatusText());
        if (expected.isEmpty()) {
            QVERIFY(!status.ok());
            QVERIFY(!status.error().description.isEmpty());
        } else {
            // The ternary keeps error() from being read on a successful result, while still
            // printing the description if the call fails unexpectedly.
            QVERIFY2(status.ok(), qPrintable(status.ok() ? QString() : status.error().description));
            QCOMPARE(status.value(), expected);
        }
    }

    // Columns are the status and body served for POST /prompt, the expected prompt id, the
    // expected queue number (an invalid QVariant means none), and the expected error code and
    // description, where code 0 means success. A number is kept only when it is a JSON integer;
    // "3" as text or 3.5 leaves it empty without failing. An "error" key takes precedence over a
    // prompt_id and gives code 422, with object errors printed as compact JSON with keys sorted. A
    // missing or non-text prompt_id gives 500.
    void submitReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("promptID");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        const QVariant none;
        QTest::newRow("id and number") << 200 << QByteArray(R"({"prompt_id": "abc", "number": 3})") << "abc"
                                       << QVariant(3) << 0 << QString();
        QTest::newRow("number as text") << 200 << QByteArray(R"({"prompt_id": "abc", "number": "3"})") << "abc"
                                        << none << 0 << QString();
        QTest::newRow("number with a fraction") << 200 << QByteArray(R"({"prompt_id": "abc", "number": 3.5})")
                                                << "abc" << none << 0 << QString();
        QTest::newRow("error first") << 200 << QByteArray(R"({"error": "bad", "prompt_id": "abc"})") << QString()
                                     << none << 422 << "Workflow rejected: bad";
        QTest::newRow("error object") << 200 << QByteArray(R"({"error": {"type": "x", "message": "y"}})")
                                      << QString() << none << 422
                                      << R"(Workflow rejected: {"message":"y","type":"x"})";
        QTest::newRow("neither") << 200 << QByteArray("{}") << QString() << none << 500
                                 << "ComfyUI did not return a prompt_id.";
        QTest::newRow("id not text") << 200 << QByteArray(R"({"prompt_id": 7})") << QString() << none << 500
                                     << "ComfyUI did not return a prompt_id.";
        // Statuses outside success keep their own code and quote the body after "HTTP <status>: ".
        QTest::newRow("404") << 404 << QByteArray("Not Found") << QString() << none << 404 << "HTTP 404: Not Found";
        // A 1000-byte body is quoted only up to its first 300 characters.
        QTest::newRow("500 long body") << 500 << QByteArray(1000, 'x') << QString() << none << 500
                                       << "HTTP 500: " + QString(300, QLatin1Char('x'));
        // The body is 400 two-byte é characters followed by ten thumbs-up emoji with a skin tone.
        // The expected text holds exactly 300 é, so the cut counts characters rather than UTF-8
        // bytes (300 bytes would be only 150 é) and lands before any emoji.
        QTest::newRow("500 long emoji body")
            << 500 << QString(400, QChar(0x00e9)).toUtf8() + QStringLiteral("👍🏽").repeated(10).toUtf8() << QString()
            << none << 500 << "HTTP 500: " + QString(300, QChar(0x00e9));
        // A body that is not valid UTF-8 is not quoted; the description falls back to the standard
        // reason phrase for the status.
        QTest::newRow("503 not UTF-8") << 503 << QByteArray("\xff\xfe", 2) << QString() << none << 503
                                       << "HTTP 503: Service Unavailable";
    }

    // Every row, success or failure, also checks the outgoing request. There must be exactly one
    // POST /prompt with a JSON content type, and its body must have exactly two keys: prompt
    // holding the graph unchanged, and client_id holding the given id.
    void submitReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, promptID);
        QFETCH(QVariant, number);
        QFETCH(int, code);
        QFETCH(QString, description);
        FakeHttpServer server;
        // The route declares text/plain, so the client must parse the body as JSON whatever
        // content type the reply claims.
        server.on("POST", QStringLiteral("/prompt")).respond(status, body, "text/plain");
        const QJsonObject graph{{QStringLiteral("3"), QJsonObject{}}};
        const auto submitted = QCoro::waitFor(comfyClientOf(server).submit(graph, QStringLiteral("client-1")));
        if (code == 0) {
            QVERIFY(submitted.ok());
            QCOMPARE(submitted.value().promptID, promptID);
            // has_value() must match whether the row gave a number, so a parse that silently
            // defaults to zero would fail here.
            QCOMPARE(submitted.value().number.has_value(), number.isValid());
            if (number.isValid())
                QCOMPARE(*submitted.value().number, number.toInt());
        } else {
            QVERIFY(!submitted.ok());
            QCOMPARE(submitted.error().domain, QStringLiteral("ComfyUI"));
            QCOMPARE(submitted.error().code, code);
            QCOMPARE(submitted.error().description, description);
        }
        const auto requests = server.requestsTo(QStringLiteral("/prompt"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject sent = requests.first().json();
        QCOMPARE(sent.value(QStringLiteral("prompt")).toObject(), graph);
        QCOMPARE(sent.value(QStringLiteral("client_id")).toString(), QStringLiteral("client-1"));
        QCOMPARE(sent.size(), 2);
    }

    // The text holds quotes, an emoji, a newline, a tab and a backslash, followed by 1 << 20
    // (1,048,576) 'y' characters. It must come out of JSON escaping and a large request body
    // character for character.
    void promptTextsTravelUnchanged()
    {
        FakeHttpServer server;
        server.on("POST", QStringLiteral("/prompt")).respond(200, R"({"prompt_id": "p"})");
        const QString text = QStringLiteral("a \"quoted\" fox 🦊\nline two\t\\") + QString(1 << 20, QLatin1Char('y'));
        const QJsonObject graph{{QStringLiteral("6"), QJsonObject{{QStringLiteral("text"), text}}}};
        QVERIFY(QCoro::waitFor(comfyClientOf(server).submit(graph, QStringLiteral("c"))).ok());
        const QJsonObject sent = server.requestsTo(QStringLiteral("/prompt")).first().json();
        QCOMPARE(sent.value(QStringLiteral("prompt")).toObject().value(QStringLiteral("6")).toObject()
                     .value(QStringLiteral("text")).toString(),
                 text);
    }

    // present is true only when the reply is an object whose p1 key holds an object. An empty
    // object, a non-object value, another prompt's key and a top-level list all mean "not there
    // yet" rather than an error, since the test requires ok() in every row.
    void history_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("present");
        QTest::newRow("not yet") << QByteArray("{}") << false;
        QTest::newRow("not an object") << QByteArray(R"({"p1": 5})") << false;
        QTest::newRow("another prompt") << QByteArray(R"({"p2": {"outputs": {}}})") << false;
        QTest::newRow("list") << QByteArray("[]") << false;
        QTest::newRow("present") << QByteArray(R"({"p1": {"outputs": {}}})") << true;
    }

    void history()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, present);
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/history/p1")).respond(200, body);
        const auto entry = QCoro::waitFor(comfyClientOf(server).history(QStringLiteral("p1")));
        QVERIFY(entry.ok());
        QCOMPARE(entry.value().has_value(), present);
        // The entry returned is the object under p1, not the whole reply.
        if (present)
            QCOMPARE(*entry.value(), (QJsonObject{{QStringLiteral("outputs"), QJsonObject{}}}));
    }

    // An id containing / and ? must be percent-encoded as %2F and %3F so it stays one path segment
    // instead of becoming a subpath or a query. The route is registered under the encoded target,
    // while the reply is keyed by the raw id.
    void historyIdStaysOneSegment()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/history/a%2Fb%3Fc")).respond(200, R"({"a/b?c": {"outputs": {}}})");
        const auto entry = QCoro::waitFor(comfyClientOf(server).history(QStringLiteral("a/b?c")));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().target, QStringLiteral("/history/a%2Fb%3Fc"));
        QVERIFY(entry.ok());
        QVERIFY(entry.value().has_value());
    }

    // interrupt() must POST with an empty body and no content-type header. The second half reuses
    // the same server: the route is reset with clear() and given a 500 reply, and the error text
    // then quotes the body after the status.
    void interruptPostsNoBody()
    {
        FakeHttpServer server;
        server.on("POST", QStringLiteral("/interrupt")).respond(200, "");
        QVERIFY(QCoro::waitFor(comfyClientOf(server).interrupt()).ok());
        const auto requests = server.requestsTo(QStringLiteral("/interrupt"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().body.isEmpty());
        QVERIFY(!requests.first().headers.contains("content-type"));

        server.on("POST", QStringLiteral("/interrupt")).clear().respond(500, "busy");
        const auto failed = QCoro::waitFor(comfyClientOf(server).interrupt());
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error().description, QStringLiteral("HTTP 500: busy"));
    }

    // The history mixes valid and malformed image entries. Only object entries with a text
    // filename count, and a missing subfolder or type becomes empty or "output". Nodes that are
    // not objects, or whose images are not an array, are skipped. That leaves a.png, x.png and
    // b.png. Each /view reply is delayed 150 ms, so a peak of one open request shows the downloads
    // run one after another.
    void outputImagesFetchedOneAtATime()
    {
        FakeHttpServer server;
        const QJsonObject history = QJsonDocument::fromJson(R"({
            "outputs": {
                "9": {"images": [{"filename": "a.png", "subfolder": "", "type": "output"},
                                 {"subfolder": "s", "type": "output"},
                                 {"filename": "x.png"},
                                 {"filename": 5},
                                 "not an object"]},
                "12": {"images": [{"filename": "b.png", "subfolder": "sub", "type": "temp"}]},
                "13": {"images": {"filename": "wrong.png"}},
                "14": "not a node",
                "15": {"text": ["no images"]}
            }})").object();
        // The 144 by 144 size checked below is what comfyPng() decodes to.
        server.on("GET", QStringLiteral("/view")).respond(200, comfyPng(), "image/png").after(150ms);
        const auto results = QCoro::waitFor(comfyClientOf(server).outputImages(history));
        QCOMPARE(results.size(), 3);
        QStringList names;
        for (const auto &result : results) {
            names.append(result.filename);
            QVERIFY(result.image.has_value());
            QCOMPARE(result.image->size(), QSize(144, 144));
        }
        QCOMPARE(names.size(), 3);
        QVERIFY(names.contains("a.png") && names.contains("x.png") && names.contains("b.png"));
        // Order is kept within node 9's array; no order between nodes is asserted.
        QVERIFY(names.indexOf("a.png") < names.indexOf("x.png"));
        QCOMPARE(server.peakOpenRequests(), 1);
        QStringList targets;
        for (const auto &request : server.requestsTo(QStringLiteral("/view")))
            targets.append(request.target);
        QVERIFY(targets.contains(QStringLiteral("/view?filename=x.png&subfolder=&type=output")));
        QVERIFY(targets.contains(QStringLiteral("/view?filename=b.png&subfolder=sub&type=temp")));
        // Each result's url, stripped of scheme and host, must match a target that was actually
        // fetched, so the reported url is the real request.
        for (const auto &result : results)
            QVERIFY(targets.contains(result.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)));
        const auto x = std::find_if(results.begin(), results.end(), [](const auto &r) { return r.filename == "x.png"; });
        QCOMPARE(x->subfolder, QString());
        QCOMPARE(x->type, QStringLiteral("output"));
    }

    void failedPicturesLeaveResultsWithoutImage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray("Not Found");
        QTest::newRow("not an image") << 200 << QByteArray("garbage bytes");
        QTest::newRow("empty") << 200 << QByteArray();
    }

    // A 404, a body that is not an image, and an empty body each still give one result with its
    // filename but no image. A failed download neither drops the entry nor fails the whole call.
    void failedPicturesLeaveResultsWithoutImage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/view")).respond(status, body, "image/png");
        const QJsonObject history = QJsonDocument::fromJson(
            R"({"outputs": {"9": {"images": [{"filename": "a.png", "subfolder": "", "type": "output"}]}}})").object();
        const auto results = QCoro::waitFor(comfyClientOf(server).outputImages(history));
        QCOMPARE(results.size(), 1);
        QVERIFY(!results.first().image.has_value());
        QCOMPARE(results.first().filename, QStringLiteral("a.png"));
    }

    void brokenTransportsFailWithTheirOwnText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("closed") << 0;
        QTest::newRow("garbage") << 1;
        QTest::newRow("nobody listening") << 2;
    }

    // Kind 0 accepts the connection and closes it without a reply, kind 1 sends bytes that are not
    // HTTP, and kind 2 points at a server that no longer exists. The error must carry the
    // transport's own text, so it must not start with "HTTP ", the prefix of status-code errors.
    void brokenTransportsFailWithTheirOwnText()
    {
        QFETCH(int, kind);
        FakeHttpServer server;
        auto &route = server.on("GET", QStringLiteral("/prompt"));
        if (kind == 0)
            route.closeWithoutAnswer();
        else if (kind == 1)
            route.garbage("\x01\x02 not http at all\r\n\r\n");
        QUrl base = server.baseUrl();
        if (kind == 2) {
            // closed is destroyed at the end of this block, so base names a port with no listener
            // by the time the request runs.
            FakeHttpServer closed;
            base = closed.baseUrl();
        }
        const auto status = QCoro::waitFor(ComfyUIClient(base).queueStatusText());
        QVERIFY(!status.ok());
        QVERIFY(!status.error().description.isEmpty());
        QVERIFY(!status.error().description.startsWith(QLatin1String("HTTP ")));
    }

    // The route never answers, so the client's own idle limit must end the call with the
    // description "timed out". The window accepts 9 s up to 40 s, so the limit may be no shorter
    // than 9 s and must fire well before 40 s.
    void silenceEndsWithinTheIdleLimit()
    {
        FakeHttpServer server;
        server.on("GET", QStringLiteral("/prompt")).neverAnswer();
        QElapsedTimer timer;
        timer.start();
        const auto status = QCoro::waitFor(comfyClientOf(server).queueStatusText());
        QVERIFY(!status.ok());
        QCOMPARE(status.error().description, QStringLiteral("timed out"));
        QVERIFY2(timer.elapsed() >= 9000 && timer.elapsed() < 40000, qPrintable(QString::number(timer.elapsed())));
    }

    void hugeJsonIsRead()
    {
        FakeHttpServer server;
        // The padding is 10 << 20 (10,485,760) bytes, so the client must read and parse a reply of
        // over 10 MiB in full.
        const QByteArray big = "{\"exec_info\": {\"queue_remaining\": 1}, \"pad\": \"" + QByteArray(10 << 20, 'p') + "\"}";
        server.on("GET", QStringLiteral("/prompt")).respond(200, big);
        const auto status = QCoro::waitFor(comfyClientOf(server).queueStatusText());
        QVERIFY(status.ok());
        QCOMPARE(status.value(), QStringLiteral("Online · queue 1"));
    }
};

DZ_TEST(ComfyUIClientTest)

#include "tst_ComfyUIClient.moc"
