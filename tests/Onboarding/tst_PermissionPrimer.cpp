#include "PrimerFiles.h"

#include "support/FakePermissionBackend.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Onboarding/MacPermissionPrimer.h"
#include "Platform/LocalNetworkPoke.h"
#include "Platform/PermissionBackend.h"
#include "Platform/ServiceBrowser.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QString primedKey = QStringLiteral("RodozizUvezir.MacPermissionsPrimed");
const QStringList fiveSteps{"microphone", "speech", "local-network", "photos", "camera"};

// The flag's text in the defaults file on disk; nothing when absent. (A
// QSettings would answer from the process's own cache.)
QVariant storedFlag()
{
    return flagInDefaultsFile(UserDefaults::standard().filePath());
}

// Every phase the primer went through, starting with the one it had.
struct PhaseLog
{
    explicit PhaseLog(MacPermissionPrimer &primer)
    {
        phases << primer.phase().toString();
        QObject::connect(&primer, &MacPermissionPrimer::phaseChanged, &context,
                         [this, &primer] { phases << primer.phase().toString(); });
    }
    QObject context;
    QStringList phases;
};

QString reportText(const QMap<QString, QString> &report)
{
    QStringList entries;
    for (const QString &step : fiveSteps) {
        if (report.contains(step))
            entries << step + '=' + report.value(step);
    }
    return entries.join(", ");
}

} // namespace

