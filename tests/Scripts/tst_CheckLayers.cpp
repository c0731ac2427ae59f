/*
 * Runs scripts/check-layers with python3 as a child process and searches its merged output for
 * expected lines. Each row pairs a small tree under layers/ with a table file from layers/tables/
 * and an expected exit code. A final slot runs the script on the whole project. checkLayers
 * returns exit code -1 with empty output when the run times out or ends abnormally, so every row
 * fails in that case.
 */
#include "support/TestMain.h"

#include <QProcess>
#include <QTest>

namespace {

// Project root, two levels above the test sources; the script lives under it, and
// theStudioKeepsItsTable checks the whole project.
const QString projectDir = QStringLiteral(DZ_TEST_SOURCE_DIR "/../..");
const QString fixtureDir = QStringLiteral(DZ_TEST_SOURCE_DIR "/layers");

struct Run
{
    // Stays -1 when the run times out or crashes; no row expects -1, so such runs always fail.
    int exitCode = -1;
    QString output;
};

Run checkLayers(const QStringList &arguments)
{
    QProcess process;
    // Merging stderr into stdout lets the line search also find messages the script prints on
    // stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("python3"), QStringList{projectDir + "/scripts/check-layers"} + arguments);
    Run run;
    // Waits up to 60 seconds; a failed start also makes waitForFinished return false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // Read after the process has finished, so this holds all of the merged output.
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

} // namespace

// The layering check on small trees: a planted upward include fails with its
// file, line and rule, and so does each other way one folder can reach
// another (an angle-bracket include, a view or registered type named in QML,
// a QML import or path), or hide it (an include through a macro or over two
// lines, a code file of a kind the check does not read); a clean tree, with
// its commented-out includes and its QML, and a known, listed violation pass.
class CheckLayersTest : public QObject
{
    Q_OBJECT
private slots:
    void fixtureTrees_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("clean tree") << "clean" << "clean" << 0
                                    << QStringList{"[check-layers] 0 known violations, 0 errors"};
        // Core (floor 2) includes Fleet (floor 3), and Fleet's header includes Core back, so an
        // upward error and a cycle are both expected.
        QTest::newRow("planted upward include")
            << "planted" << "clean" << 1
            << QStringList{"error: RodozizUvezir/Core/Profile.h:3: #include \"Fleet/Snapshot.h\": "
                           "Core/ (floor 2) may not include Fleet/ (floor 3, higher)",
                           "error: folders use each other: Core -> Fleet -> Core",
                           "    RodozizUvezir/Fleet/Snapshot.h:2: #include \"Core/Profile.h\""};
        // The same tree under a table that puts both folders on one floor gives a same-floor error
        // in each direction.
        QTest::newRow("two folders of one floor")
            << "planted" << "flat" << 1
            << QStringList{"error: RodozizUvezir/Core/Profile.h:3: #include \"Fleet/Snapshot.h\": "
                           "Core/ (floor 2) may not include Fleet/ (floor 2, the same)",
                           "error: RodozizUvezir/Fleet/Snapshot.h:2: #include \"Core/Profile.h\": "
                           "Fleet/ (floor 2) may not include Core/ (floor 2, the same)"};
        // The "known" table lists this include, so it is reported as known and the run still exits
        // 0.
        QTest::newRow("known violation")
            << "planted" << "known" << 0
            << QStringList{"known, to be removed: RodozizUvezir/Core/Profile.h:3: #include \"Fleet/Snapshot.h\": "
                           "Core/ (floor 2) may not include Fleet/ (floor 3, higher)",
                           "[check-layers] 1 known violations, 0 errors"};
        // The listed violation is absent from the clean tree, which is itself an error.
        QTest::newRow("known violation that is gone")
            << "clean" << "known" << 1
            << QStringList{"known violation RodozizUvezir/Core/Profile.h -> \"Fleet/Snapshot.h\" is gone"};
        const QString profile = "error: RodozizUvezir/Core/Profile";
        const QString card = "error: RodozizUvezir/Core/ProfileCard.qml:";
        // %1 is filled with the verb the check prints: include, use or import.
        const QString upward = ": Core/ (floor 2) may not %1 Fleet/ (floor 3, higher)";
        QTest::newRow("angle-bracket include")
            << "angle" << "clean" << 1
            << QStringList{profile + ".h:2: #include <Fleet/Snapshot.h>" + upward.arg("include")};
        QTest::newRow("include through a macro")
            << "macro" << "clean" << 1
            << QStringList{profile + ".cpp:2: #include SNAPSHOT: an include the layering check cannot read "
                                     "(through a macro, or not a plain file name)"};
        QTest::newRow("include continued on the next line")
            << "continued" << "clean" << 1
            << QStringList{profile + ".cpp:1: #include \"Fleet/Snapshot.h\": an include the layering check "
                                     "cannot read (continued on the next line)"};
        // The check reports the .inl file by name only, with no line.
        QTest::newRow("code file of an unknown kind")
            << "inl" << "clean" << 1
            << QStringList{profile + ".inl: a file of a kind the layering check does not read"};
        QTest::newRow("view named in QML")
            << "qmlview" << "clean" << 1
            << QStringList{card + "5: SnapshotView (RodozizUvezir/Fleet/SnapshotView.qml)" + upward.arg("use")};
        QTest::newRow("view named through the module's alias")
            << "qmlalias" << "clean" << 1
            << QStringList{card + "5: SnapshotView (RodozizUvezir/Fleet/SnapshotView.qml)" + upward.arg("use")};
        QTest::newRow("registered C++ type named in QML")
            << "qmltype" << "clean" << 1
            << QStringList{card + "5: SnapshotModel (RodozizUvezir/Fleet/FleetQmlTypes.cpp)" + upward.arg("use")};
        QTest::newRow("QML import of a folder")
            << "qmlimport" << "clean" << 1
            << QStringList{card + "2: import \"../Fleet\"" + upward.arg("import")};
        QTest::newRow("path to another folder's view")
            << "qmlpath" << "clean" << 1
            << QStringList{card + "4: \"../Fleet/SnapshotView.qml\"" + upward.arg("use")};
        // Any include reaching a folder missing from the table is an error, even from the tree's
        // top.
        QTest::newRow("folder missing from the table")
            << "clean" << "unplaced" << 1
            << QStringList{"error: RodozizUvezir/main.cpp:1: #include \"Fleet/Snapshot.h\": "
                           "folder Fleet/ is not in the layering table"};
    }

    void fixtureTrees()
    {
        QFETCH(QString, tree);
        QFETCH(QString, table);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);

        // The "--table" path is passed first and the tree to scan comes last.
        const Run run = checkLayers({"--table", fixtureDir + "/tables/" + table + ".txt", fixtureDir + "/" + tree});
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.output));
        // Each expected line only has to appear somewhere in the output; extra output does not
        // fail a row.
        for (const QString &line : lines)
            QVERIFY2(run.output.contains(line), qPrintable(line + "\n--- not in ---\n" + run.output));
    }

    void theStudioKeepsItsTable()
    {
        // Passes only the project root, so the project as it stands must pass the check with exit
        // code 0.
        const Run run = checkLayers({projectDir});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
};

DZ_TEST(CheckLayersTest)
#include "tst_CheckLayers.moc"
