/*
 * Runs WorkflowStateStore against real files. These are the primary state file, its mirror in
 * another folder, the copies set aside when a file cannot be used, and the seed bundle picked
 * through OrchestrationBundles. Each test starts from the normal seed with no state files, and
 * most inject a StepClock so stamps and copy names can be asserted exactly. A store is first
 * filled by loadFromDisk or reseedFromBundle, then edited with updateDraft, then saved with apply
 * or reset with discardDraft. current holds what was last saved, draft what is being edited, and
 * lastError a message that stays until the next good save.
 */
#include "OrchestrationRig.h"

#include "support/FileAssertions.h"
#include "support/FileSizeLimit.h"
#include "support/OwnerRights.h"
#include "support/SignalRecorder.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using State = WorkflowState;

namespace {

// The modification time shows whether the store rewrote a file.
QDateTime modified(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// Lists set-aside copies in the app support folder by name pattern, so a test can check that
// exactly one was made and what it is called.
QStringList rejectedCopies()
{
    return QDir(AppPaths::appSupport()).entryList({"orchestration-state.rejected-*.json"}, QDir::Files);
}

void tickFirstStep(State &state)
{
    // Toggles rather than sets, so the draft differs from what was loaded whatever the seed's
    // first step holds.
    state.workflows[0].lanes[0].steps[0].done = !state.workflows[0].lanes[0].steps[0].done;
}

} // namespace

// The store over real files under the temporary home, the seed through the
// bundle override.
class WorkflowStateStoreTest : public QObject
{
    Q_OBJECT
    OrchestrationBundles m_bundles;

private slots:
    // Runs before each test. The normal seed is chosen again because some tests switch to a broken
    // or missing one, and earlier state files are removed so each test starts as a first run.
    void init()
    {
        m_bundles.useSeed();
        OrchestrationBundles::removeStateFiles();
    }
    // An empty root sends ResourceBundle back to its default location, the same call
    // theBundledSeedFillsEveryTab relies on, so no override outlives this class.
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void aNewStoreReadsNothing()
    {
        // A valid primary exists, yet constructing the store must not read it: the store stays
        // blank and unloaded until loadFromDisk.
        writeFile(OrchestrationBundles::primary(), OrchestrationBundles::seed().encode());
        WorkflowStateStore store;
        QCOMPARE(store.current(), State());
        QCOMPARE(store.draft(), State());
        QCOMPARE(store.current().meta.schemaVersion, 1);
        QVERIFY(!store.isLoaded());
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(!store.hasPendingChanges());
    }

    void firstRunSeedsAndWritesBothFiles()
    {
        StepClock clock;
        // The injected clock makes the stamps known in advance: seeding sets both seedAppliedAt
        // and lastModifiedAt to the clock's starting instant.
        WorkflowStateStore store(clock.clock());
        store.loadFromDisk();
        State expected = OrchestrationBundles::seed();
        expected.meta.seedAppliedAt = QStringLiteral("2025-03-01T09:30:00Z");
        expected.meta.lastModifiedAt = QStringLiteral("2025-03-01T09:30:00Z");
        QCOMPARE(store.current(), expected);
        QCOMPARE(store.draft(), expected);
        QVERIFY(store.isLoaded());
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(!store.hasPendingChanges());
        const QByteArray primary = readFile(OrchestrationBundles::primary());
        // The mirror is a byte-for-byte copy of the primary, and its folder is created on the way.
        QCOMPARE(readFile(OrchestrationBundles::mirror()), primary);
        QCOMPARE(State::decode(primary), expected);
        // Both files are readable and writable by their owner only, and the mirror's folder is
        // owner-only.
        QCOMPARE(fileMode(OrchestrationBundles::primary()), 0600);
        QCOMPARE(fileMode(OrchestrationBundles::mirror()), 0600);
        QCOMPARE(fileMode(QFileInfo(OrchestrationBundles::mirror()).path()), 0700);
    }