// The primer over a backend whose answers the test gives, and the studio's
// defaults file under the temporary home.
class PermissionPrimerTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { UserDefaults::standard().remove(primedKey); }

    void asksFiveTimesInOrderThenRemembers()
    {
        auto backend = std::make_shared<FakePermissionBackend>();
        MacPermissionPrimer primer(backend);
        PhaseLog log(primer);
        QVERIFY(!primer.hasRun());
        bool finished = false;
        auto run = primer.run().then([&] { finished = true; });

        const QStringList words{"denied", "granted", "probed", "limited", "granted"};
        for (int i = 0; i < 5; ++i) {
            QTRY_COMPARE(backend->waiting(fiveSteps.at(i)), 1);
            QCOMPARE(backend->calls, fiveSteps.mid(0, i + 1)); // a refusal stops nothing
            QVERIFY(!storedFlag().isValid());
            QVERIFY(!finished);
            backend->answer(fiveSteps.at(i), words.at(i));
        }
        QTRY_VERIFY(finished);

        QCOMPARE(log.phases, (QStringList{"idle", "running(microphone)", "running(speech)", "running(local-network)",
                                          "running(photos)", "running(camera)", "done"}));
        QCOMPARE(reportText(primer.lastReport()),
                 QStringLiteral("microphone=denied, speech=granted, local-network=probed, photos=limited, "
                                "camera=granted"));
        QCOMPARE(storedFlag(), QVariant(QStringLiteral("true")));
        QVERIFY(primer.hasRun());
        QCOMPARE(MacPermissionPrimer::stepNames(), fiveSteps);
    }

    void theFlagDecidesWhetherItRunsAgain()
    {
        UserDefaults::standard().setValue(primedKey, true);
        auto backend = std::make_shared<FakePermissionBackend>();
        for (const QString &step : fiveSteps)
            backend->answersAtOnce.insert(step, "first");
        MacPermissionPrimer primer(backend);
        PhaseLog log(primer);

        QCoro::waitFor(primer.runOnceIfNeeded(false));
        QVERIFY(backend->calls.isEmpty());
        QCOMPARE(log.phases, QStringList{"idle"});
        QVERIFY(primer.lastReport().isEmpty());

        // Forced: every step again, every entry replaced, the flag written again.
        QCoro::waitFor(primer.runOnceIfNeeded(true));
        UserDefaults::standard().setValue(primedKey, QStringLiteral("yes"));
        for (const QString &step : fiveSteps)
            backend->answersAtOnce.insert(step, "second " + step);
        QCoro::waitFor(primer.runOnceIfNeeded(true));
        QCOMPARE(backend->calls, fiveSteps + fiveSteps);
        QCOMPARE(reportText(primer.lastReport()),
                 QStringLiteral("microphone=second microphone, speech=second speech, local-network=second "
                                "local-network, photos=second photos, camera=second camera"));
        QCOMPARE(storedFlag(), QVariant(QStringLiteral("true")));
        QCOMPARE(log.phases.last(), QStringLiteral("done"));
    }

    // Whatever the key holds is read by the defaults' own rule; a complete
    // run leaves a true Bool.
    void aFlagThatIsNoBool_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("a word") << QVariant(QStringLiteral("yes"));
        QTest::newRow("a number") << QVariant(1.5);
        QTest::newRow("a list") << QVariant(QStringList{"a", "b"});
        QTest::newRow("false as text") << QVariant(QStringLiteral("false"));
    }
    void aFlagThatIsNoBool()
    {
        QFETCH(QVariant, stored);
        UserDefaults::standard().setValue(primedKey, stored);
        auto backend = std::make_shared<FakePermissionBackend>();
        for (const QString &step : fiveSteps)
            backend->answersAtOnce.insert(step, "w");
        MacPermissionPrimer primer(backend);
        const bool counts = UserDefaults::standard().boolean(primedKey);
        QCOMPARE(primer.hasRun(), counts);
        QCoro::waitFor(primer.runOnceIfNeeded(false));
        QCOMPARE(backend->calls.size(), counts ? 0 : 5);
        QCoro::waitFor(primer.runOnceIfNeeded(true));
        QCOMPARE(storedFlag(), QVariant(QStringLiteral("true")));
        QVERIFY(primer.hasRun());
    }

    // A second answer, and answers that come after the primer went, change
    // nothing and touch nothing.
    void strayAnswersAreIgnored()
    {
        auto backend = std::make_shared<FakePermissionBackend>();
        auto primer = std::make_unique<MacPermissionPrimer>(backend);
        auto run = primer->run();
        QTRY_COMPARE(backend->waiting("microphone"), 1);
        QCOMPARE(backend->answer("microphone", "granted"), 1);
        QCOMPARE(backend->answer("microphone", "denied"), 0);
        QTRY_COMPARE(backend->waiting("speech"), 1);
        QCOMPARE(primer->lastReport().value("microphone"), QStringLiteral("granted"));
        QVERIFY(!primer->lastReport().contains("speech"));

        backend->answer("speech", "granted");
        QTRY_COMPARE(backend->waiting("local-network"), 1);
        backend->answer("local-network", "timeout");
        QTRY_COMPARE(backend->waiting("photos"), 1);
        // The studio quits while the photo prompt is open.
        primer.reset();
        QCOMPARE(backend->answer("photos", "granted"), 1);
        QTest::qWait(100);
        QVERIFY(!storedFlag().isValid());
        QCOMPARE(backend->calls, fiveSteps.mid(0, 4));

        // The next launch starts over.
        auto next = std::make_shared<FakePermissionBackend>();
        MacPermissionPrimer again(next);
        auto rerun = again.run();
        QTRY_COMPARE(next->waiting("microphone"), 1);
        QCOMPARE(next->calls, QStringList{"microphone"});
    }

    void twoRunsAtOnceBothFinish()
    {
        auto backend = std::make_shared<FakePermissionBackend>();
        MacPermissionPrimer primer(backend);
        int finished = 0;
        auto first = primer.run().then([&] { ++finished; });
        auto second = primer.run().then([&] { ++finished; });
        for (const QString &step : fiveSteps) {
            QTRY_COMPARE(backend->waiting(step), 2);
            backend->answer(step, step + " word");
        }
        QTRY_COMPARE(finished, 2);
        QCOMPARE(primer.lastReport().value("camera"), QStringLiteral("camera word"));
        QCOMPARE(primer.lastReport().size(), 5);
        QCOMPARE(primer.phase(), MacPermissionPrimer::Phase::done());
        QCOMPARE(storedFlag(), QVariant(QStringLiteral("true")));
    }

    // The flag cannot be written: the run still ends, and the next launch runs again.
    void anUnwritableDefaultsFileLeavesTheFlagUnset()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("defaults.ini");
        QVERIFY(QDir().mkpath(file)); // a folder in its place
        UserDefaults defaults(file);
        auto backend = std::make_shared<FakePermissionBackend>();
        for (const QString &step : fiveSteps)
            backend->answersAtOnce.insert(step, "w");
        MacPermissionPrimer primer(backend, &defaults);
        QCoro::waitFor(primer.run());
        QCOMPARE(primer.phase(), MacPermissionPrimer::Phase::done());
        QVERIFY(QFileInfo(file).isDir());
        QVERIFY(QDir(file).isEmpty());
    }

    void phasesCompareByStep()
    {
        using Phase = MacPermissionPrimer::Phase;
        QCOMPARE(Phase::running("camera"), Phase::running("camera"));
        QVERIFY(Phase::running("camera") != Phase::running("photos"));
        QVERIFY(Phase::idle() != Phase::done());
        QCOMPARE(Phase(), Phase::idle());
    }
};

namespace {

// A browser whose events the test schedules; it never touches a daemon.
class ScheduledBrowser : public ServiceBrowser
{
public:
    bool startSucceeds = true;
    int starts = 0;
    int stops = 0;
    QString type;

