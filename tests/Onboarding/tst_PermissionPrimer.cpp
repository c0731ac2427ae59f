/*
 * Tests the permission primer against a fake backend whose answers the test either releases one at
 * a time or sets in advance. Each test clears the primed flag and builds a primer over a fresh
 * backend. It then checks the order of the steps asked, the phases logged, the per-step report,
 * and the flag as the defaults file on disk holds it. A run asks all five steps whatever each
 * answer is, and only a finished run writes the flag.
 */
#include "PrimerFiles.h"

#include "support/FakePermissionBackend.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Onboarding/MacPermissionPrimer.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

namespace {

const QString primedKey = QStringLiteral("RodozizUvezir.MacPermissionsPrimed");
// The steps in the order the primer asks them, which is also the order reportText prints and what
// stepNames() must return.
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
        // The starting phase is logged first, so a primer that never moves yields a one-entry log,
        // {"idle"}.
        phases << primer.phase().toString();
        // The log's own QObject is the connection's context, so this lambda, which captures this,
        // is disconnected when the log is destroyed.
        QObject::connect(&primer, &MacPermissionPrimer::phaseChanged, &context,
                         [this, &primer] { phases << primer.phase().toString(); });
    }
    QObject context;
    QStringList phases;
};

// Prints entries in step order rather than the map's key order, where camera would come first.
// Steps with no entry are skipped, so a partial report reads "microphone=granted".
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
    // Clearing the key keeps one test's completed run from making the next primer skip its steps.
    void init() { UserDefaults::standard().remove(primedKey); }

    void asksFiveTimesInOrderThenRemembers()
    {
        auto backend = std::make_shared<FakePermissionBackend>();
        MacPermissionPrimer primer(backend);
        PhaseLog log(primer);
        QVERIFY(!primer.hasRun());
        bool finished = false;
        // The continuation runs only when the whole run returns, so finished stays false while any
        // step is still waiting.
        auto run = primer.run().then([&] { finished = true; });

        // Answers of every kind, including a refusal. After each answer the loop checks that
        // exactly the steps so far were asked, the flag is still absent and the run has not
        // finished.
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
        // The file is read as text, so the Bool true a run writes shows as "true".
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

        // With the flag set and no force, the run asks nothing, stays idle and leaves the report
        // empty.
        QCoro::waitFor(primer.runOnceIfNeeded(false));
        QVERIFY(backend->calls.isEmpty());
        QCOMPARE(log.phases, QStringList{"idle"});
        QVERIFY(primer.lastReport().isEmpty());

        // Forced: every step again, every entry replaced, the flag written again.
        QCoro::waitFor(primer.runOnceIfNeeded(true));
        // A non-Bool value is stored between the two forced runs, and the second run still
        // rewrites it as true.
        UserDefaults::standard().setValue(primedKey, QStringLiteral("yes"));
        for (const QString &step : fiveSteps)
            backend->answersAtOnce.insert(step, "second " + step);
        QCoro::waitFor(primer.runOnceIfNeeded(true));
        QCOMPARE(backend->calls, fiveSteps + fiveSteps);
        // Each entry holds the second run's answer, so a rerun replaces the report's entries.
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
        // The expected verdict comes from UserDefaults::boolean itself. hasRun must agree with it,
        // and an unforced run must ask all five steps only when it reads false.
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
        // answer returns how many waiting requests it settled. The first answer settles 1; the
        // repeat settles 0 and must leave the report as it was.
        QCOMPARE(backend->answer("microphone", "granted"), 1);
        QCOMPARE(backend->answer("microphone", "denied"), 0);
        QTRY_COMPARE(backend->waiting("speech"), 1);
        // An entry appears only once its step has answered, so speech has none while it is
        // waiting.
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
        // Both runs wait on the same steps. waiting reports 2, one answer settles both, and both
        // continuations fire over a single five-entry report.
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
        // A directory now stands at the defaults file's path, so writing the flag has to fail.
        QVERIFY(QDir().mkpath(file)); // a folder in its place
        UserDefaults defaults(file);
        auto backend = std::make_shared<FakePermissionBackend>();
        for (const QString &step : fiveSteps)
            backend->answersAtOnce.insert(step, "w");
        MacPermissionPrimer primer(backend, &defaults);
        QCoro::waitFor(primer.run());
        // The run still ends in done, and the path stays an empty folder.
        QCOMPARE(primer.phase(), MacPermissionPrimer::Phase::done());
        QVERIFY(QFileInfo(file).isDir());
        QVERIFY(QDir(file).isEmpty());
    }

    void phasesCompareByStep()
    {
        using Phase = MacPermissionPrimer::Phase;
        // Running phases are equal only for the same step, and a default-constructed Phase equals
        // idle.
        QCOMPARE(Phase::running("camera"), Phase::running("camera"));
        QVERIFY(Phase::running("camera") != Phase::running("photos"));
        QVERIFY(Phase::idle() != Phase::done());
        QCOMPARE(Phase(), Phase::idle());
    }
};

DZ_TEST(PermissionPrimerTest)
#include "tst_PermissionPrimer.moc"