    void secondRunReadsAndWritesNothing()
    {
        StepClock clock;
        {
            WorkflowStateStore first(clock.clock());
            first.loadFromDisk();
        }
        const QDateTime primaryTime = modified(OrchestrationBundles::primary());
        // With the mirror gone, any write during the second load would show as a recreated mirror.
        QVERIFY(QFile::remove(OrchestrationBundles::mirror()));
        const State onDisk = *State::decode(readFile(OrchestrationBundles::primary()));
        // One minute later, so a stamp written by the second store would differ from the first
        // run's.
        clock.now = clock.now.addSecs(60);
        QTest::qWait(20); // a rewrite would show in the modification time

        WorkflowStateStore second(clock.clock());
        second.loadFromDisk();
        QCOMPARE(second.current(), onDisk);
        QCOMPARE(second.draft(), onDisk);
        QCOMPARE(second.current().meta.seedAppliedAt, QStringLiteral("2025-03-01T09:30:00Z"));
        QVERIFY(second.isLoaded());
        // An unchanged modification time shows the second load took the primary as it stood and
        // wrote nothing.
        QCOMPARE(modified(OrchestrationBundles::primary()), primaryTime);
        QVERIFY(!QFileInfo::exists(OrchestrationBundles::mirror()));

        // The first save after loading restores the mirror and stamps the clock's time, one minute
        // after the seed stamp.
        second.apply();
        QCOMPARE(readFile(OrchestrationBundles::mirror()), readFile(OrchestrationBundles::primary()));
        QCOMPARE(second.current().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:31:00Z"));
    }

    void anUndecodableFileIsKeptAsideAndTheSeedTakesOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QJsonObject document = OrchestrationBundles::seed().toJson();
        QJsonObject step = QJsonValue(document)["workflows"][0]["lanes"][0]["steps"][0].toObject();
        // Swaps in a binding kind this build does not know, so the file is valid JSON but fails
        // decoding as a whole.
        step["binding"] = QJsonObject{{"kind", "cron"}, {"schedule", "nightly"}};
        QJsonObject lane = QJsonValue(document)["workflows"][0]["lanes"][0].toObject();
        lane["steps"] = QJsonArray{step};
        QJsonObject workflow = QJsonValue(document)["workflows"][0].toObject();
        workflow["lanes"] = QJsonArray{lane};
        document["workflows"] = QJsonArray{workflow};
        QTest::newRow("binding kind of a newer build") << QJsonDocument(document).toJson();
        QTest::newRow("truncated") << QByteArray("{\"workflows\": [");
        // Raw bytes that are not JSON text at all.
        QTest::newRow("binary") << QByteArray("\x7f\x45\x4c\x46\x00\x01", 6);
    }
    void anUndecodableFileIsKeptAsideAndTheSeedTakesOver()
    {
        QFETCH(QByteArray, bytes);
        writeFile(OrchestrationBundles::primary(), bytes);
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        // Captures standard output during the load so the log lines can be counted.
        StdoutCapture output;
        store.loadFromDisk();
        const QString printed = output.text();
        State expected = OrchestrationBundles::seed();
        expected.meta.seedAppliedAt = expected.meta.lastModifiedAt = QStringLiteral("2025-03-01T09:30:00Z");
        QCOMPARE(store.current(), expected);
        QCOMPARE(State::decode(readFile(OrchestrationBundles::primary())), expected);
        QCOMPARE(readFile(OrchestrationBundles::mirror()), readFile(OrchestrationBundles::primary()));
        // The rejected copy is named after the clock's time in compact UTC form. Exactly one copy
        // is made, and it holds the original bytes unchanged.
        QCOMPARE(rejectedCopies(), QStringList{"orchestration-state.rejected-20250301T093000Z.json"});
        const QString copy = QDir(AppPaths::appSupport()).filePath(rejectedCopies().at(0));
        QCOMPARE(readFile(copy), bytes);
        QCOMPARE(fileMode(copy), 0600);
        // The whole failure prints exactly one line with the [Orchestration] prefix.
        QCOMPARE(printed.count(QStringLiteral("[Orchestration]")), 1);
        QVERIFY2(printed.contains("orchestration-state.json did not decode"), qPrintable(printed));
        QVERIFY(store.lastError());
        // lastError ends with the copy's name so the rejected file can be found.
        QVERIFY2(store.lastError()->endsWith("kept as orchestration-state.rejected-20250301T093000Z.json"),
                 qPrintable(*store.lastError()));
    }

