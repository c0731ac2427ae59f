#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BrainPageRig.h"
#include "BrainViews/BrainGrowingBridge.h"
#include "Knowledge/SourceRegistry.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

#include <sys/stat.h>

using Counts = BrainGrowingBridge::Counts;

using KnowledgeEntries = QList<QPair<QString, QByteArray>>;

namespace {

// Each entry: a path below the root (ending in "/" for a folder) and its bytes.
void buildKnowledgeTree(const QString &root, const KnowledgeEntries &entries)
{
    for (const auto &[path, bytes] : entries) {
        if (path.endsWith(QLatin1Char('/')))
            QDir().mkpath(root + QLatin1Char('/') + path);
        else
            writeFile(root + QLatin1Char('/') + path, bytes);
    }
}

} // namespace

class KnowledgeCountTest : public QObject
{
    Q_OBJECT

private slots:
    void countsPagesAndLineFeeds_data()
    {
        QTest::addColumn<KnowledgeEntries>("entries");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lines");
        using Entries = KnowledgeEntries;
        QTest::newRow("upper-case extension") << Entries{{"README.MD", "a\nb\n"}} << 1 << 2;
        QTest::newRow("the other page types")
            << Entries{{"n.markdown", "1\n2\n3\n"}, {"m.mdx", "x\n"}, {"o.org", "\n\n"}, {"r.rst", "r"}} << 4 << 6;
        QTest::newRow("not pages, hidden, inside a hidden folder")
            << Entries{{"doc.pdf", "1\n"}, {".hidden.md", "1\n"}, {".git/x.md", "1\n"}} << 0 << 0;
        QTest::newRow("a folder named like a page is walked")
            << Entries{{"x.md/", {}}, {"x.md/y.txt", "1\n"}} << 2 << 1;
        QTest::newRow("no final line feed, empty") << Entries{{"z.txt", "a\nb"}, {"e.txt", ""}} << 2 << 1;
        QTest::newRow("pages in subfolders")
            << Entries{{"notes/deep/a.txt", "1\n2\n"}, {"notes/b.md", "\n"}} << 2 << 3;
    }

    void countsPagesAndLineFeeds()
    {
        QFETCH(KnowledgeEntries, entries);
        QFETCH(int, pages);
        QFETCH(int, lines);
        QTemporaryDir root;
        buildKnowledgeTree(root.path(), entries);
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}), (Counts{pages, lines}));
    }

    // A FIFO named like a page counts with no lines and does not stall the
    // walk; a link loop and a root that is a file end quickly.
    void oddItemsNeverBlock()
    {
        QTemporaryDir root;
        writeFile(root.filePath("a.md"), "1\n2\n");
        QCOMPARE(::mkfifo(QFile::encodeName(root.filePath("p.txt")).constData(), 0600), 0);
        QDir().mkpath(root.filePath("loop"));
        QVERIFY(QFile::link(root.filePath("loop"), root.filePath("loop/again.md")));
        QDeadlineTimer deadline(20000);
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}), (Counts{3, 2}));
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.filePath("a.md")}), (Counts{0, 0}));
        QVERIFY(!deadline.hasExpired());
    }

    void stopsAtFourThousandPages()
    {
        QTemporaryDir root;
        for (int i = 0; i < 4001; ++i)
            writeFile(root.filePath(QStringLiteral("p%1.md").arg(i)), "line\n");
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}), (Counts{4000, 4000}));
    }

    // However large the folders, a count does a bounded amount of work:
    // it ends when its entries or bytes run out, with what it counted, and
    // at once when it is told to stop.
    void aCountEndsWithinItsBudgetOrWhenStopped()
    {
        QTemporaryDir root;
        for (int i = 0; i < 40; ++i)
            writeFile(root.filePath(QStringLiteral("f%1/p%2.md").arg(i % 8).arg(i, 2, 10, QLatin1Char('0'))), "1\n");
        writeFile(root.filePath("zz-big.txt"), QByteArray("line\n").repeated(1'000'000));
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}), (Counts{41, 1'000'040}));

        // The root's nine entries, then three of the first folder's five.
        BrainGrowingBridge::Budget fewEntries;
        fewEntries.entries = 12;
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}, fewEntries), (Counts{4, 1'000'003}));
        // The big page first, read only as far as the bytes go.
        BrainGrowingBridge::Budget fewBytes;
        fewBytes.bytes = 1024 * 1024;
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}, fewBytes), (Counts{1, 1024 * 1024 / 5}));

        const auto stopped = std::make_shared<std::atomic<bool>>(true);
        QCOMPARE(BrainGrowingBridge::countKnowledge({root.path()}, BrainGrowingBridge::Budget{}, stopped), (Counts{}));
    }

    void rootsAddUpInOrder()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        writeFile(first.filePath("a.md"), "1\n");
        writeFile(second.filePath("b.txt"), "1\n2\n");
        QCOMPARE(BrainGrowingBridge::countKnowledge({first.path(), second.path(), first.filePath("gone")}),
                 (Counts{2, 3}));
    }
};

