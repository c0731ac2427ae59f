/*
 * Checks the Net helpers around QNetworkAccessManager. Each test registers routes on a
 * FakeHttpServer, runs a request to completion with QCoro::waitFor and then inspects the Response:
 * its outcome, status, body and error text. The tests cover the overall deadline, cancellation and
 * Qt's own transfer timeout; failed connections; the body-size limit and memory use; cookies and
 * redirects, both off unless asked for; and which host names count as local. The two helpers in
 * the anonymous namespace read and reset this process's memory figures under /proc/self so that
 * one test can measure its peak memory.
 */
#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

#include "Platform/Network.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkCookieJar>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A line of /proc/self/status, such as "VmHWM", in KiB.
qint64 statusKiB(const QByteArray &field)
{
    // Returns -1 when the file cannot be opened or no line names the field; otherwise the first
    // word after the colon, so "VmHWM:   123456 kB" gives 123456.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets the peak resident size (VmHWM) start again from the current size.
bool resetPeakResidentSize()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to clear_refs resets the peak resident size. Success needs both the open
    // and a one-byte write.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

class NetworkTest : public QObject
{
    Q_OBJECT
private slots:
    void answersCarryStatusBodyAndErrorText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("200") << 200 << true << QString();
        // A non-2xx answer still finishes: the outcome is Finished, ok() is false and the error
        // text is "HTTP" followed by the status.
        QTest::newRow("404") << 404 << false << QStringLiteral("HTTP 404");
        QTest::newRow("503") << 503 << false << QStringLiteral("HTTP 503");
    }
    void answersCarryStatusBodyAndErrorText()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        QFETCH(QString, errorText);
        FakeHttpServer server;
        server.on("GET", "/api/tags").respond(status, R"({"models":[]})");
        const auto response = QCoro::waitFor(Net::get(Net::sharedManager(), server.url("/api/tags")));
        QCOMPARE(response.outcome, Outcome::Finished);
        QCOMPARE(response.status, status);
        QCOMPARE(response.ok(), ok);
        QCOMPARE(response.errorText, errorText);
        // The body is parsed as JSON for the error statuses as well, since every row checks the
        // empty models array.
        QCOMPARE(response.jsonObject()->value("models").toArray().size(), 0);
        QVERIFY(server.unexpected().isEmpty());
    }

    void overallDeadlineEndsASilentServer()
    {
        FakeHttpServer server;
        server.on("GET", "/silent").neverAnswer();
        QElapsedTimer clock;
        clock.start();
        const auto response = QCoro::waitFor(
            Net::get(Net::sharedManager(), server.url("/silent"), {.deadline = 1s}));
        QCOMPARE(response.outcome, Outcome::TimedOut);
        QCOMPARE(response.errorText, QStringLiteral("timed out"));
        // The 50 ms slack below one second allows for timer rounding.
        QVERIFY(clock.elapsed() >= 950);
        // Ten times the deadline: a loaded machine may be slow to end the wait.
        QVERIFY(clock.elapsed() < 10'000);
    }

    void deadlineCoversATrickleThatNeverGoesSilent()
    {
        FakeHttpServer server;
        // Forty chunks at 100 ms take about four seconds and are never silent for long, so only a
        // deadline over the whole exchange can end it at 700 ms.
        QList<QByteArray> chunks(40, QByteArray("{\"response\":\"x\"}\n"));
        server.on("POST", "/api/generate").stream(chunks, 100ms);
        const auto response = QCoro::waitFor(Net::postJson(
            Net::sharedManager(), server.url("/api/generate"), QJsonObject{{"model", "m"}}, {.deadline = 700ms}));
        QCOMPARE(response.outcome, Outcome::TimedOut);
    }

    void cancellationIsNotATimeOut()
    {
        FakeHttpServer server;
        server.on("GET", "/silent").neverAnswer();
        CancelToken token;
        // The lambda holds a copy of the token, and the request is expected to see the cancel
        // through it, so copies share their state.
        QTimer::singleShot(100, [token] { token.cancel(); });
        const auto response = QCoro::waitFor(
            Net::get(Net::sharedManager(), server.url("/silent"), {.deadline = 5s, .cancel = token}));
        QCOMPARE(response.outcome, Outcome::Cancelled);
        // Cancelling well within the five-second deadline must give Cancelled with its own text,
        // never TimedOut.
        QCOMPARE(response.errorText, QStringLiteral("cancelled"));
    }

    void qtTransferTimeoutCountsAsTimeOut()
    {
        FakeHttpServer server;
        server.on("GET", "/silent").neverAnswer();
        QNetworkRequest request(server.url("/silent"));
        // Qt's own 300 ms transfer timeout fires long before the 5 s deadline given to Net::await,
        // and it is still expected to be reported as TimedOut rather than Failed.
        request.setTransferTimeout(300);
        const auto response = QCoro::waitFor(Net::await(Net::sharedManager().get(request), 5s));
        QCOMPARE(response.outcome, Outcome::TimedOut);
    }

    void brokenConnectionsFail_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("closed") << "close";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("refused") << "refused";
        QTest::newRow("cut mid-body") << "cut";
    }
    void brokenConnectionsFail()
    {
        QFETCH(QString, mode);
        FakeHttpServer server;
        // close drops the connection without answering; cut promises 100 body bytes and sends 11;
        // the other rows send bytes that are not HTTP. The refused row also registers that route
        // but never contacts this server.
        if (mode == "close")
            server.on("GET", "/x").closeWithoutAnswer();
        else if (mode == "cut")
            server.on("GET", "/x").garbage("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
        else
            server.on("GET", "/x").garbage("\x00\xffnot http at all\r\n\r\n");
        // Nothing is expected to listen on port 9 of the loopback address, so the connection is
        // refused at once.
        const QUrl url = mode == "refused" ? QUrl("http://127.0.0.1:9/x") : server.url("/x");
        const auto response = QCoro::waitFor(Net::get(Net::sharedManager(), url, {.deadline = 3s}));
        QVERIFY(!response.ok());
        // Each broken exchange must fail on its own within the 3 s deadline rather than be classed
        // as a time-out.
        QVERIFY(response.outcome != Outcome::TimedOut);
        QVERIFY(!response.errorText.isEmpty());
    }

    // The next request starts while the previous reply is still emitting `finished`.
    void backToBackRequestsFromOneCoroutine()
    {
        FakeHttpServer server;
        server.on("GET", "/api/tags").respond(200, "{}");
        const QUrl url = server.url("/api/tags");
        auto run = [&]() -> QCoro::Task<int> {
            int answered = 0;
            for (int i = 0; i < 5; ++i) {
                // Each request is awaited before the next one starts; all five must succeed.
                auto request = Net::get(Net::sharedManager(), url);
                const Net::Response response = co_await request;
                answered += response.ok() ? 1 : 0;
            }
            co_return answered;
        };
        QCOMPARE(QCoro::waitFor(run()), 5);
    }

    // The cancel handler must be gone once the exchange is over, though the
    // reply lives on until its deferred delete.
    void cancelRightAfterTheAnswerTouchesNothing()
    {
        FakeHttpServer server;
        server.on("GET", "/api/tags").respond(200, "{}");
        const QUrl url = server.url("/api/tags");
        auto run = [&]() -> QCoro::Task<int> {
            int answered = 0;
            for (int i = 0; i < 1000; ++i) {
                // Options is remade each pass, so each cancel reaches only the request just
                // finished; a thousand rounds make a stray call on a finished reply likely to show
                // up.
                Net::Options options;
                auto request = Net::get(Net::sharedManager(), url, options);
                const Net::Response response = co_await request;
                options.cancel.cancel();
                answered += response.ok() ? 1 : 0;
            }
            co_return answered;
        };
        QCOMPARE(QCoro::waitFor(run()), 1000);
        QVERIFY(server.unexpected().isEmpty());
    }

    // A manager torn down while its call waits (a service closed mid-fetch)
    // takes the reply with it: the call's deadline and a later cancel then
    // find nothing to abort, and the program goes on.
    void aManagerGoneMidCallLeavesTheDeadlineHarmless()
    {
        FakeHttpServer server;
        server.on("GET", "/silent").neverAnswer();
        // Only a private manager can be destroyed mid-call; destroying the shared one would spoil
        // every later test.
        auto manager = std::unique_ptr<QNetworkAccessManager>(Net::makeManager());
        Net::Options options;
        options.deadline = 300ms;
        auto request = Net::get(*manager, server.url("/silent"), options);
        // Waiting until the server has the request makes sure the reply is in flight before the
        // manager goes.
        QVERIFY(server.waitForRequests(1, 10s));
        manager.reset();
        // The test passes by not crashing: 900 ms outlasts the 300 ms deadline, and the cancel
        // afterwards must find nothing left to touch.
        QTest::qWait(900);
        options.cancel.cancel();
        QTest::qWait(100);
    }

    void bodiesAboveTheLimitAreRefused_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("declared length at the limit") << false << 1024 << 1024 << QString();
        // The limit is inclusive: a body of exactly the limit passes and one byte more fails. The
        // text shows a whole number of KiB, so 1024 reads "1 KiB" while 999 reads "999 bytes".
        QTest::newRow("declared length above") << false << 1025 << 1024 << "response larger than 1 KiB";
        QTest::newRow("streamed at the limit") << true << 1024 << 1024 << QString();
        QTest::newRow("streamed above") << true << 1025 << 1024 << "response larger than 1 KiB";
        QTest::newRow("odd limit") << false << 1000 << 999 << "response larger than 999 bytes";
    }
    void bodiesAboveTheLimitAreRefused()
    {
        QFETCH(bool, chunked);
        QFETCH(int, bodyBytes);
        QFETCH(int, limit);
        QFETCH(QString, errorText);
        FakeHttpServer server;
        const QByteArray body(bodyBytes, 'x');
        if (chunked)
            server.on("GET", "/body").stream({body.left(100), body.mid(100)}, 10ms);
        else
            server.on("GET", "/body").respond(200, body, "text/plain");
        Net::Options options;
        options.maxBodyBytes = limit;
        const auto response = QCoro::waitFor(Net::get(Net::sharedManager(), server.url("/body"), options));
        QCOMPARE(response.errorText, errorText);
        QCOMPARE(response.ok(), errorText.isEmpty());
        // A refused body is emptied, not cut down to the limit.
        QCOMPARE(response.body, errorText.isEmpty() ? body : QByteArray());
    }

    // 160 MiB streamed against the default limit of 64: the exchange fails
    // with the limit in its text, and reading stops there instead of holding
    // it all.
    void aStreamPastTheDefaultLimitStopsThere()
    {
        FakeHttpServer server;
        const QByteArray mebibyte(1024 * 1024, 'x');
        // 160 chunks of 1 MiB with no pause between them, against the default limit of 64 MiB.
        server.on("GET", "/huge").stream(QList<QByteArray>(160, mebibyte), 0ms, "application/octet-stream");
        if (!resetPeakResidentSize())
            QSKIP("the kernel does not let the peak resident size be reset");
        const qint64 before = statusKiB("VmRSS");
        const auto response = QCoro::waitFor(Net::get(Net::sharedManager(), server.url("/huge"), {.deadline = 120s}));
        // The peak size since the reset, less the resident size just before the call, is roughly
        // the most the exchange held at once.
        const qint64 grownKiB = statusKiB("VmHWM") - before;
        QCOMPARE(response.outcome, Outcome::Failed);
        QCOMPARE(response.errorText, QStringLiteral("response larger than 64 MiB"));
        QVERIFY(response.body.isEmpty());
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed memory resident for a while, so the
        // resident size says nothing about what the exchange held.
        Q_UNUSED(grownKiB);
#else
        // The limit, what was in flight and what the allocator keeps, and
        // far short of the whole stream: this process also plays the server.
        QVERIFY2(grownKiB < 100 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grownKiB)));
