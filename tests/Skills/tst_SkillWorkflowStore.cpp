/*
 * Tests how SkillWorkflowStore loads, seeds, saves and edits its state file, with the bundle root
 * pointed at temporary folders and the state file kept in the app-support folder. The helpers
 * build two-step workflows and a two-workflow seed, read the state file back through the
 * document's own decode, and list rejected copies. Before each test, init selects the good seed
 * and removes every skill-workflows* entry. Tests that check stamps or aside names give the store
 * a StepClock, so the times written are known in advance. SignalRecorder and StdoutCapture check
 * the signals emitted and the log line printed.
 */
#include "support/FileAssertions.h"
#include "support/FileSizeLimit.h"
#include "support/OwnerRights.h"
#include "support/SignalRecorder.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"
#include "Skills/SkillWorkflowStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


namespace {

// The last field grows by 120 per index, so step 0 gets 0 and step 1 gets 120, and the two nodes
// of a chain never compare equal.
SkillNode step(const QString &id, const QString &agent, int index)
{
    return {id, "agent:" + agent, agent, "Step " + QString::number(index), 0, 120.0 * index};
}

// Gives two nodes, designer then reviewer, joined by one edge. For example, chain("A", "A") yields
// nodes A-1 and A-2 and edge A-e from A-1 to A-2. The third field is left empty.
SkillWorkflow chain(const QString &id, const QString &name)
{
    return {id, name, QString(), {step(id + "-1", "designer", 0), step(id + "-2", "reviewer", 1)},
            {{id + "-e", id + "-1", id + "-2"}}};
}

// The seed leaves lastModifiedAt unset. Tests that compare it with what a save wrote must add the
// stamp themselves.
SkillWorkflowDoc seedDoc()
{
    SkillWorkflowDoc doc;
    doc.workflows = {chain("SEED-A", "Seed A"), chain("SEED-B", "Seed B")};
    return doc;
}

// The one file the store reads on load and rewrites on every save.
QString statePath()
{
    return QDir(AppPaths::appSupport()).filePath("skill-workflows.json");
}

// Returns nullopt when the file is missing or doesn't decode, so each docOnDisk()-> in the tests
// relies on the store having just written a valid file.
std::optional<SkillWorkflowDoc> docOnDisk()
{
    return SkillWorkflowDoc::decode(readFile(statePath()));
}

// The glob matches only ".rejected-" copies. Files moved aside because they could not be read are
// named ".unreadable-" and are checked by their exact path instead.
QStringList rejectedCopies()
{
    return QDir(AppPaths::appSupport()).entryList({"skill-workflows.rejected-*.json"}, QDir::Files);
}

// Unwraps the QVariant list published through the "workflows" property and keeps its order, so
// tests can check where each workflow sits.
QStringList names(const QVariantList &workflows)
{
    QStringList list;
    for (const QVariant &workflow : workflows)
        list << workflow.value<SkillWorkflow>().name;
    return list;
}

// A clock the test moves on by hand, so stamps of one second differ.
struct StepClock
{
    // The fixed start time. Tests move it forward with addSecs to make later stamps differ from
    // the first.
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    // The returned function captures this, so the StepClock must outlive the store holding it. A
    // store sees every later change to now.
    SkillWorkflowStore::Clock clock()
    {
        return [this] { return now; };
    }
};

} // namespace

// Holds three bundle roots: a good seed, no seed at all, and a seed that does not decode. Each
// test chooses one through useBundle.
class SkillWorkflowStoreTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_withSeed;
    // Holds only Souls/.keep, so the bundle folder exists but has no seed file.
    QTemporaryDir m_withoutSeed;
    // This seed has a schemaVersion and nothing else, which decode rejects.
    QTemporaryDir m_brokenSeed;

    // Sets a process-wide root, which is why cleanupTestCase clears it again.
    void useBundle(const QTemporaryDir &bundle) { ResourceBundle::setRoot(bundle.path()); }

