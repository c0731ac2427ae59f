/*
 * Tests that a knowledge library loaded with an embedder keeps a per-file index cache on disk. A
 * reload with unchanged files reads none of them, a touched file is read alone, and results stay
 * the same with or without the cache. A CountingReader installed through setFileReader records
 * every read, and reload drives refresh and then waits for lastRefreshAtChanged. Other cases check
 * that a cache written under another embedder does not lend its vectors, and that a damaged cache
 * is rebuilt once and then serves the next load without reads.
 */
#include "KnowledgeTree.h"

#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include <QAtomicInteger>
#include <QJsonArray>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using Hit = BundledKnowledgeService::Hit;

namespace {

// Reads as the library does, counting the files by name.
struct CountingReader
{
    // The counters sit behind shared pointers so every copy of the returned lambda updates the
    // same count and list that the test reads afterwards; the mutex guards the list against
    // concurrent calls.
    std::shared_ptr<QAtomicInteger<int>> reads = std::make_shared<QAtomicInteger<int>>(0);
    std::shared_ptr<QStringList> names = std::make_shared<QStringList>();
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();

    BundledKnowledgeService::FileReader function() const
    {
        return [reads = reads, names = names, mutex = mutex](const QString &path) -> std::optional<QByteArray> {
            // The count goes up before the open, so a file that fails to open still counts as a
            // read.
            ++*reads;
            {
                const QMutexLocker lock(mutex.get());
                names->append(QFileInfo(path).fileName());
            }
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
        };
    }
};

void reload(BundledKnowledgeService &library)
{
    // The spy is attached before refresh so an early signal is not missed; the 20-second wait
    // fails the test if the refresh never finishes.
    QSignalSpy loaded(&library, &BundledKnowledgeService::lastRefreshAtChanged);
    library.refresh();
    QVERIFY(loaded.wait(20000));
}

QList<std::pair<QString, double>> ranking(const BundledKnowledgeService &library, const QString &query)
{
    QList<std::pair<QString, double>> result;
    // A limit of 100 is above the document count of these fixtures, so the list holds every hit
    // with its score in rank order, and two loads can be compared exactly.
    for (const Hit &hit : library.search(query, 100))
        result.append({hit.document.id, hit.score});
    return result;
}

// A small library of all three kinds, with a supersede in the overlay.
void fillTree(KnowledgeTree &tree)
{
    tree.bundle("PatternLibrary/hero/split-hero.json",
                {{"id", "split-hero"}, {"intent", "Split hero with image right"}, {"tags", QJsonArray{"hero"}}});
    tree.bundle("PatternLibrary/grid/bento.json", {{"id", "bento"}, {"intent", "Bento grid of tiles"}});
    tree.bundle("AestheticLibrary/calm.json", {{"name", "Calm"}, {"description", "Quiet hero greys"}});
    tree.bundle("Heuristics/set.json", {{"items", QJsonArray{QJsonObject{{"id", "a"}, {"rule", "Contrast for hero text"}},
                                                            QJsonObject{{"id", "b"}, {"rule", "One action"}}}}});
    // A truncated JSON file stays in the tree, so cached and uncached loads must both cope with
    // one unparsable file.
    tree.bundleBytes("Heuristics/broken.json", "{");
    // The overlay has the same relative path as a bundled file and supersedes it.
    tree.overlay("PatternLibrary/grid/bento.json", {{"id", "bento overlay"}, {"intent", "Bento hero grid"}});
}

} // namespace

