/*
 * Drives BundledKnowledgeService through the KnowledgeTree fixture to check how a load turns
 * bundle and overlay JSON files into documents. Data-driven cases fix the identifier scheme, the
 * fields a document takes from its item, and which copy survives when two files give one
 * identifier. The other cases cover source labels, a missing bundle library, the state before the
 * first load, the order and completeness of change signals over repeated refreshes, destroying the
 * service during a load, and damaged or huge files. Each test builds its own tree and waits for
 * lastRefreshAtChanged before it inspects the service.
 */
#include "KnowledgeTree.h"

#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include <QAtomicInteger>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using Document = BundledKnowledgeService::Document;

namespace {

QJsonObject object(const char *json)
{
    // Malformed text would give an empty object here, so each literal in the rows must parse.
    return QJsonDocument::fromJson(json).object();
}

// Returns the first document with the id, or nullptr when none has it.
const Document *find(const QList<Document> &documents, const QString &id)
{
    for (const Document &document : documents) {
        if (document.id == id)
            return &document;
    }
    return nullptr;
}

} // namespace

// Which files a load reads, and the identifiers their documents get.
class LibraryLoadingTest : public QObject
{
    Q_OBJECT
private slots:
    void identifiersOfTheFilesRead_data()
    {
        QTest::addColumn<QStringList>("files"); // "<path>=<bytes>"
        QTest::addColumn<QStringList>("ids");
        // A pattern in a subfolder gets its kind, the folder that holds the file, and the file's
        // stem.
        QTest::newRow("folder and stem") << QStringList{"PatternLibrary/hero/split-hero.json={}"}
                                         << QStringList{"pattern/hero/split-hero"};
        // A file straight in the library folder takes the library folder's name as its middle
        // part.
        QTest::newRow("file in the library folder") << QStringList{"Heuristics/contrast.json={}"}
                                                    << QStringList{"heuristic/Heuristics/contrast"};
        // A heuristic file whose items are all objects gives one document per item with a string
        // id; items with a number or no id are dropped.
        QTest::newRow("container: string ids only")
            << QStringList{R"(Heuristics/rules.json={"items":[{"id":"a"},{"id":3},{},{"id":"b"}]})"}
            << QStringList{"heuristic/rules/a", "heuristic/rules/b"};
        // A single non-object item makes the whole file one document.
        QTest::newRow("container with a string: one document")
            << QStringList{R"(Heuristics/rules.json={"items":[{"id":"a"},"b"]})"}
            << QStringList{"heuristic/Heuristics/rules"};
        QTest::newRow("container of another type: one document")
            << QStringList{R"(Heuristics/rules.json={"items":{}})"} << QStringList{"heuristic/Heuristics/rules"};
        // Items are not split out of a pattern file.
        QTest::newRow("pattern with items: one document")
            << QStringList{R"(PatternLibrary/grid.json={"items":[{"id":"a"}]})"}
            << QStringList{"pattern/PatternLibrary/grid"};
        // index.json, dot-files, an upper-case extension and other extensions are all skipped.
        QTest::newRow("ignored names")
            << QStringList{"PatternLibrary/index.json={}", "PatternLibrary/.hidden.json={}", "PatternLibrary/x.JSON={}",
                           "PatternLibrary/notes.txt={}"}
            << QStringList{};
        // A dot-folder is still walked, unlike a dot-file.
        QTest::newRow("hidden folder read") << QStringList{"PatternLibrary/.drafts/d.json={}"}
                                            << QStringList{"pattern/.drafts/d"};
        // A folder ending in .json is walked as a folder, and its full name stays in the id.
        QTest::newRow("folder named like a file") << QStringList{"AestheticLibrary/x.json/inner.json={}"}
                                                  << QStringList{"aesthetic/x.json/inner"};
        // A top-level array, broken or empty JSON, and a bare string give no document and no
        // error.
        QTest::newRow("no object, no document")
            << QStringList{"PatternLibrary/array.json=[1,2]", "PatternLibrary/broken.json={\"id\":",
                           "PatternLibrary/empty.json=", "PatternLibrary/string.json=\"x\""}
            << QStringList{};
    }
    void identifiersOfTheFilesRead()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, ids);
        KnowledgeTree tree;
        for (const QString &file : files) {
            // indexOf takes the first '=', so the bytes may hold '=' but a path may not.
            const qsizetype split = file.indexOf(u'=');
            tree.bundleBytes(file.left(split), file.mid(split + 1).toUtf8());
        }
        const auto library = loadedLibrary();
        QStringList loaded = idsOf(library->documents());
        // Sorting both sides makes the check independent of the file system's listing order.
        loaded.sort();
        ids.sort();
        QCOMPARE(loaded, ids);
        // Skipped files still leave the index ready and lastError empty.
        QVERIFY(library->indexReady());
        QVERIFY(!library->lastError());
    }

    void aDocumentFromItsItem_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("version");
        const QString id = QStringLiteral("pattern/hero/item");
        // Title is the id; the body joins title, summary and space-joined tags with ". ":
        // "hero-split" + ". " + intent + ". " + "hero split"; the version falls back to 1.0.
        QTest::newRow("id, intent, tags")
            << object(R"({"id":"hero-split","intent":"Split hero with image right","tags":["hero","split"]})")
            << "hero-split" << "hero-split. Split hero with image right. hero split" << QStringList{"hero", "split"}
            << "1.0";
        // With nothing to draw on, title and body both fall back to the document identifier.
        QTest::newRow("empty") << QJsonObject() << id << id << QStringList{} << "1.0";
        // A version that is not text is ignored and 1.0 kept.
        QTest::newRow("numeric version") << object(R"({"version":2})") << id << id << QStringList{} << "1.0";
        QTest::newRow("version text") << object(R"({"version":"2.1"})") << id << id << QStringList{} << "2.1";
        // feel stands in for tags when tags are absent, and name gives the title.
        QTest::newRow("feel without tags") << object(R"({"name":"Calm","feel":["quiet","soft"]})") << "Calm"
                                           << "Calm. quiet soft" << QStringList{"quiet", "soft"} << "1.0";
        // tags and feel of the wrong type and a null id are all ignored.
        QTest::newRow("tags of the wrong type") << object(R"({"tags":"hero","feel":[1,2],"id":null})") << id << id
                                                << QStringList{} << "1.0";
        // Only one summary field is used, description ahead of rule and what_it_is, with use_when
        // added after it, giving "n. d. u".
        QTest::newRow("summary order, use_when")
            << object(R"({"name":"n","description":"d","rule":"r","what_it_is":"w","use_when":"u"})") << "n"
            << "n. d. u" << QStringList{} << "1.0";
        // rule is chosen over what_it_is.
        QTest::newRow("rule, then what_it_is")
            << object(R"({"id":"i","rule":"r.","what_it_is":"w"})") << "i" << "i. r." << QStringList{} << "1.0";
    }
    void aDocumentFromItsItem()
    {
        QFETCH(QJsonObject, item);
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/hero/item.json", item);
        const auto library = loadedLibrary();
        QCOMPARE(library->documents().size(), 1);
        const Document &document = library->documents().first();
        QCOMPARE(document.id, QStringLiteral("pattern/hero/item"));
        QCOMPARE(document.kind, Document::Kind::pattern);
        QTEST(document.title, "title");
        QTEST(document.body, "body");
        QTEST(document.tags, "tags");
        QTEST(document.version, "version");
        // raw keeps the whole item, so fields the document does not map stay reachable.
        QCOMPARE(document.raw, item);
        QCOMPARE(document.source.label(), QStringLiteral("bundled"));
    }

    void theOverlayCopyWins_data()
    {
        QTest::addColumn<QString>("existingPlace"); // bundle, overlay
        QTest::addColumn<QString>("existingVersion");
        QTest::addColumn<QString>("newPlace");
        QTest::addColumn<QString>("newVersion");
        QTest::addColumn<QString>("winner"); // "existing", "new", or a version
        QTest::addColumn<int>("overlayPatterns");
        // Two bundle copies: the one listed first stays, whatever its version.
        QTest::newRow("bundle twice: the first") << "bundle" << "1.0" << "bundle" << "9.0" << "first" << 0;
        // An overlay copy replaces a bundle copy even with a lower version.
        QTest::newRow("bundle, then overlay") << "bundle" << "9.0" << "overlay" << "1.0" << "1.0" << 1;
        // Between two overlay copies this row expects 1.9 to win over 1.10, and the next expects
        // 1.1 over 1.0.
        QTest::newRow("overlay 1.9 and 1.10") << "overlay" << "1.9" << "overlay" << "1.10" << "1.9" << 1;
        QTest::newRow("overlay 1.0 and 1.1") << "overlay" << "1.0" << "overlay" << "1.1" << "1.1" << 1;
    }
    // Two copies of one identifier meet in two folders of one library; with
    // two overlay copies the listing order must not matter, so both orders run.
    void theOverlayCopyWins()
    {
        QFETCH(QString, existingPlace);
        QFETCH(QString, existingVersion);
        QFETCH(QString, newPlace);
        QFETCH(QString, newVersion);
        QFETCH(QString, winner);
        QFETCH(int, overlayPatterns);
        // With two overlay copies the second pass swaps the versions, so each version sits once in
        // folder a and once in b; other rows simply run the same layout twice.
        for (const bool swapped : {false, true}) {
            KnowledgeTree tree;
            // The only other document; the index check below expects the split copy at 0 when its
            // first copy is bundled and at 1 when both copies are in the overlay.
            tree.bundle("AestheticLibrary/after-the-patterns.json", {});
            QStringList places{existingPlace, newPlace};
            QStringList versions{existingVersion, newVersion};
            if (swapped && existingPlace == newPlace && existingPlace == QLatin1String("overlay")) {
                std::swap(versions[0], versions[1]);
            }
            // The same identifier "pattern/hero/split" from the folders a/hero and b/hero.
            const QStringList folders{"a", "b"};
            for (int n = 0; n < 2; ++n) {
                const QString relative = "PatternLibrary/" + folders[n] + "/hero/split.json";
                // The item's id differs per copy but only sets the title; the document identifier
                // comes from the path.
                const QJsonObject item{{"version", versions[n]}, {"id", "copy " + versions[n]}};
                if (places[n] == QLatin1String("bundle"))
                    tree.bundle(relative, item);
                else
                    tree.overlay(relative, item);
            }
            const auto library = loadedLibrary();
            // Two files give one pattern: the losing copy is not counted.
            QCOMPARE(library->patternsLoaded(), 1);
            // Two overlay copies still count as one overlay pattern.
            QCOMPARE(library->overlayPatterns(), overlayPatterns);
            const Document *split = find(library->documents(), "pattern/hero/split");
            QVERIFY(split);
            // The bundle's two copies are listed in the file system's order.
            const QString expected =
                winner == QLatin1String("first")
                    ? (QDir(tree.bundlePath("PatternLibrary"))
                               .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)
                               .indexOf("a")
                           < QDir(tree.bundlePath("PatternLibrary"))
                                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)
                                 .indexOf("b")
                           ? versions[0]
                           : versions[1])
                    : winner;
            QCOMPARE(split->version, expected);
            // A replacing copy takes the place of the one it replaces.
            QCOMPARE(library->documents().indexOf(*split), existingPlace == QLatin1String("bundle") ? 0 : 1);
        }
    }

    void sourceLabels()
    {
        KnowledgeTree tree;
        // A distilled_at date changes only an overlay label; the bundled item keeps "bundled".
        tree.bundle("PatternLibrary/b.json", QJsonObject{{"distilled_at", "2025-03-01"}});
        tree.overlay("PatternLibrary/o.json", {});
        tree.overlay("PatternLibrary/d.json", QJsonObject{{"distilled_at", "2025-03-01"}});
        const auto library = loadedLibrary();
        QCOMPARE(find(library->documents(), "pattern/PatternLibrary/b")->source.label(), QStringLiteral("bundled"));
        QCOMPARE(find(library->documents(), "pattern/PatternLibrary/o")->source.label(),
                 QStringLiteral("user overlay"));
        QCOMPARE(find(library->documents(), "pattern/PatternLibrary/d")->source.label(),
                 QStringLiteral("from O \u00B7 2025-03-01"));
        // Sources compare by place and by their optional date, so two overlay sources differ when
        // only one has a date.
        QVERIFY(Document::Source::userOverlay(std::nullopt) != Document::Source::bundled());
        QVERIFY(Document::Source::userOverlay("x") != Document::Source::userOverlay(std::nullopt));
        QCOMPARE(Document::kindFromRawValue("heuristic"), std::optional(Document::Kind::heuristic));
        // Kind names match case-sensitively.
        QCOMPARE(Document::kindFromRawValue("Pattern"), std::nullopt);
    }

    void aMissingBundleLibrary()
    {
        // No AestheticLibrary folder in the bundle: the load reports it in lastError yet still
        // reads the overlay's aesthetic, counts the other libraries and readies the index.
        KnowledgeTree tree({"PatternLibrary", "Heuristics"});
        tree.bundle("PatternLibrary/p.json", {});
        tree.bundle("Heuristics/h.json", {});
        tree.overlay("AestheticLibrary/calm.json", {});
        const auto library = loadedLibrary();
        QCOMPARE(library->lastError(), std::optional<QString>("AestheticLibrary not found in bundle"));
        QCOMPARE(library->aestheticsLoaded(), 1);
        QCOMPARE(library->overlayAesthetics(), 1);
        QCOMPARE(library->patternsLoaded(), 1);
        QCOMPARE(library->heuristicsLoaded(), 1);
        QVERIFY(library->indexReady());
    }

    void nothingBeforeTheFirstLoad()
    {
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/hero.json", QJsonObject{{"id", "hero"}});
        // Construction starts a load without finishing it, so every count is zero and lookups are
        // empty until lastRefreshAtChanged.
        BundledKnowledgeService library{std::shared_ptr<const SentenceEmbedder>()};
        QCOMPARE(library.patternsLoaded() + library.aestheticsLoaded() + library.heuristicsLoaded()
                     + library.overlayPatterns() + library.overlayAesthetics() + library.overlayHeuristics(),
                 0);
        QVERIFY(!library.indexReady());
        QVERIFY(!library.lastRefreshAt());
        QVERIFY(library.search("hero", 5).isEmpty());
        QVERIFY(library.patternsFor("hero", 5).isEmpty());
        QSignalSpy loaded(&library, &BundledKnowledgeService::lastRefreshAtChanged);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(library.search("hero", 5).size(), 1);
    }

    // Observers see either the old library or the new one: every count,
    // the flag and the time are in place before the first signal.
    void twoRefreshesGiveTwoCompleteLoads()
    {
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/p.json", {});
        tree.bundle("AestheticLibrary/a.json", {});
        tree.overlay("Heuristics/h.json", {});
        int tick = 0;
        BundledKnowledgeService library{std::shared_ptr<const SentenceEmbedder>()};
        // Each clock call is one second later than the last, so the third load is stamped base
        // plus 3.
        library.setClock([&] { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + ++tick, Qt::UTC); });
        SignalRecorder recorder(&library);
        QList<QVariantList> seenInSlot;
        connect(&library, &BundledKnowledgeService::patternsLoadedChanged, this, [&] {
            seenInSlot << QVariantList{library.aestheticsLoaded(), library.heuristicsLoaded(),
                                       library.overlayPatterns(), library.overlayAesthetics(),
                                       library.overlayHeuristics(), library.indexReady(),
                                       library.lastRefreshAt().has_value()};
        });
        QSignalSpy loaded(&library, &BundledKnowledgeService::lastRefreshAtChanged);
        // Construction already started one load; these two refreshes make three, each ending in
        // lastRefreshAtChanged.
        library.refresh();
        library.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 3, 20000);
        // The slot runs only once, for the first load, and by then every other count, indexReady
        // and the time are already set.
        QCOMPARE(seenInSlot, (QList<QVariantList>{{1, 1, 0, 0, 1, true, true}}));
        // Only changed values are announced: overlayPatterns and overlayAesthetics stay 0 and emit
        // nothing, and lastRefreshAtChanged alone repeats.
        QCOMPARE(recorder.names(),
                 (QStringList{"patternsLoadedChanged", "aestheticsLoadedChanged", "heuristicsLoadedChanged",
                              "overlayHeuristicsChanged", "indexReadyChanged", "lastRefreshAtChanged",
                              "lastRefreshAtChanged", "lastRefreshAtChanged"}));
        // Base plus 3 shows the clock was read once per load.
        QCOMPARE(library.lastRefreshAt(), QDateTime::fromSecsSinceEpoch(1'700'000'003, Qt::UTC));
        QCOMPARE(idsOf(library.documents()),
                 (QStringList{"pattern/PatternLibrary/p", "aesthetic/AestheticLibrary/a", "heuristic/Heuristics/h"}));
        // A short wait confirms no fourth load follows.
        QTest::qWait(100);
        QCOMPARE(loaded.size(), 3);
    }

    void destroyedWhileItsLoadRuns()
    {
        KnowledgeTree tree;
        for (int n = 0; n < 5; ++n)
            tree.bundle(QStringLiteral("PatternLibrary/p%1.json").arg(n), {});
        QAtomicInteger<int> reads;
        auto library = std::make_unique<BundledKnowledgeService>(std::shared_ptr<const SentenceEmbedder>());
        QSignalSpy loaded(library.get(), &BundledKnowledgeService::lastRefreshAtChanged);
        QVERIFY(loaded.wait(20000));
        // Every file is read again, slowly.
        QFile::remove(BundledKnowledgeService::indexCachePath());
        library->setFileReader([&](const QString &path) {
            // The counter is atomic because the test thread reads it while a load calls the
            // reader.
            ++reads;
            QThread::msleep(50);
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
        });
        library->refresh();
        library->refresh();
        // Waits until a load is actually reading, then destroys the service in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(reads.loadRelaxed() > 0, 20000);
        library.reset();
        const int readsAtTheEnd = reads.loadRelaxed();
        QTest::qWait(300);
        QCOMPARE(reads.loadRelaxed(), readsAtTheEnd); // the waiting load never ran
        // At most the five files of the running load were read; the queued refresh added none.
        QVERIFY(readsAtTheEnd <= 5);
    }

    // Damaged, odd and huge files are skipped or loaded; nothing fails.
    void badFiles()
    {
        KnowledgeTree tree;
        // Ten thousand levels of nesting must neither crash the load nor yield a document.
        tree.bundleBytes("PatternLibrary/deep.json", QByteArray(10000, '[') + QByteArray(10000, ']'));
        tree.bundleBytes("PatternLibrary/deep-object.json",
                         QByteArray("{\"a\":").repeated(10000) + "1" + QByteArray(10000, '}'));
        tree.bundleBytes("PatternLibrary/truncated.json", "{\"id\":\"trunc");
        // A lone Latin-1 byte that is not valid UTF-8.
        tree.bundleBytes("PatternLibrary/latin1.json", "{\"id\":\"caf\xe9\"}");
        // Five million characters of intent; this item is still expected to load.
        tree.bundle("PatternLibrary/huge.json", QJsonObject{{"intent", QString(5'000'000, u'w')}});
        const QString unreadable = tree.bundle("PatternLibrary/unreadable.json", QJsonObject{{"id", "locked"}});
        // Clearing every permission stops the file from being opened, and the load must carry on
        // past it.
        QFile::setPermissions(unreadable, {});
        const auto library = loadedLibrary();
        QVERIFY(library->indexReady());
        QVERIFY(!library->lastError());
        QVERIFY(find(library->documents(), "pattern/PatternLibrary/huge"));
        QVERIFY(!find(library->documents(), "pattern/PatternLibrary/truncated"));
        QVERIFY(!find(library->documents(), "pattern/PatternLibrary/deep"));
    }
};

// Registers the test class with the shared test main.
DZ_TEST(LibraryLoadingTest)

#include "tst_BundledKnowledgeService.moc"