    // A file that is there but cannot be read is moved aside before the seed
    // takes its place, and the page is told until the next save.
    void anUnreadableFileIsKeptAsideAndTheSeedTakesOver_data()
    {
        // With folder set, a directory stands at the primary path; otherwise the file exists with
        // every permission removed.
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 000") << false << "Permission denied";
        QTest::newRow("a folder in its place") << true << "a folder is in its place";
    }
    void anUnreadableFileIsKeptAsideAndTheSeedTakesOver()
    {
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        // The seed with done flipped, so the set-aside content can be told apart from the freshly
        // written seed.
        const QByteArray mine = OrchestrationBundles::seed().encode().replace("\"done\" : false", "\"done\" : true");
        if (folder) {
            QVERIFY(QDir().mkpath(OrchestrationBundles::primary()));
            writeFile(OrchestrationBundles::primary() + "/mine.json", mine);
        } else {
            writeFile(OrchestrationBundles::primary(), mine);
            // Empty permissions make the file unreadable even to its owner.
            QVERIFY(QFile::setPermissions(OrchestrationBundles::primary(), {}));
        }
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        StdoutCapture output;
        {
            // The load runs only inside the OwnerRightsOnly scope, after holds() confirms the
            // guard took effect.
            OwnerRightsOnly owner;
            QVERIFY(owner.holds());
            store.loadFromDisk();
        }
        State expected = OrchestrationBundles::seed();
        expected.meta.seedAppliedAt = expected.meta.lastModifiedAt = QStringLiteral("2025-03-01T09:30:00Z");
        QCOMPARE(store.current(), expected);
        QCOMPARE(State::decode(readFile(OrchestrationBundles::primary())), expected);

        // An unreadable primary is renamed in place with .unreadable- and the stamp, whereas
        // undecodable bytes go to a separate rejected-*.json copy.
        const QString aside = OrchestrationBundles::primary() + ".unreadable-20250301T093000Z";
        // For a folder the whole directory is moved, so its inner file is found under the new
        // name.
        QCOMPARE(readFile(folder ? aside + "/mine.json" : aside), mine);
        // The message quotes the system's reason, or a fixed phrase for a folder; it is both
        // stored and printed after the prefix.
        const QString line = "Could not read orchestration-state.json (" + reason
                             + ") — kept it as orchestration-state.json.unreadable-20250301T093000Z";
        QCOMPARE(store.lastError(), std::optional<QString>(line));
        QVERIFY2(output.text().contains("[Orchestration] " + line), qPrintable(output.text()));
        // A good save clears the message.
        store.apply();
        QCOMPARE(store.lastError(), std::nullopt);
    }

    void withoutAUsableSeedItStartsBlank_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::newRow("no seed") << false;
        QTest::newRow("broken seed") << true;
    }
    void withoutAUsableSeedItStartsBlank()
    {
        QFETCH(bool, broken);
        // A missing seed and a broken one lead to the same outcome.
        broken ? m_bundles.useBrokenSeed() : m_bundles.useNoSeed();
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        store.loadFromDisk();
        QCOMPARE(store.current(), State());
        QCOMPARE(store.draft(), State());
        QVERIFY(store.isLoaded());
        QCOMPARE(store.lastError(), QStringLiteral("seed JSON missing or invalid — started blank"));
        // Starting blank writes nothing; both files appear only on the first apply.
        QVERIFY(!QFileInfo::exists(OrchestrationBundles::primary()));
        QVERIFY(!QFileInfo::exists(OrchestrationBundles::mirror()));

        store.apply();
        QCOMPARE(store.lastError(), std::nullopt);
        State blank;
        // The save stamps lastModifiedAt but leaves seedAppliedAt empty, since no seed was
        // applied.
        blank.meta.lastModifiedAt = QStringLiteral("2025-03-01T09:30:00Z");
        QCOMPARE(State::decode(readFile(OrchestrationBundles::primary())), blank);
        QCOMPARE(store.current(), blank);
        QVERIFY(!store.hasPendingChanges());
    }

