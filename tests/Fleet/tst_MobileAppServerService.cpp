/*
 * Tests the phone web app server by sending raw HTTP requests over local TCP and checking the
 * exact answers. The rig helpers (Rig, exchange, statusLine, contentType, body) start a server on
 * a free port and split its replies. A FakeHttpServer plays the router behind the "route"
 * endpoint, so each test can read what was forwarded, or see that nothing was. The first class
 * sets up the server through Options. The second builds it the way the studio does, so it shares
 * the temporary home's registry file and keyring item, and its init clears both before each test.
 */
#include "PhoneServerRig.h"

#include "support/FakeHttpServer.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Adapters/TrainedBrainRegistry.h"
#include "App/PhoneWebAppServer.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Fleet/MobileAppServerService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <thread>

using namespace PhoneServerRig;

namespace {

// Every 403 case expects this sentence wrapped in a paragraph of an HTML page, not sent as bare
// text.
const QByteArray phoneForbiddenText = "This link no longer works. Scan the code in the studio again.";

// The exact reply the server must put in place of the daemon's answer when Local only is on and no
// usable reply came back. It is a QString because it holds a non-ASCII dash.
const QString localOnlyLine = QStringLiteral("Local only is on — cloud lanes skipped. Start a model on this machine or "
                                             "on your own LAN hosts, or turn Local only off in Setup.");

// Takes the request by value because QByteArray::replace edits in place. "%T" becomes the rig's
// token and "%H" the host the rig expects in the Host header, so "GET /%T/ HTTP/1.1" turns into a
// request for that token's index.
QByteArray tokenRequest(QByteArray request, const Rig &rig)
{
    return request.replace("%T", rig.token()).replace("%H", rig.host());
}

// Creates the registry's folder first, then writes through QSaveFile so the new JSON replaces the
// file in one step when commit is called. The open and commit results are not checked.
void writePhoneBrains(const QByteArray &json)
{
    QDir().mkpath(QFileInfo(TrainedBrainRegistry::filePath()).path());
    QSaveFile file(TrainedBrainRegistry::filePath());
    file.open(QIODevice::WriteOnly);
    file.write(json);
    file.commit();
}

} // namespace