// The page in a view: told nothing without connected folders or pages in
// them; told the exact numbers once a folder holds pages.
class BrainGrowingPageTest : public QObject
{
    Q_OBJECT

private slots:
    void sendsStatsOnlyWithPages()
    {
        {
            BrainPageRig rig("BrainGrowingWebView { width: 480; height: 360 }");
            QVERIFY_SCENE(*rig.scene);
            QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
            QVERIFY(rig.waitFor("window.__calls !== undefined"));
            QTest::qWait(500);
            QCOMPARE(scripts.size(), 0);
        }
        QTemporaryDir empty;
        writeFile(empty.filePath("a.pdf"), "1\n");
        SourceRegistry::shared().add(empty.path());
        {
            BrainPageRig rig("BrainGrowingWebView { width: 480; height: 360 }");
            QVERIFY_SCENE(*rig.scene);
            QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
            QVERIFY(rig.waitFor("window.__calls !== undefined"));
            QTest::qWait(1000);
            QCOMPARE(scripts.size(), 0);
        }
        QTemporaryDir notes;
        buildKnowledgeTree(notes.path(), {{"a.md", "1\n2\n3\n"}, {"b.txt", "1\n2\n"}, {"sub/c.org", "1\n2\n"}});
        SourceRegistry::shared().add(notes.path());
        BrainPageRig rig("BrainGrowingWebView { width: 480; height: 360 }");
        QVERIFY_SCENE(*rig.scene);
        QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
        QVERIFY(rig.waitForCalls(1));
        QCOMPARE(scripts.size(), 1);
        QCOMPARE(scripts.first().first().toString(),
                 QStringLiteral("window.DAZEROR_setBrainStats && window.DAZEROR_setBrainStats({pages:3,lines:7});"));
        QCOMPARE(rig.calls(), (QJsonArray{QJsonObject{{"pages", 3}, {"lines", 7}}}));
    }

    // A view closed while its count runs takes the answer with it.
    void closedWhileCountingSendsNothing()
    {
        QTemporaryDir big;
        for (int i = 0; i < 3000; ++i)
            writeFile(big.filePath(QStringLiteral("d%1/p.md").arg(i % 50, 2, 10, QLatin1Char('0')) + QString::number(i)),
                      "1\n");
        SourceRegistry::shared().add(big.path());
        auto rig = std::make_unique<BrainPageRig>("BrainGrowingWebView { width: 480; height: 360 }");
        QVERIFY_SCENE(*rig->scene);
        QVERIFY(rig->waitFor("window.__calls !== undefined"));
        rig.reset();
        QTest::qWait(3000);
    }

    // A closed overlay counts nothing: a count under way when it closes
    // ends and sends nothing, and opening it again counts afresh.
    void aClosedOverlayCountsOnlyWhenOpenedAgain()
    {
        QTemporaryDir notes;
        buildKnowledgeTree(notes.path(), {{"a.md", "1\n2\n3\n"}, {"b.txt", "1\n2\n"}});
        SourceRegistry::shared().add(notes.path());
        BrainPageRig rig("BrainGrowingWebView { width: 480; height: 360 }");
        QVERIFY_SCENE(*rig.scene);
        QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
        QVERIFY(rig.waitFor("window.__calls !== undefined"));
        QTRY_VERIFY(!scripts.isEmpty());
        scripts.clear();

        // Loaded again, and closed before its count can land.
        QMetaObject::invokeMethod(rig.bridge(), "pageLoaded");
        rig.view()->setProperty("active", false);
        QTest::qWait(1000);
        QCOMPARE(scripts.size(), 0);
        rig.view()->setProperty("active", true);
        QTRY_COMPARE(scripts.size(), 1);
        QVERIFY(scripts.first().first().toString().contains(QStringLiteral("({pages:")));
    }
};

DZ_TEST(KnowledgeCountTest)
DZ_TEST(BrainGrowingPageTest)
#include "tst_KnowledgeBrain.moc"
