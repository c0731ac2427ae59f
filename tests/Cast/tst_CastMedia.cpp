/*
 * Checks where CastMedia finds an agent's files, using CastRoots to create, fill and remove test
 * roots: the resource bundle, the bundle beside the program and the module bundle. The
 * table-driven test places one stored path in chosen roots and states which root's file the two
 * resource lookups and castURL must return. The other slots pin the exact candidate lists, show
 * that results follow the file system from call to call, show that absent roots are skipped, and
 * give the default root paths when no test roots are set.
 */
#include "support/TestMain.h"

#include "CastRoots.h"

#include "Cast/CastMedia.h"

#include <QTest>

using Root = CastRoots::Root;
// Needed so that QList<Root> can serve as a QTest data column.
Q_DECLARE_METATYPE(CastRoots::Root)

// Where the cast views find an agent's files: the first existing candidate
// of the resource bundle, the bundle beside the program and, for castURL
// only and first, the module bundle; nothing remembered between calls.
class CastMediaTest : public QObject
{
    Q_OBJECT
private slots:
    void firstExistingCandidateWins_data()
    {
        QTest::addColumn<QList<Root>>("presentIn");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("agent");
        // The root whose file each lookup returns; -1 for none.
        QTest::addColumn<int>("resource");
        QTest::addColumn<int>("cast");
        const QString clip = QStringLiteral("Cast/designer/talking-head.mp4");
        QTest::newRow("R and C") << QList<Root>{Root::bundle, Root::besideExecutable} << clip << "designer"
                                 << int(Root::bundle) << int(Root::bundle);
        // The module bundle wins only for castURL, because the resource lookups never search it.
        QTest::newRow("R and M") << QList<Root>{Root::bundle, Root::moduleBundle} << clip << "designer"
                                 << int(Root::bundle) << int(Root::moduleBundle);
        // With the file only in the module bundle, the resource lookups find nothing.
        QTest::newRow("M only") << QList<Root>{Root::moduleBundle} << clip << "designer" << -1
                                << int(Root::moduleBundle);
        QTest::newRow("C only") << QList<Root>{Root::besideExecutable} << clip << "designer"
                                << int(Root::besideExecutable) << int(Root::besideExecutable);
        // A folder at the clip's path counts as found, so existence alone decides, not the kind of
        // entry.
        QTest::newRow("folder named like the clip") << QList<Root>{Root::bundle} << clip + "/" << "designer"
                                                    << int(Root::bundle) << int(Root::bundle);
        // The agent's folder keeps the id's letter case exactly.
        QTest::newRow("folder of another case")
            << QList<Root>{Root::bundle} << QStringLiteral("Cast/Designer/talking-head.mp4") << "designer" << -1 << -1;
        // agentFolder("") gives "Cast/", so the lookup is Cast/talking-head.mp4 directly.
        QTest::newRow("empty id looks in Cast itself")
            << QList<Root>{Root::besideExecutable} << QStringLiteral("Cast/talking-head.mp4") << ""
            << int(Root::besideExecutable) << int(Root::besideExecutable);
    }
    void firstExistingCandidateWins()
    {
        QFETCH(QList<Root>, presentIn);
        QFETCH(QString, stored);
        QFETCH(QString, agent);
        QFETCH(int, resource);
        QFETCH(int, cast);
        CastRoots roots;
        for (Root root : presentIn) {
            // A trailing slash marks a row whose stored path is made as a folder.
            if (stored.endsWith('/'))
                roots.putFolder(root, stored);
            else
                roots.put(root, stored);
        }
        // Builds the expected URL from the root's path plus the stored path without its trailing
        // slash, cleaned. For example, "Cast/designer/talking-head.mp4/" in the bundle gives
        // bundle/Cast/designer/talking-head.mp4. A negative root gives an empty URL.
        const auto expected = [&](int root) {
            if (root < 0)
                return QUrl();
            return QUrl::fromLocalFile(QDir::cleanPath(roots.path(Root(root)) + '/' + QString(stored).remove(
                                                           QRegularExpression(QStringLiteral("/$")))));
        };
        // bundledResourceURL over agentFolder(agent) and agentResourceURL(agent) must give the
        // same answer in every row.
        QCOMPARE(CastMedia::bundledResourceURL(CastMedia::agentFolder(agent), "talking-head", "mp4"),
                 expected(resource));
        QCOMPARE(CastMedia::agentResourceURL(agent, "talking-head", "mp4"), expected(resource));
        QCOMPARE(CastMedia::castURL(agent, "talking-head", "mp4"), expected(cast));
    }

