#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

#include "Platform/Network.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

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
        QVERIFY(clock.elapsed() >= 950 && clock.elapsed() < 5000);
    }

    void deadlineCoversATrickleThatNeverGoesSilent()
    {
        FakeHttpServer server;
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
        QTimer::singleShot(100, [token] { token.cancel(); });
        const auto response = QCoro::waitFor(
            Net::get(Net::sharedManager(), server.url("/silent"), {.deadline = 5s, .cancel = token}));
        QCOMPARE(response.outcome, Outcome::Cancelled);
        QCOMPARE(response.errorText, QStringLiteral("cancelled"));
    }

    void qtTransferTimeoutCountsAsTimeOut()
    {
        FakeHttpServer server;
        server.on("GET", "/silent").neverAnswer();
        QNetworkRequest request(server.url("/silent"));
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
    }
    void brokenConnectionsFail()
    {
        QFETCH(QString, mode);
        FakeHttpServer server;
        if (mode == "close")
            server.on("GET", "/x").closeWithoutAnswer();
        else
            server.on("GET", "/x").garbage("\x00\xffnot http at all\r\n\r\n");
        const QUrl url = mode == "refused" ? QUrl("http://127.0.0.1:9/x") : server.url("/x");
        const auto response = QCoro::waitFor(Net::get(Net::sharedManager(), url, {.deadline = 3s}));
        QVERIFY(!response.ok());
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
                auto request = Net::get(Net::sharedManager(), url);
                const Net::Response response = co_await request;
                answered += response.ok() ? 1 : 0;
            }
            co_return answered;
        };
        QCOMPARE(QCoro::waitFor(run()), 5);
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