// Each slot starts its own Rig, so no server state carries over from one test to the next.
class MobileAppServerTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a raw request with placeholders and the expected status text, Content-Type
    // and body. The rows cover file serving, path rules, malformed requests, and the token and
    // Host checks.
    void answersByTokenHostAndRoute_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");

        const QByteArray html = "text/html; charset=utf-8";
        const QByteArray plain = "text/plain";
        const QByteArray forbidden = "403 Forbidden";
        // A page a phone shows readably, carrying the one line.
        const QByteArray forbiddenType = "text/html; charset=utf-8";
        // A bare "/token/" path serves the index page.
        QTest::newRow("index") << QByteArray("GET /%T/ HTTP/1.1\r\nHost: %H\r\n\r\n") << QByteArray("200 OK") << html
                               << QByteArray("<!doctype html><title>phone</title>");
        // The query string is dropped before the file is looked up.
        QTest::newRow("script with query")
            << QByteArray("GET /%T/app.js?x=1 HTTP/1.1\r\nHost: %H\r\n\r\n") << QByteArray("200 OK")
            << QByteArray("application/javascript; charset=utf-8") << QByteArray("console.log('app')");
        // An extra slash after the token is collapsed, so the file in the sub-folder is still
        // found.
        QTest::newRow("two slashes, sub-folder")
            << QByteArray("GET /%T//sub/x.css HTTP/1.1\r\nHost: %H\r\n\r\n") << QByteArray("200 OK")
            << QByteArray("text/css; charset=utf-8") << QByteArray("body{}");
        // A path that names a parent folder gets 404 and not 403. The token and host are valid,
        // and only the path is refused.
        QTest::newRow("parent reference") << QByteArray("GET /%T/../secret HTTP/1.1\r\nHost: %H\r\n\r\n")
                                          << QByteArray("404 Not Found") << plain << QByteArray("Not found");
        // Two dots are refused anywhere in a name, not only as a whole path segment.
        QTest::newRow("two dots in a name") << QByteArray("GET /%T/a..b HTTP/1.1\r\nHost: %H\r\n\r\n")
                                            << QByteArray("404 Not Found") << plain << QByteArray("Not found");
        // A folder is not served as a listing or an index.
        QTest::newRow("a folder") << QByteArray("GET /%T/sub HTTP/1.1\r\nHost: %H\r\n\r\n")
                                  << QByteArray("404 Not Found") << plain << QByteArray("Not found");
        // The extension is matched without regard to case, so ".SVG" still gets the SVG type.
        QTest::newRow("upper-case svg") << QByteArray("GET /%T/ICON.SVG HTTP/1.1\r\nHost: %H\r\n\r\n")
                                        << QByteArray("200 OK") << QByteArray("image/svg+xml") << QByteArray("<svg/>");
        // An extension with no known type falls back to application/octet-stream.
        QTest::newRow("png") << QByteArray("GET /%T/a.png HTTP/1.1\r\nHost: %H\r\n\r\n") << QByteArray("200 OK")
                             << QByteArray("application/octet-stream") << QByteArray("PNG");
        QTest::newRow("manifest") << QByteArray("GET /%T/manifest.webmanifest HTTP/1.1\r\nHost: %H\r\n\r\n")
                                  << QByteArray("200 OK") << QByteArray("application/json; charset=utf-8")
                                  << QByteArray(R"({"start_url":"./"})");
        // The route only answers POST. A GET to it is treated as a file lookup and finds nothing.
        QTest::newRow("GET route is a file") << QByteArray("GET /%T/route HTTP/1.1\r\nHost: %H\r\n\r\n")
                                             << QByteArray("404 Not Found") << plain << QByteArray("Not found");
        // brains.json is only a route for GET, so a POST to it, or a lower-case "get", falls
        // through to the file lookup.
        QTest::newRow("POST brains is a file") << QByteArray("POST /%T/brains.json HTTP/1.1\r\nHost: %H\r\n\r\n")
                                               << QByteArray("404 Not Found") << plain << QByteArray("Not found");
        QTest::newRow("lower-case get is a file") << QByteArray("get /%T/brains.json HTTP/1.1\r\nHost: %H\r\n\r\n")
                                                  << QByteArray("404 Not Found") << plain << QByteArray("Not found");
        // A request line without a method, path and version is rejected before any token or host
        // check.
        QTest::newRow("one-word request line") << QByteArray("HELLO\r\nHost: %H\r\n\r\n")
                                               << QByteArray("400 Bad Request") << plain << QByteArray("Bad request");
        // Header bytes that are not valid UTF-8 make the whole request a 400.
        QTest::newRow("header not UTF-8") << QByteArray("GET /%T/ HTTP/1.1\r\nX: \xff\xfe\r\nHost: %H\r\n\r\n")
                                          << QByteArray("400 Bad Request") << plain << QByteArray("Bad request");
        // A blank before the colon means the line is not read as Content-Length, since
        // contentLength gives 0 for it below. The request is therefore complete at the blank line
        // and is served.
        QTest::newRow("blank before the colon: complete at the header's end")
            << QByteArray("GET /%T/ HTTP/1.1\r\nHost: %H\r\nContent-Length : 5\r\n\r\n") << QByteArray("200 OK") << html
            << QByteArray("<!doctype html><title>phone</title>");
        // Any path that does not start with "/token/" gets the forbidden page, including the token
        // without its trailing slash.
        QTest::newRow("no token") << QByteArray("GET / HTTP/1.1\r\nHost: %H\r\n\r\n") << forbidden << forbiddenType
                                  << phoneForbiddenText;
        QTest::newRow("file without token") << QByteArray("GET /index.html HTTP/1.1\r\nHost: %H\r\n\r\n") << forbidden
                                            << forbiddenType << phoneForbiddenText;
        QTest::newRow("token without its slash") << QByteArray("GET /%T HTTP/1.1\r\nHost: %H\r\n\r\n") << forbidden
                                                 << forbiddenType << phoneForbiddenText;
        // A token of the right length that does not match is refused the same way as a missing
        // one.
        QTest::newRow("wrong token") << QByteArray("GET /AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/ HTTP/1.1\r\nHost: %H\r\n\r\n")
                                     << forbidden << forbiddenType << phoneForbiddenText;
        QTest::newRow("route without token") << QByteArray("POST /route HTTP/1.1\r\nHost: %H\r\n\r\n") << forbidden
                                             << forbiddenType << phoneForbiddenText;
        // The Host header must name the rig's host. A foreign name, with or without a port, or no
        // Host header at all, gets 403.
        QTest::newRow("foreign host") << QByteArray("GET /%T/ HTTP/1.1\r\nHost: evil.example\r\n\r\n") << forbidden
                                      << forbiddenType << phoneForbiddenText;
        QTest::newRow("foreign host with port")
            << QByteArray("GET /%T/ HTTP/1.1\r\nHost: evil.example:8798\r\n\r\n") << forbidden << forbiddenType
            << phoneForbiddenText;
        QTest::newRow("no host") << QByteArray("GET /%T/ HTTP/1.1\r\n\r\n") << forbidden << forbiddenType
                                 << phoneForbiddenText;
        // "localhost" is accepted as the Host alongside the rig's own host.
        QTest::newRow("localhost") << QByteArray("GET /%T/a.png HTTP/1.1\r\nHost: localhost\r\n\r\n")
                                   << QByteArray("200 OK") << QByteArray("application/octet-stream") << QByteArray("PNG");
    }

    // A fresh router is set up for every row. The last check shows that none of these requests,
    // good or bad, reaches it.
    void answersByTokenHostAndRoute()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        // The fetched "body" hides PhoneServerRig::body, so the helper is called by its full name
        // below.
        const QByteArray expectedBody = body;
        FakeHttpServer router;
        MobileAppServerService::Options options;
        options.routeURL = router.url("/route");
        Rig rig(std::move(options));
        QVERIFY(rig.server->isRunning());

        const QByteArray answer = exchange(rig.port, tokenRequest(request, rig));
        QCOMPARE(statusLine(answer), "HTTP/1.1 " + status);
        QCOMPARE(contentType(answer), type);
        // The forbidden page is only checked for its paragraph and its viewport meta tag, since
        // the rest of the page markup is free to change.
        if (status.startsWith("403")) {
            QVERIFY2(PhoneServerRig::body(answer).contains("<p>" + expectedBody + "</p>"), answer.constData());
            QVERIFY(PhoneServerRig::body(answer).contains("name=\"viewport\""));
        } else {
            QCOMPARE(PhoneServerRig::body(answer), expectedBody);
        }
        QVERIFY(router.requests().isEmpty());
    }

    // Checks the whole answer byte for byte, so the header order and values are fixed.
    // Content-Length 35 is the index body: 15 bytes for the doctype, 7 for the opening title tag,
    // 5 for "phone" and 8 for the closing tag.
    void everyAnswerHasTheFixedHeaderBlock()
    {
        Rig rig;
        const QByteArray answer = exchange(rig.port, tokenRequest("GET /%T/ HTTP/1.1\r\nHost: %H\r\n\r\n", rig));
        QCOMPARE(answer, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 35\r\n"
                         "Cache-Control: no-store\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"
                         "<!doctype html><title>phone</title>");
    }

    // Sends every byte as its own write, so the server must keep what it has read across many
    // reads until the blank line ends the header.
    void aRequestInOneBytePiecesIsServed()
    {
        Rig rig;
        QList<QByteArray> pieces;
        for (const char c : tokenRequest("GET /%T/a.png HTTP/1.1\r\nHost: %H\r\n\r\n", rig))
            pieces.append(QByteArray(1, c));
        QCOMPARE(statusLine(exchange(rig.port, pieces)), "HTTP/1.1 200 OK");
    }

    // The 500-byte body comes in three writes: the header with 100 bytes, then 200, then 200. A
    // reply may only come once all 500 bytes have arrived.
    void routeWaitsForTheWholeBodyAndPassesTheReplyOn()
    {
        FakeHttpServer router;
        router.on("POST", "/route").respond(200, R"({"reply":"hi","agent":"o"})", "text/plain");
        MobileAppServerService::Options options;
        options.routeURL = router.url("/route");
        Rig rig(std::move(options));

        // The fixed JSON around the text takes 42 bytes: 21 before the x's and 21 after. 458 x's
        // bring the payload to exactly 500, as the next check confirms.
        const QByteArray payload = "{\"agent\":\"o\",\"text\":\"" + QByteArray(500 - 42, 'x') + "\",\"local_only\":false}";
        QCOMPARE(payload.size(), 500);
        // A lower-case header name must still be read as Content-Length.
        const QByteArray head = tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\ncontent-length: 500\r\n\r\n", rig);
        const QByteArray answer =
            exchange(rig.port, {head + payload.left(100), payload.mid(100, 200), payload.mid(300)}, 150);
        QCOMPARE(statusLine(answer), "HTTP/1.1 200 OK");
        // The router answered as text/plain, but the phone gets application/json. The server sets
        // its own type, and it sends the forwarded body as JSON.
        QCOMPARE(contentType(answer), "application/json");
        QCOMPARE(body(answer), R"({"reply":"hi","agent":"o"})");
        QCOMPARE(router.requests().size(), 1);
        // The forwarded object equals what the phone sent. This only holds while the studio's
        // Local only is off, because the server overwrites that flag (see
        // everyMessageCarriesTheStudiosLocalOnly).
        QCOMPARE(router.requests().first().json(), QJsonDocument::fromJson(payload).object());
        QCOMPARE(router.requests().first().headers.value("content-type"), "application/json");
    }

    // A daemon status of 0 means no router is listening. A router status is passed on with its
    // number but with "OK" as the reason phrase.
    void routerStatusesPassThroughAndATransportFailureIs503_data()
    {
        QTest::addColumn<int>("daemonStatus"); // 0: no daemon
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("404") << 404 << QByteArray("404 OK");
        QTest::newRow("500") << 500 << QByteArray("500 OK");
        QTest::newRow("stopped") << 0 << QByteArray("503 Service Unavailable");
    }

    void routerStatusesPassThroughAndATransportFailureIs503()
    {
        QFETCH(int, daemonStatus);
        QFETCH(QByteArray, status);
        // The router is held by a pointer so it can be destroyed after its URL is taken. The
        // server then points at a port where nothing answers, which is a transport failure.
        auto router = std::make_unique<FakeHttpServer>();
        router->on("POST", "/route").respond(daemonStatus, "daemon says no");
        MobileAppServerService::Options options;
        options.routeURL = router->url("/route");
        if (daemonStatus == 0)
            router.reset();
        Rig rig(std::move(options));

        const QByteArray answer =
            exchange(rig.port, tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\nContent-Length: 2\r\n\r\n{}", rig));
        QCOMPARE(statusLine(answer), "HTTP/1.1 " + status);
        QCOMPARE(contentType(answer), "application/json");
        if (daemonStatus != 0) {
            QCOMPARE(body(answer), "daemon says no");
            return;
        }
        // On a transport failure the phone gets a fixed 126-byte companion reply. Only its start
        // and end are checked here.
        const QByteArray fixed = body(answer);
        QCOMPARE(fixed.size(), 126);
        QVERIFY(fixed.startsWith(R"({"reply":"The Dazeror router is not reachable on this machine yet.)"));
        QVERIFY(fixed.endsWith(R"(Start the local router and try again.","agent":"companion"})"));
    }

    // A phone cannot turn "Local only" off, nor on: the daemon hears the
    // studio's switch with every message, whatever the phone's body said.
    void everyMessageCarriesTheStudiosLocalOnly_data()
    {
        // Three forms of the phone's flag times two studio settings give six rows.
        QTest::addColumn<QJsonValue>("phoneFlag"); // undefined: the phone sends none
        QTest::addColumn<bool>("localOnly");
        const QList<std::pair<const char *, QJsonValue>> flags{
            {"absent", QJsonValue(QJsonValue::Undefined)}, {"false", QJsonValue(false)}, {"true", QJsonValue(true)}};
        for (const auto &[name, flag] : flags) {
            QTest::addRow("phone flag %s, Local only off", name) << flag << false;
            QTest::addRow("phone flag %s, Local only on", name) << flag << true;
        }
    }

    void everyMessageCarriesTheStudiosLocalOnly()
    {
        QFETCH(QJsonValue, phoneFlag);
        QFETCH(bool, localOnly);
        // Options set no localOnly callback here, so the flag that reaches the router comes from
        // this profile's setting. The store is reset before and after so other tests start without
        // it.
        ProfileStore profiles;
        profiles.reset();
        profiles.createProfile(QStringLiteral("maya@example.org"), QString());
        profiles.setLocalOnly(localOnly);
        FakeHttpServer router;
        router.on("POST", "/route").respond(200, R"({"reply":"hi","agent":"o"})");
        MobileAppServerService::Options options;
        options.routeURL = router.url("/route");
        Rig rig(std::move(options));

        // The message carries no local_only field unless the row supplies one.
        QJsonObject phone{{"text", "Maya private pricing"}, {"agent", "o"}, {"current", "o"}};
        if (!phoneFlag.isUndefined())
            phone.insert("local_only", phoneFlag);
        const QByteArray body = QJsonDocument(phone).toJson(QJsonDocument::Compact);
        const QByteArray answer = exchange(
            rig.port, tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\n\r\n",
                                   rig)
                          + body);
        QCOMPARE(statusLine(answer), "HTTP/1.1 200 OK");
        QCOMPARE(PhoneServerRig::body(answer), R"({"reply":"hi","agent":"o"})");
        QCOMPARE(router.requests().size(), 1);
        // Whatever the phone sent, including nothing, the forwarded local_only is the studio's
        // value.
        QJsonObject expected = phone;
        expected.insert("local_only", localOnly);
        QCOMPARE(router.requests().first().json(), expected);
        profiles.reset();
    }

    // With Local only on, a daemon that could not answer at home leaves the
    // phone the line the studio's chat shows where a cloud lane was needed;
    // an answer, a stopped daemon and anything with the switch off pass as
    // they came.
    void aDaemonThatCannotAnswerAtHomeGivesTheLocalOnlyLine_data()
    {
        // An empty passedOn means the phone must get the Local only line in place of the daemon's
        // body.
        QTest::addColumn<int>("daemonStatus"); // 0: no daemon
        QTest::addColumn<QByteArray>("daemonBody");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("passedOn"); // empty: the Local only line

        const QByteArray refused = R"({"error":"needs a cloud tier"})";
        const QByteArray answered = R"({"reply":"at home","agent":"o"})";
        // Refusals, missing or blank reply text, and non-JSON all become a 200 carrying the line
        // when Local only is on. With it off, the daemon's status and body pass through unchanged.
        QTest::newRow("refused, on") << 503 << refused << true << QByteArray("200 OK") << QByteArray();
        QTest::newRow("refused, off") << 503 << refused << false << QByteArray("503 OK") << refused;
        QTest::newRow("no reply text, on") << 200 << refused << true << QByteArray("200 OK") << QByteArray();
        QTest::newRow("blank reply, on") << 200 << QByteArray(R"({"reply":"  "})") << true << QByteArray("200 OK")
                                         << QByteArray();
        QTest::newRow("not JSON, on") << 200 << QByteArray("oops") << true << QByteArray("200 OK") << QByteArray();
        QTest::newRow("no reply text, off") << 200 << refused << false << QByteArray("200 OK") << refused;
        QTest::newRow("answered, on") << 200 << answered << true << QByteArray("200 OK") << answered;
        // A stopped daemon still gives the 503 companion reply even with Local only on. The line
        // is only for a daemon that did answer.
        QTest::newRow("stopped, on") << 0 << QByteArray() << true << QByteArray("503 Service Unavailable")
                                     << QByteArray("{\"reply\":\"The Dazeror router is not reachable on this machine yet. "
                                                   "Start the local router and try again.\",\"agent\":\"companion\"}");
    }

    void aDaemonThatCannotAnswerAtHomeGivesTheLocalOnlyLine()
    {
        QFETCH(int, daemonStatus);
        QFETCH(QByteArray, daemonBody);
        QFETCH(bool, localOnly);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, passedOn);
        auto router = std::make_unique<FakeHttpServer>();
        router->on("POST", "/route").respond(daemonStatus, daemonBody);
        MobileAppServerService::Options options;
        options.routeURL = router->url("/route");
        // Setting this callback makes the test's value the studio's switch, in place of the
        // profile store.
        options.localOnly = [localOnly] { return localOnly; };
        if (daemonStatus == 0)
            router.reset();
        Rig rig(std::move(options));

        const QByteArray body = R"({"text":"Maya private pricing","agent":"o","current":"o"})";
        const QByteArray answer = exchange(
            rig.port, tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\n\r\n",
                                   rig)
                          + body);
        QCOMPARE(statusLine(answer), "HTTP/1.1 " + status);
        QCOMPARE(contentType(answer), "application/json");
        if (!passedOn.isEmpty()) {
            QCOMPARE(PhoneServerRig::body(answer), passedOn);
            return;
        }
        // The put-in reply is JSON whose agent is "o", the agent named in the phone's message.
        const QJsonObject line = QJsonDocument::fromJson(PhoneServerRig::body(answer)).object();
        QCOMPARE(line.value("reply").toString(), localOnlyLine);
        QCOMPARE(line.value("agent").toString(), QStringLiteral("o"));
    }

    // What cannot carry the studio's flag is not sent on at all.
    void aMessageThatIsNotAnObjectIsRefused_data()
    {
        // None of these bodies parses as one complete JSON object, so there is no object to carry
        // the flag.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello");
        QTest::newRow("array") << QByteArray(R"([{"text":"hi"}])");
        QTest::newRow("cut short") << QByteArray(R"({"text":"hi")");
    }

    void aMessageThatIsNotAnObjectIsRefused()
    {
        QFETCH(QByteArray, body);
        FakeHttpServer router;
        MobileAppServerService::Options options;
        options.routeURL = router.url("/route");
        Rig rig(std::move(options));
        const QByteArray answer = exchange(
            rig.port, tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\n\r\n",
                                   rig)
                          + body);
        QCOMPARE(statusLine(answer), "HTTP/1.1 400 Bad Request");
        QVERIFY(router.requests().isEmpty());
    }

    // The router never answers. When the client socket goes out of scope, the server must abort
    // its pending router request and close the connection.
    void aClientThatGoesAwayAbortsTheRouterRequest()
    {
        FakeHttpServer router;
        router.on("POST", "/route").neverAnswer();
        MobileAppServerService::Options options;
        options.routeURL = router.url("/route");
        Rig rig(std::move(options));
        {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, rig.port);
            QVERIFY(client.waitForConnected(patientWaitMs));
            client.write(tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\nContent-Length: 2\r\n\r\n{}", rig));
            // Waits until the router really holds the request, so the close comes in the middle of
            // the forwarded exchange.
            QVERIFY(router.waitForRequests(1, std::chrono::milliseconds(patientWaitMs)));
        }
        QTRY_COMPARE(router.abandoned().size(), 1);
        QTRY_COMPARE(rig.server->openConnections(), 0);
    }

    // Each row is a header block and the length contentLength must return from it. Any value above
    // 1,000,000, even one past 64 bits, is capped at 1,000,000 and does not overflow. Negative
    // values, text and a blank before the colon give 0. With two Content-Length lines, the first
    // one counts.
    void contentLengthIsReadWithoutOverflow_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("length");
        QTest::newRow("plain") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 500") << qint64(500);
        QTest::newRow("any case") << QByteArray("POST / HTTP/1.1\r\ncOnTeNt-LeNgTh:12") << qint64(12);
        QTest::newRow("plus sign") << QByteArray("POST / HTTP/1.1\r\nContent-Length: +7") << qint64(7);
        QTest::newRow("largest 64-bit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 9223372036854775807")
                                        << qint64(1'000'000);
        QTest::newRow("past 64 bits") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999999")
                                      << qint64(1'000'000);
        QTest::newRow("negative") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5") << qint64(0);
        QTest::newRow("not a number") << QByteArray("POST / HTTP/1.1\r\nContent-Length: ten") << qint64(0);
        QTest::newRow("blank before the colon") << QByteArray("POST / HTTP/1.1\r\nContent-Length : 5") << qint64(0);
        QTest::newRow("first line counts") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 9")
                                           << qint64(3);
    }

    void contentLengthIsReadWithoutOverflow()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, length);
        QCOMPARE(MobileAppServerService::contentLength(header), length);
    }

    // The rows test private ranges near their edges: 172.31 is allowed and 172.32 is not, 100.100
    // is allowed and 100.128 is not. IPv4-mapped IPv6 addresses are judged by the IPv4 address
    // inside them.
    void onlyLocalNetworksAreServed_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        for (const char *address : {"127.0.0.1", "192.168.1.5", "10.1.2.3", "172.31.0.1", "169.254.3.3",
                                    "100.100.1.1", "::1", "fe80::1", "fd00::5", "::ffff:10.0.0.2"})
            QTest::newRow(address) << QString::fromLatin1(address) << true;
        for (const char *address : {"8.8.8.8", "172.32.0.1", "100.128.0.1", "2001:db8::1", "::ffff:8.8.8.8"})
            QTest::newRow(address) << QString::fromLatin1(address) << false;
    }

    void onlyLocalNetworksAreServed()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(MobileAppServerService::isAllowedPeer(QHostAddress(address)), allowed);
    }

    // The header claims 2,000,000 bytes and 32 pieces of 64 KiB (2,097,152 bytes) follow. The
    // server stops reading at its cap, sends exactly one answer, and still serves the next client.
    void anOversizedUploadGetsOneAnswer()
    {
        FakeHttpServer router;
        router.on("POST", "/route").respond(200, "{}");
        MobileAppServerService::Options options;
        options.routeURL = router.url("/route");
        Rig rig(std::move(options));
        const QByteArray head =
            tokenRequest("POST /%T/route HTTP/1.1\r\nHost: %H\r\nContent-Length: 2000000\r\n\r\n", rig);
        QList<QByteArray> pieces{head + "{\"text\":\""};
        for (int i = 0; i < 32; ++i)
            pieces.append(QByteArray(64 * 1024, 'y'));
        // Read up to the cap, the message is cut short and no longer a whole
        // object, so nothing reaches the daemon.
        const QByteArray answer = exchange(rig.port, pieces);
        QCOMPARE(statusLine(answer), "HTTP/1.1 400 Bad Request");
        QCOMPARE(answer.count("HTTP/1.1"), 1);
        QVERIFY(router.requests().isEmpty());
        QCOMPARE(statusLine(exchange(rig.port, tokenRequest("GET /%T/a.png HTTP/1.1\r\nHost: %H\r\n\r\n", rig))),
                 "HTTP/1.1 200 OK");
    }

    // "GET /" never ends its header. After the one-second receiveTimeout the client gets 400 and
    // the connection is closed.
    void aSilentClientGets400AtTheTimeout()
    {
        MobileAppServerService::Options options;
        options.receiveTimeout = std::chrono::seconds(1);
        Rig rig(std::move(options));
        const QByteArray answer = exchange(rig.port, QByteArray("GET /"));
        QCOMPARE(statusLine(answer), "HTTP/1.1 400 Bad Request");
        QCOMPARE(body(answer), "Bad request");
        QTRY_COMPARE(rig.server->openConnections(), 0);
    }

    // Fills the server with 32 idle connections. A 33rd is closed as soon as it is accepted, and
    // the 32 stay connected. Once they close, the count falls to 0 and a normal request is served
    // again.
    void connectionsPastTheCapAreClosedOnAccept()
    {
        Rig rig;
        std::vector<std::unique_ptr<QTcpSocket>> open;
        for (int i = 0; i < 32; ++i) {
            open.push_back(std::make_unique<QTcpSocket>());
            open.back()->connectToHost(QHostAddress::LocalHost, rig.port);
            QVERIFY(open.back()->waitForConnected(patientWaitMs));
        }
        QTRY_COMPARE(rig.server->openConnections(), 32);
        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, rig.port);
        QTRY_COMPARE(extra.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(rig.server->openConnections(), 32);
        for (const auto &socket : open)
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        open.clear();
        QTRY_COMPARE(rig.server->openConnections(), 0);
        QCOMPARE(statusLine(exchange(rig.port, tokenRequest("GET /%T/a.png HTTP/1.1\r\nHost: %H\r\n\r\n", rig))),
                 "HTTP/1.1 200 OK");
    }

    // Three kinds of bad input: 4096 binary bytes (37 is odd, so i*37 mod 256 goes through every
    // byte value), a 100,000-byte line, and a bare blank line. Each must get a 400 or 403, and no
    // connection may stay open.
    void garbageNeverHangsOrCrashes()
    {
        MobileAppServerService::Options options;
        options.receiveTimeout = std::chrono::seconds(2);
        Rig rig(std::move(options));
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char(i * 37 % 256));
        for (const QByteArray &garbage : {binary, QByteArray(100'000, 'G') + "\r\n\r\n", QByteArray("\r\n\r\n")}) {
            const QByteArray answer = exchange(rig.port, garbage);
            QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request\r\n") || answer.startsWith("HTTP/1.1 403 Forbidden\r\n"),
                     answer.left(60).constData());
        }
        QTRY_COMPARE(rig.server->openConnections(), 0);
    }

    // Eight clients at once, each sending good, malformed, oversized and
    // silent requests in turn: every good one is answered and nothing stays open.
    void manyClientsAtOnceAreAllServed()
    {
        // A short timeout keeps the silent clients from holding up the run.
        MobileAppServerService::Options options;
        options.receiveTimeout = std::chrono::milliseconds(500);
        Rig rig(std::move(options));
        const QByteArray good = tokenRequest("GET /%T/a.png HTTP/1.1\r\nHost: %H\r\n\r\n", rig);
        // A POST to a file, followed by 1.1 MB, is refused, since only the route takes POST. The
        // test only checks that some HTTP answer comes back.
        const QByteArray oversized = tokenRequest("POST /%T/a.png HTTP/1.1\r\nHost: %H\r\n\r\n", rig)
            + QByteArray(1'100'000, 'z');
        const quint16 port = rig.port;
        std::atomic<int> goodServed{0};
        std::atomic<int> failures{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> clients;
        for (int client = 0; client < 8; ++client) {
            clients.emplace_back([&, client] {
                for (int i = 0; i < 200; ++i) {
                    QTcpSocket socket;
                    socket.connectToHost(QHostAddress::LocalHost, port);
                    if (!socket.waitForConnected(patientWaitMs)) {
                        ++failures;
                        continue;
                    }
                    // kind 0 is oversized, kinds 1 and 11 send nothing, and kinds 2 and 12 send
                    // garbage, so 15 of every 20 are good. Across 200 requests each residue comes
                    // up 10 times, which gives 150 good per client and 8 * 150 in all.
                    const int kind = (i + client) % 20;
                    const QByteArray request = kind == 0 ? oversized
                        : kind % 10 == 1                ? QByteArray()
                        : kind % 10 == 2                ? QByteArray("\x01\xff garbage\r\n\r\n")
                                                        : good;
                    socket.write(request);
                    QByteArray answer;
                    // Reads until the server closes the socket or falls silent for patientWaitMs,
                    // then takes anything left in the buffer.
                    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(patientWaitMs))
                        answer += socket.readAll();
                    answer += socket.readAll();
                    const bool isGood = request == good;
                    if (isGood && answer.startsWith("HTTP/1.1 200 OK\r\n") && answer.endsWith("PNG"))
                        ++goodServed;
                    else if (isGood || !answer.startsWith("HTTP/1.1 "))
                        ++failures;
                }
                ++finished;
            });
        }
        // qWaitFor runs the event loop the server needs while the client threads work. The threads
        // are joined before any check can return, so none outlives the locals it captured.
        const bool done = QTest::qWaitFor([&] { return finished == 8; }, 240'000);
        for (std::thread &client : clients)
            client.join();
        QVERIFY(done);
        QCOMPARE(failures.load(), 0);
        QCOMPARE(goodServed.load(), 8 * 150);
        QTRY_COMPARE(rig.server->openConnections(), 0);
        QCOMPARE(statusLine(exchange(rig.port, good)), "HTTP/1.1 200 OK");
    }

    // The endpoint override fixes the server's port, and a QTcpServer holds that port first. The
    // token callbacks act as a keyring that stores nothing.
    void startKeepsOneListenerAndRetriesAfterAFailure()
    {
        const quint16 port = freePort();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(port));
        auto blocker = std::make_unique<QTcpServer>();
        QVERIFY(blocker->listen(QHostAddress::Any, port));
        MobileAppServerService::Options options;
        options.readToken = [] { return std::optional<QString>(); };
        options.writeToken = [](const QString &) { return false; };
        MobileAppServerService server(std::move(options));
        server.start();
        // A failed start leaves no link, an empty QR image and a non-empty lastError.
        QVERIFY(!server.isRunning());
        QVERIFY(!server.lastError().isEmpty());
        QCOMPARE(server.pairingLink(), QString());
        QVERIFY(server.qrImage(236).isNull());

        blocker.reset();
        // Once the port is free, the same object starts on a second call and clears lastError.
        server.start();
        QVERIFY(server.isRunning());
        QCOMPARE(server.lastError(), QString());
        QVERIFY(server.localURL().startsWith("http://") && server.localURL().endsWith(":" + QString::number(port) + "/"));
        // A keyring that keeps nothing still leaves a token for this run.
        QVERIFY(QRegularExpression("^" + QRegularExpression::escape(server.localURL()) + "[A-Za-z0-9_-]{32}/$")
                    .match(server.pairingLink())
                    .hasMatch());
        // Starting a running server emits no isRunningChanged and keeps the same link. The port
        // stays held, so a second listener cannot bind it.
        const QString link = server.pairingLink();
        QSignalSpy changes(&server, &MobileAppServerService::isRunningChanged);
        server.start();
        QCOMPARE(changes.size(), 0);
        QCOMPARE(server.pairingLink(), link);
        QTcpServer second;
        QVERIFY(!second.listen(QHostAddress::Any, port));
    }

    // "--noproxy *" stops any proxy set in the environment from catching the loopback request.
    void curlFetchesThePage()
    {
        Rig rig;
        QProcess curl;
        curl.start("curl", {"--silent", "--show-error", "--noproxy", "*", "--max-time", "20",
                            "http://127.0.0.1:" + QString::number(rig.port) + "/" + rig.token() + "/"});
        QVERIFY(QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, patientWaitMs));
        QCOMPARE(curl.exitCode(), 0);
        QCOMPARE(curl.readAllStandardOutput(), "<!doctype html><title>phone</title>");
    }

    // Saves the 236-pixel QR image to a PNG and decodes it with zbarimg. The decoded text must
    // equal the pairing link.
    void theQrCodeCarriesThePairingLink()
    {
        Rig rig;
        const QImage image = rig.server->qrImage(236);
        QCOMPARE(image.size(), QSize(236, 236));
        QTemporaryFile file(QDir::tempPath() + "/qr-XXXXXX.png");
        QVERIFY(file.open());
        QVERIFY(image.save(file.fileName(), "PNG"));
        QProcess zbar;
        zbar.start("zbarimg", {"--quiet", "--raw", file.fileName()});
        QVERIFY(QTest::qWaitFor([&] { return zbar.state() == QProcess::NotRunning; }, patientWaitMs));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), rig.server->pairingLink());
    }
};