    void theDraftIsAppliedOrDiscarded()
    {
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        store.loadFromDisk();
        const State loaded = store.current();
        // Spying on the signal checks that the change was announced, not only that the flag was
        // set.
        QSignalSpy pending(&store, &WorkflowStateStore::hasPendingChangesChanged);

        // updateDraft hands the draft to the callable by reference; current stays as loaded until
        // apply.
        store.updateDraft(tickFirstStep);
        QVERIFY(store.hasPendingChanges());
        QVERIFY(pending.count() > 0);
        QCOMPARE(store.current(), loaded);
        const QDateTime written = modified(OrchestrationBundles::primary());
        // Discarding puts the draft back to current and touches no file.
        store.discardDraft();
        QVERIFY(!store.hasPendingChanges());
        QCOMPARE(store.draft(), loaded);
        QCOMPARE(modified(OrchestrationBundles::primary()), written);

        store.updateDraft(tickFirstStep);
        // One second later, so the saved stamp reads one second past the seed stamp.
        clock.now = clock.now.addSecs(1);
        store.apply();
        QVERIFY(!store.hasPendingChanges());
        QCOMPARE(store.current().workflows[0].lanes[0].steps[0].done,
                 !loaded.workflows[0].lanes[0].steps[0].done);
        QCOMPARE(store.current().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:30:01Z"));
        QCOMPARE(State::decode(readFile(OrchestrationBundles::primary())), store.current());

        // Applying an unchanged draft still saves, with a later stamp.
        clock.now = clock.now.addSecs(1);
        store.apply();
        QCOMPARE(store.current().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:30:02Z"));
        // The mirror is rewritten with the new stamp as well.
        QCOMPARE(State::decode(readFile(OrchestrationBundles::mirror()))->meta.lastModifiedAt,
                 QStringLiteral("2025-03-01T09:30:02Z"));
        QVERIFY(!store.hasPendingChanges());
        QVERIFY(store.isLoaded());
    }

    void aFailedWriteKeepsTheDraftPendingAndTheMirrorAlone()
    {
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        store.loadFromDisk();
        const QByteArray mirrorBefore = readFile(OrchestrationBundles::mirror());
        store.updateDraft(tickFirstStep);
        clock.now = clock.now.addSecs(5);
        {
            // While the limit is in scope the write fails. current still takes the ticked step and
            // the new stamp, but draft keeps the old stamp, so the two differ and the change stays
            // pending.
            FileSizeLimit limit;
            store.apply();
        }
        QVERIFY(store.lastError() && store.lastError()->startsWith("save failed: "));
        // A failed primary write leaves the mirror holding the previous save.
        QCOMPARE(readFile(OrchestrationBundles::mirror()), mirrorBefore);
        QCOMPARE(store.current().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:30:05Z"));
        QCOMPARE(store.draft().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:30:00Z"));
        QVERIFY(store.hasPendingChanges());
        QVERIFY(store.current().workflows[0].lanes[0].steps[0].done
                == store.draft().workflows[0].lanes[0].steps[0].done);

        // The next save that goes through clears the message.
        store.apply();
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(!store.hasPendingChanges());
    }

    // Stamps have whole seconds; saves within one second still move forward,
    // so a failed one is never taken for saved.
    void savesWithinOneSecondStillMoveTheStampForward()
    {
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        store.loadFromDisk();
        // The clock has not moved since the load, yet this save stamps one second after the seed
        // stamp, and the failed save below moves it one second more.
        store.apply();
        QCOMPARE(store.current().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:30:01Z"));
        store.updateDraft(tickFirstStep);
        {
            FileSizeLimit limit;
            store.apply();
        }
        // Even a failed save advances the stamp, and the change stays pending.
        QCOMPARE(store.current().meta.lastModifiedAt, QStringLiteral("2025-03-01T09:30:02Z"));
        QVERIFY(store.hasPendingChanges());
    }

    void aMirrorThatCannotBeWrittenNeverFailsTheSave()
    {
        // A file where the mirror's folder belongs.
        QDir(AppPaths::claudeRoot()).mkpath("data");
        writeFile(QDir(AppPaths::claudeRoot()).filePath("data/orchestration"), "not a folder");
        WorkflowStateStore store;
        store.loadFromDisk();
        // A mirror that cannot be written sets no error, and the primary is still saved.
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(QFileInfo::exists(OrchestrationBundles::primary()));
        QVERIFY(!store.hasPendingChanges());
        // Removes the blocking file so later tests can create the mirror folder.
        QFile::remove(QDir(AppPaths::claudeRoot()).filePath("data/orchestration"));
    }

    void reseedingDeletesThePrimaryAndLeavesTheMirror()
    {
        StepClock clock;
        WorkflowStateStore store(clock.clock());
        // Reseeding with no primary on disk still loads the seed and marks the store loaded.
        store.reseedFromBundle(); // no file yet: fine
        QVERIFY(store.isLoaded());
        store.updateDraft([](State &state) { state.workflows.clear(); });
        store.apply();
        QVERIFY(store.current().workflows.isEmpty());
        // An outside file at the mirror path, which the save after the reseed writes over.
        writeFile(OrchestrationBundles::mirror(), "kept by an outside tool");
        // One hour later, so the new seedAppliedAt clearly comes from the reseed.
        clock.now = clock.now.addSecs(3600);
        store.reseedFromBundle();
        // The workflows return to the seed's even though an empty list had been saved.
        QCOMPARE(store.current().workflows, OrchestrationBundles::seed().workflows);
        QCOMPARE(store.current().meta.seedAppliedAt, QStringLiteral("2025-03-01T10:30:00Z"));
        QCOMPARE(State::decode(readFile(OrchestrationBundles::primary())), store.current());
        // The seed's save writes the mirror again, like any save.
        QCOMPARE(readFile(OrchestrationBundles::mirror()), readFile(OrchestrationBundles::primary()));
    }

    void theStampsTakeTheStrictForm()
    {
        WorkflowStateStore store;
        store.loadFromDisk();
        // Without an injected clock the real time is used; each stamp must be UTC to whole seconds
        // with a trailing Z and no fraction or offset.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        QVERIFY(form.match(*store.current().meta.seedAppliedAt).hasMatch());
        QVERIFY(form.match(*store.current().meta.lastModifiedAt).hasMatch());
    }

    void theBundledSeedFillsEveryTab()
    {
        // Clears any override so the seed shipped with the app is read.
        ResourceBundle::setRoot({});
        const std::optional<State> seed = State::decode(readFile(ResourceBundle::path("workflows-seed.json")));
        QVERIFY(seed);
        // The shipped seed holds two or three workflows and no stamps; stamps are added only when
        // it is applied.
        QVERIFY(seed->workflows.size() >= 2 && seed->workflows.size() <= 3);
        QVERIFY(!seed->meta.seedAppliedAt && !seed->meta.lastModifiedAt);
        QSet<QString> agents, kinds;
        QSet<bool> done;
        QSet<int> priorities;
        for (const State::Workflow &workflow : seed->workflows)
            for (const State::Lane &lane : workflow.lanes)
                for (const State::Step &step : lane.steps) {
                    agents << step.agent;
                    done << step.done;
                    priorities << int(step.priority);
                    if (step.binding)
                        kinds << step.binding->kind();
                }
        // Across all steps the seed uses exactly these six agents and all five binding kinds, with
        // both done values and two priorities, so every tab has content.
        QCOMPARE(agents, (QSet<QString>{"zoruviz", "de-vev", "designer", "reviewer", "builder", "companion"}));
        QCOMPARE(kinds, (QSet<QString>{"launchd", "zode1Task", "configFile", "soulSection", "scriptOnDemand"}));
        QCOMPARE(done.size(), 2);
        QCOMPARE(priorities.size(), 2);
    }
};

// Q_OBJECT is declared in this source file, so its generated moc file is included right after.
DZ_TEST(WorkflowStateStoreTest)
#include "tst_WorkflowStateStore.moc"
