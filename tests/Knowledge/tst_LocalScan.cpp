#include "FolderFixtures.h"

#include "support/TestMain.h"

#include "Knowledge/LocalScan.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <QtConcurrent>

#include <unistd.h>

namespace {

QStringList childNames(const QVariantMap &node)
{
    QStringList names;
    for (const QVariant &child : node.value("children").toList())
        names << child.toMap().value("name").toString();
    return names;
}

// Folder and file nodes (overflow nodes are not counted), and the deepest level.
void measure(const QVariantMap &node, int depth, int &count, int &deepest)
{
    if (node.value("type") == "more")
        return;
    ++count;
    deepest = std::max(deepest, depth);
    for (const QVariant &child : node.value("children").toList())
        measure(child.toMap(), depth + 1, count, deepest);
}

int countedNodes(const QVariantMap &node)
{
    int count = 0;
    int deepest = 0;
    measure(node, 0, count, deepest);
    return count;
}

// `branches` sub-folders per level, `levels` deep, two files in each folder.
void growTree(const FolderFixture &tree, const QString &at, int branches, int levels)
{
    tree.files(at, {"one.md", "two.png"});
    if (levels == 0)
        return;
    for (int i = 0; i < branches; ++i)
        growTree(tree, at + QStringLiteral("/n%1").arg(i), branches, levels - 1);
}

} // namespace

// The bounded tree and clusters of the brain pages.
class LocalScanTest : public QObject
{
    Q_OBJECT

private slots:
    void rootsDecideTheTop()
    {
        QCOMPARE(LocalScan::tree(QStringList{}, 4, 10, 220).value("name").toString(), QStringLiteral("Documents"));
        FolderFixture proj(QStringLiteral("proj"));
        growTree(proj, {}, 2, 2);
        const QVariantMap one = LocalScan::tree(QStringList{proj.root()}, 4, 10, 220);
        QCOMPARE(one.value("name").toString(), QStringLiteral("proj"));
        QCOMPARE(one.value("type").toString(), QStringLiteral("dir"));
        QCOMPARE(one.value("cat").toString(), QStringLiteral("dir"));
        QCOMPARE(childNames(one), (QStringList{"n0", "n1", "one.md", "two.png"}));

        FolderFixture other(QStringLiteral("other"));
        other.files("deep", {"a.md"});
        const QVariantMap two = LocalScan::tree(QStringList{proj.root(), other.root()}, 2, 10, 220);
        QCOMPARE(two.value("name").toString(), QStringLiteral("Your Sources"));
        QCOMPARE(childNames(two), (QStringList{"proj", "other"}));
        // One level less deep below each root.
        const QVariantMap deep = two.value("children").toList().at(1).toMap().value("children").toList().first().toMap();
        QCOMPARE(deep.value("name").toString(), QStringLiteral("deep"));
        QVERIFY(deep.contains("children"));
        QVERIFY(deep.value("children").toList().isEmpty());

        const QVariantMap gone = LocalScan::tree(QStringList{proj.path("gone")}, 4, 10, 220);
        QCOMPARE(gone.value("name").toString(), QStringLiteral("gone"));
        QVERIFY(gone.value("children").toList().isEmpty());
    }

    void childrenAndOverflow()
    {
        FolderFixture tree(QStringLiteral("wide"));
        for (int i = 1; i <= 12; ++i)
            tree.folder(QStringLiteral("%1dir%2").arg(i % 2 ? "F" : "f").arg(i, 2, 10, QLatin1Char('0')));
        tree.files({}, {"Report.PDF", "Makefile", "model.GGUF"});
        const QVariantMap node = LocalScan::tree(tree.root(), 4, 10, 220);
        const QVariantList children = node.value("children").toList();
        QCOMPARE(children.size(), 11);
        QStringList expected;
        for (int i = 1; i <= 10; ++i)
            expected << QStringLiteral("%1dir%2").arg(i % 2 ? "F" : "f").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(childNames(node).first(10), expected);
        QCOMPARE(children.last().toMap(), (QVariantMap{{"name", "+5 more"}, {"type", "more"}, {"cat", "more"}}));

        const QVariantMap all = LocalScan::tree(tree.root(), 4, 20, 220);
        QVariantMap cats;
        for (const QVariant &child : all.value("children").toList()) {
            const QVariantMap map = child.toMap();
            if (map.value("type") == "file") {
                QVERIFY(!map.contains("children"));
                cats.insert(map.value("name").toString(), map.value("cat"));
            }
        }
        QCOMPARE(cats, (QVariantMap{{"Report.PDF", "doc"}, {"Makefile", "other"}, {"model.GGUF", "model"}}));
    }