// The server as the studio makes it: the trained-brain registry of the home
// folder and the token kept in the keyring of the test run.
class PhoneWebAppInStudioTest : public QObject
{
    Q_OBJECT

    quint16 m_port = 0;

private slots:
    // Runs before each test. It takes a fresh port, deletes the stored token and removes the
    // registry file, so each test starts with no token and no brains.
    void init()
    {
        m_port = freePort();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(m_port));
        KeychainHelper::deleteItem(MobileAppServerService::tokenAccount);
        QFile::remove(TrainedBrainRegistry::filePath());
    }

    // With no registry file, brains.json answers with an empty agents list.
    void brainsAreTheRegistrysNewestInDisplayOrder()
    {
        std::unique_ptr<MobileAppServerService> server(PhoneWebAppServer::make(nullptr));
        server->start();
        QVERIFY(server->isRunning());
        const QByteArray token = server->pairingLink().section('/', 3, 3).toLatin1();
        const QByteArray request = "GET /" + token + "/brains.json HTTP/1.1\r\nHost: localhost\r\n\r\n";

        QByteArray answer = exchange(m_port, request);
        QCOMPARE(statusLine(answer), "HTTP/1.1 200 OK");
        QCOMPARE(contentType(answer), "application/json");
        QCOMPARE(QJsonDocument::fromJson(body(answer)).object(), QJsonObject({{"agents", QJsonArray()}}));

        // One entry per agent, with agent names lower-cased ("Designer" joins "designer"). d7 wins
        // over d5 by trained_epoch, and o9 is skipped for latest false despite epoch 99. Only
        // agent, id and label are passed on, with a missing label as null, in the order o,
        // companion, designer, builder, zeta.
        writePhoneBrains(R"({"brains": [
            {"id": "zeta-1", "agent": "zeta", "label": "Zeta"},
            {"id": "d5", "agent": "Designer", "trained_epoch": 5, "label": "Old"},
            {"id": "b1", "agent": "builder", "label": "Builder", "endpoint": "x", "trained_epoch": 1},
            {"id": "d7", "agent": "designer", "trained_epoch": 7},
            {"id": "o9", "agent": "o", "trained_epoch": 99, "latest": false},
            {"id": "o1", "agent": "o", "label": "O"},
            {"id": "c1", "agent": "companion", "label": "Companion"}
        ]})");
        answer = exchange(m_port, request);
        const QJsonArray agents = QJsonDocument::fromJson(body(answer)).object().value("agents").toArray();
        const QJsonArray expected{
            QJsonObject{{"agent", "o"}, {"id", "o1"}, {"label", "O"}},
            QJsonObject{{"agent", "companion"}, {"id", "c1"}, {"label", "Companion"}},
            QJsonObject{{"agent", "designer"}, {"id", "d7"}, {"label", QJsonValue::Null}},
            QJsonObject{{"agent", "builder"}, {"id", "b1"}, {"label", "Builder"}},
            QJsonObject{{"agent", "zeta"}, {"id", "zeta-1"}, {"label", "Zeta"}},
        };
        QCOMPARE(agents, expected);

        // An entry whose id is not a string is dropped, so a registry with only that entry gives
        // an empty list.
        writePhoneBrains(R"({"brains": [{"id": 5, "agent": "o"}]})");
        answer = exchange(m_port, request);
        QCOMPARE(statusLine(answer), "HTTP/1.1 200 OK");
        QCOMPARE(QJsonDocument::fromJson(body(answer)).object(), QJsonObject({{"agents", QJsonArray()}}));
    }

    // The first server finds no token after init, so it makes a 32-character one and stores it in
    // the keyring. A second server made the same way reads that token back and does not make a new
    // one.
    void aSecondServerOfTheKeyringUsesTheSameToken()
    {
        std::unique_ptr<MobileAppServerService> first(PhoneWebAppServer::make(nullptr));
        first->start();
        const QString token = first->pairingLink().section('/', 3, 3);
        QCOMPARE(token.size(), 32);
        QCOMPARE(KeychainHelper::get(MobileAppServerService::tokenAccount), std::optional<QString>(token));
        first.reset();
        std::unique_ptr<MobileAppServerService> second(PhoneWebAppServer::make(nullptr));
        second->start();
        QCOMPARE(second->pairingLink().section('/', 3, 3), token);
    }
};

DZ_TEST(MobileAppServerTest)
DZ_TEST(PhoneWebAppInStudioTest)

#include "tst_MobileAppServerService.moc"
