/*
 * Checks the once-a-day refresh: the first trigger of a UTC day stores that day's key in the user
 * defaults, then posts the machine's memory size to the router daemon's /daily-refresh without
 * waiting for an answer. Later triggers on the same day send nothing, whatever the first request
 * got back. Each test points the router endpoint at a FakeHttpServer and counts the requests it
 * receives. Memory is read from a meminfo-style file, falling back to the physical page count.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/DailyRefresh.h"
#include "App/RodozizUvezirApp.h"
#include "Platform/Endpoints.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A fixed instant, so every test works on the same day's key.
const QDateTime morning = QDateTime::fromString(QStringLiteral("2025-03-04T09:15:02Z"), Qt::ISODate);

// Returns the full path, so callers can pass the file straight to the code under test.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
}

} // namespace

class DailyRefreshTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    void pointRouterAt(const FakeHttpServer &daemon)
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
    }

private slots:
    // QtTest runs this before each test function and each data row, so every test starts as the
    // first start of that day.
    void init() { UserDefaults::standard().remove(DailyRefresh::key(morning)); }

    // The studio's own start: the day's key is stored before the request goes.
    void firstStartOfTheDayStoresTheKeyThenAsksOnce()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/daily-refresh").respondJson({{"started", true}});
        pointRouterAt(daemon);
        // Stays empty if no request arrives, so the comparison below fails instead of reading a
        // stale value.
        std::optional<bool> keyWhenAsked;
        connect(&daemon, &FakeHttpServer::requestReceived, this,
                [&] { keyWhenAsked = UserDefaults::standard().boolean(DailyRefresh::key(morning)); });

        {
            // The app is scoped so it is destroyed before the checks. The second app then starts
            // on the same day as a fresh start.
            RodozizUvezirApp app(RodozizUvezirApp::Options{[] { return morning; }, {}});
            QVERIFY(daemon.waitForRequests(1));
        }
        QCOMPARE(keyWhenAsked, std::optional<bool>(true));
        const FakeHttpServer::Request request = daemon.requests().constFirst();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The body carries the size physicalMemoryGiB() reads from its default source.
        QCOMPARE(request.json(), (QJsonObject{{"ram_gb", *DailyRefresh::physicalMemoryGiB()}}));

        // A restart on the same day finds the key and must not ask again. The 300 ms wait gives a
        // stray request time to arrive.
        RodozizUvezirApp again(RodozizUvezirApp::Options{[] { return morning; }, {}});
        QTest::qWait(300);
        QCOMPARE(daemon.requests().size(), 1);
        QCOMPARE(daemon.unexpected().size(), 0);
    }

    // Only the key decides. The "done today" row sends nothing. A failing or silent daemon still
    // gets exactly one request. A down daemon receives none.
    void keyOfTheDayDecidesAlone_data()
    {
        QTest::addColumn<bool>("keyBefore");
        QTest::addColumn<QString>("daemon");
        QTest::addColumn<int>("requests");
        QTest::newRow("done today, daemon answering") << true << "answering" << 0;
        QTest::newRow("first today, daemon down") << false << "down" << 0;
        QTest::newRow("first today, daemon failing") << false << "failing" << 1;
        QTest::newRow("first today, daemon silent") << false << "silent" << 1;
    }

    void keyOfTheDayDecidesAlone()
    {
        QFETCH(bool, keyBefore);
        QFETCH(QString, daemon);
        QFETCH(int, requests);
        FakeHttpServer server;
        if (daemon == "answering")
            server.on("POST", "/daily-refresh").respondJson({{"started", true}});
        else if (daemon == "failing")
            server.on("POST", "/daily-refresh").respond(500, "{}");
        else
            server.on("POST", "/daily-refresh").neverAnswer();
        // This row points the router at an address with no server on it, so the request can only
        // fail to connect.
        if (daemon == "down")
            TempHome::overrideEndpoint(Endpoints::routerDaemon, QStringLiteral("http://127.0.0.1:9"));
        else
            pointRouterAt(server);
        UserDefaults &defaults = UserDefaults::standard();
        if (keyBefore)
            defaults.setValue(DailyRefresh::key(morning), true);

        // The call must return within 500 ms even when the daemon never answers, so the request
        // does not hold up the start.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(DailyRefresh::triggerIfFirstOfDay(defaults, morning, 16.0), !keyBefore);
        QVERIFY(timer.elapsed() < 500);
        // The key is stored in every row, including those where the request fails or hangs.
        QVERIFY(defaults.boolean(DailyRefresh::key(morning)));
        QTest::qWait(500);
        QCOMPARE(server.requests().size(), requests);
        // Nothing is tried again that day, whatever the first try gave.
        QVERIFY(!DailyRefresh::triggerIfFirstOfDay(defaults, morning.addSecs(3600), 16.0));
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), requests);
    }

    void theDayChangesAtUtcMidnight_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles");
        QTest::newRow("far east of UTC") << QByteArray("Pacific/Kiritimati");
    }

    // Keys follow the UTC date, not the local one. In Los Angeles (UTC−8 on this date) these two
    // instants are 15:59:59 and 16:00:00 on 4 March. In Kiritimati (UTC+14) they are 13:59:59 and
    // 14:00:00 on 5 March. A local-date key would make the second trigger return false.
    void theDayChangesAtUtcMidnight()
    {
        QFETCH(QByteArray, tz);
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", tz);
        ::tzset();
        FakeHttpServer daemon;
        daemon.on("POST", "/daily-refresh").respondJson({{"started", true}});
        pointRouterAt(daemon);
        const QDateTime lastSecond = QDateTime::fromString(QStringLiteral("2025-03-04T23:59:59Z"), Qt::ISODate);
        const QDateTime nextDay = QDateTime::fromString(QStringLiteral("2025-03-05T00:00:00Z"), Qt::ISODate);
        // Each zone gets its own settings file, with '/' made '_' for a flat file name, so rows
        // never share a key.
        UserDefaults defaults(m_dir.filePath(QString::fromLatin1(tz).replace('/', '_') + ".ini"));

        QVERIFY(DailyRefresh::triggerIfFirstOfDay(defaults, lastSecond, 8.0));
        // The same instant is passed in local time; the key must still come out as the next UTC
        // day.
        QVERIFY(DailyRefresh::triggerIfFirstOfDay(defaults, nextDay.toLocalTime(), 8.0));
        // TZ is restored before waiting, so later tests run in the machine's own zone.
        qputenv("TZ", oldTz);
        ::tzset();
        QVERIFY(daemon.waitForRequests(2));
        QVERIFY(defaults.boolean(QStringLiteral("dailyRefreshDone.2025-03-04")));
        QVERIFY(defaults.boolean(QStringLiteral("dailyRefreshDone.2025-03-05")));
    }

    // Unreadable or unwritable settings count as "no key yet": the trigger still returns true and
    // sends.
    void unusableSettingsReadAsAbsentAndStartGoesOn()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/daily-refresh").respondJson({{"started", true}});
        pointRouterAt(daemon);
        const QString corrupt = writeFile(m_dir, "corrupt.ini", QByteArray("\x00\xff[[[=\n\x01", 8));
        UserDefaults corruptDefaults(corrupt);
        QVERIFY(DailyRefresh::triggerIfFirstOfDay(corruptDefaults, morning, 8.0));

        QTemporaryDir locked;
        // Read and execute only, so the settings file under sub/ cannot be created.
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
        UserDefaults lockedDefaults(locked.filePath("sub/defaults.ini"));
        QVERIFY(DailyRefresh::triggerIfFirstOfDay(lockedDefaults, morning, 8.0));
        // Write access is restored so QTemporaryDir can remove the directory.
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(daemon.waitForRequests(2));
    }

    void memoryComesFromMeminfoElsePhysicalPages()
    {
        // The expected fallback: physical pages times page size, in GiB.
        const double pagesGiB = double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGE_SIZE)) / (1 << 30);
        // MemTotal is used, not MemFree. 67108864 kB × 1024 / 2^30 gives exactly 64.
        QCOMPARE(DailyRefresh::physicalMemoryGiB(writeFile(m_dir, "64", "MemFree: 1 kB\nMemTotal:       67108864 kB\n")),
                 std::optional<double>(64.0));
        // No rounding: 1000 kB gives 1024000 / 1073741824, about 0.00095 GiB.
        QCOMPARE(DailyRefresh::physicalMemoryGiB(writeFile(m_dir, "odd", "MemTotal: 1000 kB\n")),
                 std::optional<double>(1000.0 * 1024 / (1 << 30)));
        // A missing file or an unparsable MemTotal both fall back to the page count.
        QCOMPARE(DailyRefresh::physicalMemoryGiB(m_dir.filePath("missing")), std::optional<double>(pagesGiB));
        QCOMPARE(DailyRefresh::physicalMemoryGiB(writeFile(m_dir, "garbage", "MemTotal: lots\n")),
                 std::optional<double>(pagesGiB));
    }

    // With no memory size, the day is still marked (true is returned), but no request goes out.
    void withoutAMemorySizeNothingIsSent()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/daily-refresh").respondJson({{"started", true}});
        pointRouterAt(daemon);
        QVERIFY(DailyRefresh::triggerIfFirstOfDay(UserDefaults::standard(), morning, std::nullopt));
        QTest::qWait(300);
        QCOMPARE(daemon.requests().size(), 0);
    }
};

DZ_TEST(DailyRefreshTest)
#include "tst_DailyRefresh.moc"