    void sortingFoldsCaseAndPutsFoldersFirst()
    {
        FolderFixture tree(QStringLiteral("sorting"));
        tree.files({}, {"b", "B", "a", "Z"});
        tree.folder("zz");
        const QStringList names = childNames(LocalScan::tree(tree.root(), 4, 10, 220));
        QCOMPARE(names.size(), 5);
        QCOMPARE(names.at(0), QStringLiteral("zz"));
        QCOMPARE(names.at(1), QStringLiteral("a"));
        QCOMPARE((QSet<QString>{names.at(2), names.at(3)}), (QSet<QString>{"b", "B"}));
        QCOMPARE(names.at(4), QStringLiteral("Z"));
    }

    void skippedAndHiddenNamesNeverShow()
    {
        FolderFixture tree(QStringLiteral("skipped"));
        tree.files("node_modules", {"x.js"});
        tree.files(".git", {"HEAD"});
        tree.files("Library", {"a.md"});
        tree.files({}, {".hidden"});
        const QVariantMap node = LocalScan::tree(tree.root(), 4, 10, 220);
        QVERIFY(node.contains("children"));
        QVERIFY(node.value("children").toList().isEmpty());
        QVERIFY(LocalScan::clusters(tree.root(), 11, 30).isEmpty());
        // Case counts: "library" is no skipped name.
        tree.files("library", {"a.md"});
        QCOMPARE(childNames(LocalScan::tree(tree.root(), 4, 10, 220)), QStringList{"library"});
    }

    void budgets()
    {
        FolderFixture big(QStringLiteral("big"));
        growTree(big, {}, 4, 5);
        const QVariantMap lineage = LocalScan::tree(QStringList{big.root()}, 4, 10, 220);
        int count = 0;
        int deepest = 0;
        measure(lineage, 0, count, deepest);
        QCOMPARE(count, 220);
        QCOMPARE(deepest, 4);
        QVERIFY(countedNodes(LocalScan::tree(big.root(), 4, 10, 5)) <= 5);

        QStringList six;
        for (int i = 0; i < 6; ++i)
            six << big.root();
        const QVariantMap sources = LocalScan::tree(six, 4, 10, 220);
        for (const QVariant &root : sources.value("children").toList())
            QCOMPARE(countedNodes(root.toMap()), 40);
    }

    void limitsAtOrBelowZero()
    {
        FolderFixture tree(QStringLiteral("limits"));
        tree.files("a", {"1.md"});
        tree.files({}, {"x.md", "y.md"});
        const QVariantMap flat = LocalScan::tree(tree.root(), 0, 10, 220);
        QVERIFY(flat.value("children").toList().isEmpty());
        QVERIFY(LocalScan::tree(tree.root(), -3, 10, 220).value("children").toList().isEmpty());
        QCOMPARE(LocalScan::tree(tree.root(), 4, 0, 220).value("children").toList(),
                 (QVariantList{QVariantMap{{"name", "+3 more"}, {"type", "more"}, {"cat", "more"}}}));
        QVERIFY(LocalScan::tree(tree.root(), 4, 10, 0).value("children").toList().isEmpty());
        QVERIFY(LocalScan::clusters(tree.root(), 0, 30).isEmpty());
        QVERIFY(LocalScan::clusters(tree.root(), 11, -1).isEmpty());
    }