#endif
    }

    void cookiesAreNeitherKeptNorSent()
    {
        FakeHttpServer server;
        server.on("GET", "/login").respond(200, "{}").header("Set-Cookie", "session=secret; Path=/");
        server.on("GET", "/next").respond(200, "{}");
        QCOMPARE(QCoro::waitFor(Net::get(Net::sharedManager(), server.url("/login"))).status, 200);
        QCOMPARE(QCoro::waitFor(Net::get(Net::sharedManager(), server.url("/next"))).status, 200);
        // The shared manager must not send back the cookie it was given.
        QVERIFY(!server.requestsTo("/next").value(0).headers.contains("cookie"));
    }

    // A caller that asks for cookies, with a manager that keeps them, gets them back.
    void cookiesOnRequest()
    {
        FakeHttpServer server;
        server.on("GET", "/login").respond(200, "{}").header("Set-Cookie", "session=secret; Path=/");
        server.on("GET", "/next").respond(200, "{}");
        std::unique_ptr<QNetworkAccessManager> manager(Net::makeManager());
        // The test gives its manager a cookie jar explicitly and also sets useCookies, and expects
        // the cookie back on the next request.
        manager->setCookieJar(new QNetworkCookieJar);
        Net::Options options;
        options.useCookies = true;
        QCOMPARE(QCoro::waitFor(Net::get(*manager, server.url("/login"), options)).status, 200);
        QCOMPARE(QCoro::waitFor(Net::get(*manager, server.url("/next"), options)).status, 200);
        QCOMPARE(server.requestsTo("/next").value(0).headers.value("cookie"), QByteArray("session=secret"));
    }

    void redirectsAreFollowedOnlyOnRequest_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::newRow("by default") << false;
        QTest::newRow("on request") << true;
    }
    void redirectsAreFollowedOnlyOnRequest()
    {
        QFETCH(bool, follow);
        FakeHttpServer server;
        // Without following, the 307 itself finishes with status 307 and error text "HTTP 307".
        server.on("GET", "/moved").respond(307, "").header("Location", server.url("/target").toEncoded());
        server.on("GET", "/target").respond(200, "{}");
        Net::Options options;
        options.followRedirects = follow;
        // The shared manager and a freshly made one must behave alike, so with following on,
        // /target is asked for twice in all.
        for (QNetworkAccessManager *manager : {&Net::sharedManager(), Net::makeManager(this)}) {
            const auto response = QCoro::waitFor(Net::get(*manager, server.url("/moved"), options));
            QCOMPARE(response.outcome, Outcome::Finished);
            QCOMPARE(response.status, follow ? 200 : 307);
            QCOMPARE(response.errorText, follow ? QString() : QStringLiteral("HTTP 307"));
        }
        QCOMPARE(server.requestsTo("/target").size(), follow ? 2 : 0);
    }

    void localHostsGoDirect_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("ipv6 loopback") << "::1" << true;
        QTest::newRow("private") << "192.168.1.20" << true;
        QTest::newRow("tailnet") << "100.64.0.7" << true;
        QTest::newRow("mdns") << "zode1.local" << true;
        // Names ending in .local and bare names without a dot count as local; a public name or a
        // public address does not.
        QTest::newRow("bare name") << "zode1" << true;
        QTest::newRow("public name") << "api.example.com" << false;
        QTest::newRow("public address") << "8.8.8.8" << false;
    }
    void localHostsGoDirect()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(Net::isLocalHost(host), local);
    }
};

DZ_TEST(NetworkTest)
#include "tst_Network.moc"