    bool start(const QString &serviceType, const QString &) override
    {
        ++starts;
        type = serviceType;
        if (!startSucceeds) {
            setErrorString(QStringLiteral("Bad state"));
            return false;
        }
        setBrowsing(true);
        return true;
    }
    void stop() override
    {
        ++stops;
        setBrowsing(false);
    }
    // Raw events, as a daemon might send them even after a stop.
    void readyAfter(std::chrono::milliseconds delay)
    {
        QTimer::singleShot(delay, this, [this] { emit ready(); });
    }
    void failureAfter(std::chrono::milliseconds delay, const QString &error)
    {
        QTimer::singleShot(delay, this, [this, error] { emit failed(error); });
    }
};

} // namespace

// The local-network poke's latch, with the real time limit.
class LocalNetworkPokeTest : public QObject
{
    Q_OBJECT
private slots:
    void theFirstEndingDecides_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("atLeast");
        QTest::addColumn<int>("atMost");
        QTest::newRow("ready") << "ready@100" << "probed" << 0 << 1000;
        QTest::newRow("failure, then ready") << "failure@100 ready@500" << "failed: Daemon not running" << 0 << 1000;
        // Never before the limit; a busy machine may run its timer late.
        QTest::newRow("nothing") << "" << "timeout" << 1800 << 3000;
        QTest::newRow("ready too late") << "ready@2500" << "timeout" << 1800 << 3000;
        QTest::newRow("ready and failure at once") << "ready@300 failure@300" << "probed" << 0 << 1000;
        QTest::newRow("failure and ready at once") << "failure@300 ready@300" << "failed: Daemon not running" << 0
                                                   << 1000;
        QTest::newRow("no start") << "nostart ready@100" << "failed: Bad state" << 0 << 200;
    }
    void theFirstEndingDecides()
    {
        QFETCH(QString, events);
        QFETCH(QString, word);
        QFETCH(int, atLeast);
        QFETCH(int, atMost);
        auto owned = std::make_unique<ScheduledBrowser>();
        ScheduledBrowser &browser = *owned;
        for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
            const auto at = std::chrono::milliseconds(event.section('@', 1).toInt());
            if (event.startsWith("ready"))
                browser.readyAfter(at);
            else if (event.startsWith("failure"))
                browser.failureAfter(at, QStringLiteral("Daemon not running"));
            else
                browser.startSucceeds = false;
        }
        LocalNetworkPoke poke(std::move(owned));
        QSignalSpy endings(&poke, &LocalNetworkPoke::ended);
        QElapsedTimer clock;
        clock.start();

        const QString result = QCoro::waitFor(poke.run());
        const qint64 elapsed = clock.elapsed();
        QTest::qWait(3000); // every scheduled event has come by now

        QCOMPARE(result, word);
        QCOMPARE(endings.size(), 1);
        QCOMPARE(poke.word(), std::optional<QString>(word));
        QVERIFY2(elapsed >= atLeast && elapsed <= atMost, qPrintable(QString::number(elapsed)));
        QCOMPARE(browser.type, QStringLiteral("_http._tcp"));
        QCOMPARE(browser.starts, 1);
        QVERIFY(!browser.isBrowsing());
        QCOMPARE(QCoro::waitFor(poke.run()), word); // asked again: the same word, no new browse
        QCOMPARE(browser.starts, 1);
    }

    void theLimitIsTwoSeconds()
    {
        QCOMPARE(LocalNetworkPoke::timeLimit, 2000ms);
    }
};

// This machine's backend, with the real service discovery layer on the test
// session's bus, where no daemon answers.
class LinuxPermissionBackendTest : public QObject
{
    Q_OBJECT
private slots:
    void reportsTheFactsOfThisMachine()
    {
        const std::shared_ptr<PermissionBackend> backend = PermissionBackend::platformDefault();
        QCOMPARE(QCoro::waitFor(backend->requestMicrophone()), QStringLiteral("not required"));
        QCOMPARE(QCoro::waitFor(backend->requestSpeech()), QStringLiteral("not required"));
        QElapsedTimer clock;
        clock.start();
        const QString network = QCoro::waitFor(backend->pokeLocalNetwork());
        QVERIFY2(network.startsWith("failed: ") && network.size() > 8, qPrintable(network));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(QCoro::waitFor(backend->requestPhotos()), QStringLiteral("unavailable on this platform"));
        QCOMPARE(QCoro::waitFor(backend->requestCamera()), QStringLiteral("not required"));
    }

    void aBrowserWithoutADaemonSaysWhy()
    {
        ServiceBrowser browser;
        QSignalSpy ready(&browser, &ServiceBrowser::ready);
        QVERIFY(!browser.start(QStringLiteral("_http._tcp")));
        QVERIFY(!browser.errorString().isEmpty());
        QVERIFY(!browser.isBrowsing());
        QTest::qWait(100);
        QCOMPARE(ready.size(), 0);
        browser.stop();
    }
};

DZ_TEST(PermissionPrimerTest)
DZ_TEST(LocalNetworkPokeTest)
DZ_TEST(LinuxPermissionBackendTest)
#include "tst_PermissionPrimer.moc"