    void clusters()
    {
        FolderFixture tree(QStringLiteral("clusters"));
        tree.files({}, {"loose.md"});
        QVERIFY(LocalScan::clusters(tree.root(), 11, 30).isEmpty());
        QStringList hundred;
        for (int i = 0; i < 100; ++i)
            hundred << QStringLiteral("f%1.py").arg(i);
        tree.files("Code", hundred);
        tree.files("app/src", {"main.swift"});
        tree.files("app/node_modules/lib", {"dep.js"});
        tree.files("app/build", {"out.bin"});
        tree.files("app", {"README.md"});
        tree.files("only-skipped/build", {"x.o"});
        tree.files("only-skipped/.cache", {"y"});
        tree.files("zed", {"song.mp3"});
        FolderFixture outside(QStringLiteral("outside"));
        outside.files({}, {"far.md"});
        tree.link("app/linked", outside.root());
        tree.link("zed/loop", tree.root());

        const QVariantList all = LocalScan::clusters(tree.root(), 11, 30);
        QStringList names;
        for (const QVariant &cluster : all)
            names << cluster.toMap().value("name").toString();
        QCOMPARE(names, (QStringList{"app", "Code", "zed"}));
        const QVariantList code = all.at(1).toMap().value("nodes").toList();
        QCOMPARE(code.size(), 30);
        QCOMPARE(code.first().toMap().keys(), (QStringList{"cat", "name"}));
        QCOMPARE(code.first().toMap().value("cat").toString(), QStringLiteral("code"));
        QStringList appFiles;
        for (const QVariant &entry : all.at(0).toMap().value("nodes").toList())
            appFiles << entry.toMap().value("name").toString();
        QCOMPARE(QSet<QString>(appFiles.begin(), appFiles.end()), (QSet<QString>{"README.md", "main.swift"}));
        QCOMPARE(all.at(2).toMap().value("nodes").toList().size(), 1);

        QCOMPARE(LocalScan::clusters(tree.root(), 1, 30).size(), 1);
        // Ready for the page as JSON.
        QVERIFY(!QJsonDocument::fromVariant(all).isNull());
    }

    void linksAreFileNodesAndNeverWalked()
    {
        FolderFixture tree(QStringLiteral("loop"));
        tree.files("real", {"a.md"});
        tree.link("back", tree.root());
        const QVariantMap node = LocalScan::tree(tree.root(), 4, 10, 220);
        const QVariantList children = node.value("children").toList();
        QCOMPARE(childNames(node), (QStringList{"real", "back"}));
        QCOMPARE(children.at(1).toMap().value("type").toString(), QStringLiteral("file"));
    }

    void oddNamesAndFullFolders()
    {
        FolderFixture tree(QStringLiteral("odd"));
        tree.files("line\nbreak", {"quote\".md"});
        const QByteArray raw = QFile::encodeName(tree.root()) + "/raw-\xff";
        const auto removeRaw = qScopeGuard([raw] { ::rmdir(raw.constData()); });
        QCOMPARE(::mkdir(raw.constData(), 0700), 0);
        tree.folder("full");
        for (int i = 0; i < 50000; ++i) {
            QFile file(tree.path(QStringLiteral("full/f%1.txt").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QElapsedTimer timer;
        timer.start();
        const QVariantMap node = LocalScan::tree(tree.root(), 4, 10, 220);
        QVERIFY(childNames(node).contains(QStringLiteral("line\nbreak")));
        const QVariantList clusters = LocalScan::clusters(tree.root(), 11, 30);
        QVERIFY(!clusters.isEmpty());
        QVERIFY(!QJsonDocument::fromVariant(node).toJson().isEmpty());
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    }

    void threadsSeeWhatTheMainThreadSees()
    {
        FolderFixture tree(QStringLiteral("threads"));
        growTree(tree, {}, 3, 3);
        const QVariantMap expectedTree = LocalScan::tree(QStringList{tree.root(), tree.path("n1")}, 4, 10, 220);
        const QVariantList expectedClusters = LocalScan::clusters(tree.root(), 11, 30);
        QList<QFuture<QPair<QVariantMap, QVariantList>>> runs;
        for (int i = 0; i < 4; ++i) {
            runs << QtConcurrent::run([root = tree.root()] {
                return qMakePair(LocalScan::tree(QStringList{root, root + "/n1"}, 4, 10, 220),
                                 LocalScan::clusters(root, 11, 30));
            });
        }
        for (QFuture<QPair<QVariantMap, QVariantList>> &run : runs) {
            run.waitForFinished();
            QCOMPARE(run.result().first, expectedTree);
            QCOMPARE(run.result().second, expectedClusters);
        }
    }
};

DZ_TEST(LocalScanTest)
#include "tst_LocalScan.moc"