    void candidatesInOrder()
    {
        CastRoots roots;
        const QString r = roots.path(Root::bundle) + "/Cast/lex/avatar.png";
        const QString c = roots.path(Root::besideExecutable) + "/Cast/lex/avatar.png";
        const QString m = roots.path(Root::moduleBundle) + "/Cast/lex/avatar.png";
        // The candidate lists are compared exactly, repeated entries included. castCandidates puts
        // the module bundle ahead of the resource candidates.
        QCOMPARE(CastMedia::resourceCandidates("Cast/lex", "avatar", "png"), QStringList({r, r, c}));
        QCOMPARE(CastMedia::castCandidates("lex", "avatar", "png"), QStringList({m, m, r, r, c}));
        QCOMPARE(CastMedia::agentFolder(""), QStringLiteral("Cast/"));
    }

    // A miss is not remembered, and neither is a hit.
    void nothingIsCached()
    {
        CastRoots roots;
        // The first lookup is a miss, made before any file exists.
        QVERIFY(CastMedia::castURL("videdi", "avatar", "png").isEmpty());
        const QString late = roots.put(Root::besideExecutable, "Cast/videdi/avatar.png");
        // A file added after the miss is found, so the miss was not kept.
        QCOMPARE(CastMedia::castURL("videdi", "avatar", "png"), QUrl::fromLocalFile(late));
        const QString earlier = roots.put(Root::bundle, "Cast/videdi/avatar.png");
        // The bundle copy now shadows the one beside the program.
        QCOMPARE(CastMedia::bundledResourceURL("Cast/videdi", "avatar", "png"), QUrl::fromLocalFile(earlier));
        QFile::remove(earlier);
        // Once the bundle copy is removed, the lookup falls back to the later root, so the earlier
        // hit was not kept either.
        QCOMPARE(CastMedia::bundledResourceURL("Cast/videdi", "avatar", "png"), QUrl::fromLocalFile(late));
    }

    // Roots that are not there are passed over; the others still answer.
    void missingRootsAreSkipped()
    {
        CastRoots roots;
        const QString beside = roots.put(Root::besideExecutable, "Cast/o/avatar.png");
        roots.remove(Root::bundle);
        roots.remove(Root::moduleBundle);
        QCOMPARE(CastMedia::castURL("o", "avatar", "png"), QUrl::fromLocalFile(beside));
        roots.remove(Root::besideExecutable);
        // With all three roots gone, both lookups return an empty URL.
        QCOMPARE(CastMedia::castURL("o", "avatar", "png"), QUrl());
        QCOMPARE(CastMedia::bundledResourceURL("Cast/o", "avatar", "png"), QUrl());
    }

    // Without test roots the two bundles sit beside the program and one folder up.
    void defaultRootsBesideTheProgram()
    {
        const QString program = QCoreApplication::applicationDirPath();
        // The default roots are built from the program's directory at call time.
        QCOMPARE(CastMedia::besideExecutableRoot(), program + "/RodozizUvezir_RodozizUvezir.bundle");
        QCOMPARE(CastMedia::moduleBundleRoot(), QDir::cleanPath(program + "/../RodozizUvezir_RodozizUvezir.bundle"));
    }
};

DZ_TEST(CastMediaTest)
#include "tst_CastMedia.moc"