// The per-file index cache: unchanged files are neither read nor embedded
// again, and the library is the same with or without it.
class KnowledgeIndexCacheTest : public QObject
{
    Q_OBJECT
private slots:
    void anUnchangedLibraryIsNotReadAgain()
    {
        KnowledgeTree tree;
        fillTree(tree);
        const auto embedder = std::make_shared<SentenceEmbedder>();
        const auto library = loadedLibrary(embedder);
        QVERIFY(QFileInfo::exists(BundledKnowledgeService::indexCachePath()));
        // The cache file must be readable and writable by its owner only.
        QCOMPARE(QFileInfo(BundledKnowledgeService::indexCachePath()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        const QList<BundledKnowledgeService::Document> fresh = library->documents();
        const auto before = ranking(*library, "split hero image");

        CountingReader reader;
        library->setFileReader(reader.function());
        reload(*library);
        // Zero reads means every document of this reload came from the cache.
        QCOMPARE(reader.reads->loadRelaxed(), 0);
        QCOMPARE(idsOf(library->documents()), idsOf(fresh));
        for (qsizetype n = 0; n < fresh.size(); ++n) {
            QCOMPARE(library->documents().at(n).body, fresh.at(n).body);
            QCOMPARE(library->documents().at(n).raw, fresh.at(n).raw);
            QCOMPARE(library->documents().at(n).source, fresh.at(n).source);
        }
        QCOMPARE(ranking(*library, "split hero image"), before);

        // Touching one file reads just that one.
        QFile touched(tree.bundlePath("AestheticLibrary/calm.json"));
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // The modification time moves 30 seconds ahead, so it differs from the time seen at the
        // last load even on coarse-grained filesystems.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(30), QFileDevice::FileModificationTime));
        touched.close();
        reload(*library);
        // The list was never cleared, but the earlier reload read nothing, so it holds only this
        // reload's reads.
        QCOMPARE(*reader.names, QStringList{"calm.json"});
        QCOMPARE(ranking(*library, "split hero image"), before);

        // Without the cache: the same library, every file read.
        QFile::remove(BundledKnowledgeService::indexCachePath());
        reader.names->clear();
        reload(*library);
        // Six reads: five bundled files, including the broken one, plus the overlay.
        QCOMPARE(reader.names->size(), 6);
        QCOMPARE(ranking(*library, "split hero image"), before);
    }

    void anotherEmbedderEmbedsEveryFileAgain()
    {
        KnowledgeTree tree;
        fillTree(tree);
        { const auto first = loadedLibrary(std::make_shared<SentenceEmbedder>()); }
        auto stub = std::make_shared<StubEmbedder>();
        stub->vectors.insert("q", {1, 0});
        // The stub returns a vector only for exact texts; this key is split-hero's body, so
        // split-hero is the only document that gets a vector.
        stub->vectors.insert("split-hero. Split hero with image right. hero", {1, 0});
        BundledKnowledgeService library(stub);
        CountingReader reader;
        library.setFileReader(reader.function());
        QSignalSpy loaded(&library, &BundledKnowledgeService::lastRefreshAtChanged);
        // The constructed library starts a load by itself; waiting here lets that load finish
        // before the explicit reload.
        QVERIFY(loaded.wait(20000));
        reload(library);
        // The files still come from the cache even though the embedder changed.
        QCOMPARE(reader.reads->loadRelaxed(), 0);
        // The stub's vectors, not the cached ones of the other embedder.
        QCOMPARE(ranking(library, "q"), (QList<std::pair<QString, double>>{{"pattern/hero/split-hero", 1.0}}));
        const auto keywords = loadedLibrary();
        // A keyword-only library on the same cache loads the same number of documents.
        QCOMPARE(keywords->documents().size(), library.documents().size());
    }

    void aBrokenCacheIsRebuilt_data()
    {
        // Each row names one way the cache is damaged before the library loads.
        QTest::addColumn<QByteArray>("damage"); // "garbage", "format", "other database", "folder"
        QTest::newRow("garbage") << QByteArray("garbage");
        QTest::newRow("another format") << QByteArray("format");
        QTest::newRow("another program's database") << QByteArray("other database");
        QTest::newRow("a folder") << QByteArray("folder");
        QTest::newRow("mangled entries") << QByteArray("entries");
    }
    void aBrokenCacheIsRebuilt()
    {
        QFETCH(QByteArray, damage);
        KnowledgeTree tree;
        fillTree(tree);
        const QString cache = BundledKnowledgeService::indexCachePath();
        QList<std::pair<QString, double>> expected;
        {
            const auto clean = loadedLibrary(std::make_shared<SentenceEmbedder>());
            expected = ranking(*clean, "split hero image");
        }
        const auto editCache = [&](const QString &statement) {
            {
                QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "damage");
                database.setDatabaseName(cache);
                QVERIFY(database.open());
                QSqlQuery query(database);
                QVERIFY(query.exec(statement));
            }
            // The connection can only be removed after the QSqlDatabase object has left the inner
            // scope, which is why that block exists.
            QSqlDatabase::removeDatabase("damage");
        };
        if (damage == "garbage") {
            // 4096 bytes of 'x' are not an SQLite file.
            KnowledgeTree::write(cache, QByteArray(4096, 'x'));
        } else if (damage == "format") {
            // Changes the format value stored in the meta table.
            editCache("UPDATE meta SET value = '99' WHERE key = 'format'");
        } else if (damage == "other database") {
            // The cache is deleted first, so the edits create a new SQLite file holding only
            // unrelated tables, one of them named files but without the expected columns.
            QFile::remove(cache);
            editCache("CREATE TABLE notes (text TEXT)");
            editCache("CREATE TABLE files (name TEXT)");
        } else if (damage == "folder") {
            // A directory at the cache path cannot be opened as a database file.
            QFile::remove(cache);
            QDir().mkpath(cache);
        } else {
            // Overwrites the words and vectors of every cached entry in place.
            editCache("UPDATE files SET words = 'x', vectors = x'00'");
        }
        StdoutCapture log;
        const auto library = loadedLibrary(std::make_shared<SentenceEmbedder>());
        const QString lines = log.text();
        // Exactly one rebuild message is logged, and it is logged for every kind of damage.
        QCOMPARE(lines.count(QStringLiteral("[Knowledge] index cache rebuilt: ")), 1);
        QCOMPARE(ranking(*library, "split hero image"), expected);
        // Recovery leaves no error on the library.
        QVERIFY(!library->lastError());
        // The directory is removed by hand, and the read-free reload below is not checked for this
        // row.
        if (damage == "folder") {
            QDir(cache).removeRecursively();
            return;
        }
        // Rebuilt: the next load reads nothing.
        CountingReader reader;
        library->setFileReader(reader.function());
        reload(*library);
        QCOMPARE(reader.reads->loadRelaxed(), 0);
        QCOMPARE(ranking(*library, "split hero image"), expected);
    }
};

DZ_TEST(KnowledgeIndexCacheTest)

#include "tst_KnowledgeIndexCache.moc"