private slots:
    // Writes the three bundles once. The good seed is serialised from seedDoc, so it round-trips
    // exactly.
    void initTestCase()
    {
        writeFile(m_withSeed.filePath("skill-workflows-seed.json"), QJsonDocument(seedDoc().toJson()).toJson());
        writeFile(m_withoutSeed.filePath("Souls/.keep"), "");
        writeFile(m_brokenSeed.filePath("skill-workflows-seed.json"), "{\"schemaVersion\": 1}");
    }

    // Runs before every test, so each one starts with the good seed and no state file.
    void init()
    {
        useBundle(m_withSeed);
        QDir folder(AppPaths::appSupport());
        for (const QString &name : folder.entryList({"skill-workflows*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Restores owner rights first, so that a mode-000 file or a locked folder left by an
            // earlier test can still be removed.
            QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // removeRecursively handles a folder sitting at the state path, and remove handles
            // plain files. Running both covers either case.
            QDir(folder.filePath(name)).removeRecursively();
            folder.remove(name);
        }
    }

    // The temporary folders are deleted along with the fixture, so the global root must not go on
    // pointing at them.
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    // Constructing a store does not touch the disk. The doc stays at its default, schemaVersion 1,
    // even though a valid file is present.
    void aNewStoreReadsNothing()
    {
        writeFile(statePath(), QJsonDocument(seedDoc().toJson()).toJson());
        SkillWorkflowStore store;
        QCOMPARE(store.doc(), SkillWorkflowDoc());
        QCOMPARE(store.doc().schemaVersion, 1);
        QVERIFY(!store.isLoaded());
        QCOMPARE(store.lastError(), std::nullopt);
    }

    // With no state file, loading copies the seed, stamps it with the clock, and writes it
    // owner-only. isLoadedChanged fires before docChanged.
    void firstStartWritesTheSeed()
    {
        StepClock clock;
        SkillWorkflowStore store(clock.clock());
        SignalRecorder recorder(&store);
        store.loadFromDisk();
        SkillWorkflowDoc expected = seedDoc();
        expected.lastModifiedAt = "2025-03-01T09:30:00Z";
        QCOMPARE(store.doc(), expected);
        QVERIFY(store.isLoaded());
        QCOMPARE(store.lastError(), std::nullopt);
        QCOMPARE(docOnDisk(), std::optional(expected));
        QCOMPARE(fileMode(statePath()), 0600);
        // Pretty-printed with sorted keys: the file is its own canonical form.
        const QByteArray bytes = readFile(statePath());
        // Parsing the bytes and re-indenting them must give back the same bytes. This pins the
        // exact format that is written.
        QCOMPARE(bytes, QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Indented));
        QCOMPARE(recorder.names(), (QStringList{"isLoadedChanged", "docChanged"}));
        QVERIFY(rejectedCopies().isEmpty());
    }

    void withoutAUsableSeedTheStoreStartsBlank_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::newRow("no seed") << false;
        QTest::newRow("seed does not decode") << true;
    }
    // In neither case does loading create a file. The first edit writes one and clears the error.
    void withoutAUsableSeedTheStoreStartsBlank()
    {
        QFETCH(bool, broken);
        useBundle(broken ? m_brokenSeed : m_withoutSeed);
        SkillWorkflowStore store;
        store.loadFromDisk();
        QCOMPARE(store.doc(), SkillWorkflowDoc());
        QVERIFY(store.isLoaded());
        QCOMPARE(store.lastError(), std::optional<QString>("seed JSON missing or invalid — started blank"));
        QVERIFY(!QFileInfo::exists(statePath()));
        store.upsert(chain("NEW", "New workflow"));
        QCOMPARE(docOnDisk()->workflows, QList<SkillWorkflow>{chain("NEW", "New workflow")});
        QCOMPARE(store.lastError(), std::nullopt);
    }

    // The doc as loaded equals onDisk: the unknown key is dropped and version 2 is kept. The save
    // that follows adds a stamp and does not bring futureKey back.
    void aGoodFileLoadsAsItIs()
    {
        SkillWorkflowDoc onDisk;
        onDisk.schemaVersion = 2;
        onDisk.workflows = {chain("MINE", "Mine")};
        QJsonObject object = onDisk.toJson();
        object.insert("futureKey", "kept out");
        writeFile(statePath(), QJsonDocument(object).toJson());

        StepClock clock;
        SkillWorkflowStore store(clock.clock());
        store.loadFromDisk();
        QCOMPARE(store.doc(), onDisk);
        // A file without a stamp gets none from loading alone. Only a save sets one.
        QCOMPARE(store.doc().lastModifiedAt, std::nullopt);
        store.save();
        const QJsonObject saved = Json::readObjectFile(statePath()).value();
        QCOMPARE(saved.value("schemaVersion").toInt(), 2);
        QCOMPARE(saved.value("lastModifiedAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
        QVERIFY(!saved.contains("futureKey"));
    }

    // Each row is input that decode must reject. The first row shows that a workflow without a
    // subtitle makes the whole document invalid.
    void aFileThatDoesNotDecodeIsKeptAsideAndTheSeedTakesOver_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        SkillWorkflowDoc single;
        single.workflows = {chain("ONLY", "Only")};
        QJsonObject noSubtitle = single.toJson();
        QJsonArray workflows = noSubtitle.value("workflows").toArray();
        // QJsonArray holds values, so the edited object has to be put back into the array, and the
        // array back into the document.
        QJsonObject only = workflows.first().toObject();
        only.remove("subtitle");
        workflows[0] = only;
        noSubtitle.insert("workflows", workflows);
        QTest::newRow("only workflow without subtitle") << QJsonDocument(noSubtitle).toJson();
        // The first 100 bytes, cut off partway through the document.
        QTest::newRow("truncated") << QJsonDocument(seedDoc().toJson()).toJson().left(100);
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\xff", 11);
        // A thousand nested arrays.
        QTest::newRow("deep nesting") << QByteArray(1000, '[') + QByteArray(1000, ']');
        // A lead byte with no continuation byte after it.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"schemaVersion\": 1, \"workflows\": [], \"x\": \"\xc3\"}");
        QTest::newRow("empty") << QByteArray();
        // 50 MiB of padding inside a string value that is never closed.
        QTest::newRow("50 MB") << "{\"schemaVersion\": 1, \"workflows\": [], \"pad\": \""
                                      + QByteArray(50 * 1024 * 1024, 'a');
    }
    void aFileThatDoesNotDecodeIsKeptAsideAndTheSeedTakesOver()
    {
        QFETCH(QByteArray, bytes);
        // Checks that the row really fails to decode. Otherwise the test would exercise the
        // good-file path instead.
        QVERIFY(!SkillWorkflowDoc::decode(bytes));
        writeFile(statePath(), bytes);
        SkillWorkflowStore store;
        // Capture starts after the store is built, so only output from loading is counted.
        StdoutCapture output;
        store.loadFromDisk();
        const QString printed = output.text();
        QCOMPARE(store.doc().workflows, seedDoc().workflows);
        QVERIFY(store.isLoaded());
        QCOMPARE(docOnDisk()->workflows, seedDoc().workflows);

        const QStringList copies = rejectedCopies();
        QCOMPARE(copies.size(), 1);
        // \A and \z anchor the whole name: the prefix, an 8-digit and 6-digit UTC stamp, then
        // .json.
        QVERIFY2(QRegularExpression("\\Askill-workflows\\.rejected-\\d{8}T\\d{6}Z\\.json\\z")
                     .match(copies.first())
                     .hasMatch(),
                 qPrintable(copies.first()));
        const QString copy = QDir(AppPaths::appSupport()).filePath(copies.first());
        // The copy must match the rejected input byte for byte, the 50 MiB row included.
        QVERIFY(readFile(copy) == bytes);
        QCOMPARE(fileMode(copy), 0600);
        // One tagged log line per rejection, naming the copy.
        QCOMPARE(printed.count("[SkillWorkflows]"), 1);
        QVERIFY2(printed.contains(copies.first()), qPrintable(printed));
        QVERIFY(store.lastError());
        // The error ends with the copy's name, so the user can find the file.
        QVERIFY2(store.lastError()->endsWith("kept as " + copies.first()), qPrintable(*store.lastError()));
    }

    // A file that is there but cannot be read is moved aside before the seed
    // takes its place, and the builder is told until the next save.
    void aFileThatCannotBeReadIsKeptAsideAndTheSeedTakesOver_data()
    {
        // Either the file has mode 000, or a folder sits at the path. The reason text differs
        // between the two.
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 000") << false << "Permission denied";
        QTest::newRow("a folder in its place") << true << "a folder is in its place";
    }
    void aFileThatCannotBeReadIsKeptAsideAndTheSeedTakesOver()
    {
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        SkillWorkflowDoc own;
        own.workflows = {chain("MINE", "Mine")};
        const QByteArray mine = QJsonDocument(own.toJson()).toJson();
        // A directory at the state path, holding the user's file inside it.
        if (folder) {
            QVERIFY(QDir().mkpath(statePath()));
            writeFile(statePath() + "/mine.json", mine);
        } else {
            writeFile(statePath(), mine);
            // An empty permission set leaves the file at mode 000.
            QVERIFY(QFile::setPermissions(statePath(), {}));
        }
        StepClock clock;
        SkillWorkflowStore store(clock.clock());
        StdoutCapture output;
        {
            // Loading happens only inside this scope, and the test stops if holds() is false.
            OwnerRightsOnly owner;
            QVERIFY(owner.holds());
            store.loadFromDisk();
        }
        QCOMPARE(store.doc().workflows, seedDoc().workflows);
        QCOMPARE(docOnDisk()->workflows, seedDoc().workflows);
        // The aside name is the state path plus ".unreadable-" and the clock's compact UTC stamp.
        // The clock is not moved here, so the stamp is the start time.
        const QString aside = statePath() + ".unreadable-20250301T093000Z";
        // The folder is moved as a whole, so the user's file is found inside the aside folder.
        QCOMPARE(readFile(folder ? aside + "/mine.json" : aside), mine);
        const QString line = "Could not read skill-workflows.json (" + reason
                             + ") — kept it as skill-workflows.json.unreadable-20250301T093000Z";
        QCOMPARE(store.lastError(), std::optional<QString>(line));
        QVERIFY2(output.text().contains("[SkillWorkflows] " + line), qPrintable(output.text()));
        // A successful save clears the error, as the comment on the data function says.
        store.upsert(chain("NEW", "New"));
        QCOMPARE(store.lastError(), std::nullopt);
    }

    // The clock never moves between rounds, so both rejections share one stamp. Two distinct
    // copies must still remain.
    void rejectedCopiesNeverOverwriteEachOther()
    {
        StepClock clock;
        for (int round = 0; round < 2; ++round) {
            writeFile(statePath(), "not json " + QByteArray::number(round));
            SkillWorkflowStore store(clock.clock());
            store.loadFromDisk();
        }
        QCOMPARE(rejectedCopies().size(), 2);
    }

    // The file holds id DUP twice. workflow() returns the first match, upsert replaces the first
    // match in place, and an unknown id is appended at the end.
    void upsertReplacesTheFirstOrAppends()
    {
        StepClock clock;
        SkillWorkflowDoc onDisk;
        onDisk.workflows = {chain("A", "A"), chain("DUP", "First dup"), chain("B", "B"), chain("DUP", "Second dup")};
        writeFile(statePath(), QJsonDocument(onDisk.toJson()).toJson());
        SkillWorkflowStore store(clock.clock());
        store.loadFromDisk();
        QCOMPARE(store.workflow("DUP")->name, QStringLiteral("First dup"));
        QCOMPARE(store.workflow("nope"), std::nullopt);

        SignalRecorder recorder(&store);
        store.upsert(chain("DUP", "Renamed"));
        QCOMPARE(names(store.property("workflows").toList()), (QStringList{"A", "Renamed", "B", "Second dup"}));
        store.upsert(chain("C", "C"));
        QCOMPARE(names(store.property("workflows").toList()),
                 (QStringList{"A", "Renamed", "B", "Second dup", "C"}));
        // Each edit is saved right away. Memory and disk match after every call.
        QCOMPARE(docOnDisk(), std::optional(store.doc()));

        // Every workflow with this id goes: both "Renamed" and "Second dup" disappear.
        store.deleteWorkflow("DUP");
        QCOMPARE(names(store.property("workflows").toList()), (QStringList{"A", "B", "C"}));
        QCOMPARE(docOnDisk(), std::optional(store.doc()));
        // One published change per store change.
        QCOMPARE(recorder.names(), (QStringList{"docChanged", "docChanged", "docChanged"}));
    }

    // Deleting an id that isn't there changes no workflow but still saves. Moving the clock 61
    // seconds shows up in the new stamp, one minute and one second after the start.
    void deletingAnUnknownIdStillRewritesTheFile()
    {
        StepClock clock;
        SkillWorkflowStore store(clock.clock());
        store.loadFromDisk();
        const QList<SkillWorkflow> before = store.doc().workflows;
        clock.now = clock.now.addSecs(61);
        store.deleteWorkflow("unknown");
        QCOMPARE(store.doc().workflows, before);
        QCOMPARE(docOnDisk()->lastModifiedAt, std::optional<QString>("2025-03-01T09:31:01Z"));
    }

    void aFailedSaveKeepsTheDocumentAndTheFile()
    {
        StepClock clock;
        SkillWorkflowStore store(clock.clock());
        store.loadFromDisk();
        const QByteArray before = readFile(statePath());
        clock.now = clock.now.addSecs(5);
        {
            // While limit is in scope, the save triggered by upsert fails.
            FileSizeLimit limit;
            store.upsert(chain("LOST?", "Kept in memory"));
        }
        QVERIFY(store.lastError());
        QVERIFY2(store.lastError()->startsWith("save failed: "), qPrintable(*store.lastError()));
        // The in-memory stamp moves to 5 seconds after the start even though nothing was written.
        QCOMPARE(store.doc().lastModifiedAt, std::optional<QString>("2025-03-01T09:30:05Z"));
        QCOMPARE(store.workflow("LOST?")->name, QStringLiteral("Kept in memory"));
        // The file keeps its earlier bytes. A failed save never leaves it half-written.
        QVERIFY(readFile(statePath()) == before);
        // The same text is published through the lastError property.
        QCOMPARE(store.property("lastError").toString(), *store.lastError());

        // Not retried; the next edit writes the whole document.
        store.upsert(chain("NEXT", "Next"));
        QCOMPARE(store.lastError(), std::nullopt);
        // Once the error is cleared, the property reads as an invalid QVariant, not an empty
        // string.
        QVERIFY(!store.property("lastError").isValid());
        QCOMPARE(docOnDisk(), std::optional(store.doc()));
        // The edit made during the failed save reaches disk with the next save, since each save
        // writes the whole document.
        QVERIFY(store.workflow("LOST?"));
    }

    void loadingAgainRereadsAndReseedingStartsOver()
    {
        SkillWorkflowStore store;
        // The bundle is switched after the store is built, so the root is read when loading, not
        // when constructing.
        useBundle(m_withoutSeed);
        store.loadFromDisk();
        QCOMPARE(store.lastError(), std::optional<QString>("seed JSON missing or invalid — started blank"));

        SkillWorkflowDoc onDisk;
        onDisk.workflows = {chain("DISK", "From disk")};
        writeFile(statePath(), QJsonDocument(onDisk.toJson()).toJson());
        SignalRecorder recorder(&store);
        store.loadFromDisk();
        QCOMPARE(store.doc(), onDisk);
        QVERIFY(store.isLoaded());
        // A good load leaves the last failure as it was.
        QCOMPARE(store.lastError(), std::optional<QString>("seed JSON missing or invalid — started blank"));
        // isLoaded was already true, so a second load emits only docChanged.
        QCOMPARE(recorder.names(), QStringList{"docChanged"});

        useBundle(m_withSeed);
        // Reseeding replaces the good file with the seed and clears the error. The file it
        // replaces is not kept as a rejected copy.
        store.reseedFromBundle();
        QCOMPARE(store.doc().workflows, seedDoc().workflows);
        QCOMPARE(docOnDisk()->workflows, seedDoc().workflows);
        QCOMPARE(store.lastError(), std::nullopt);
        QVERIFY(rejectedCopies().isEmpty());
        QVERIFY(QFile::remove(statePath()));
        // Reseeding also works when no state file exists, and writes a fresh one.
        store.reseedFromBundle();
        QCOMPARE(docOnDisk()->workflows, seedDoc().workflows);
        QVERIFY(store.isLoaded());
    }
};

DZ_TEST(SkillWorkflowStoreTest)

#include "tst_SkillWorkflowStore.moc"
