/*
 * Drives SourceEditorService end to end against a temporary checkout. Each test writes sources and
 * a shell build script, queues FileChange lists, then blocks on applyBuildAndRelaunch and checks
 * the status, the source tree, the build log and the copies kept under .build-snapshot. The Editor
 * helper connects the quit hook and the statusChanged signal, so a test can read the order of
 * status kinds and the times of each quit request and of the Relaunching state. The tests cover
 * five areas: parsing of FILE/END blocks out of an answer, refusal of unsafe paths before anything
 * is written, rollback after a failed build, write or timeout, one run at a time, and size and
 * encoding limits on build output.
 */
#include "FeedbackRig.h"

#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Feedback/SourceEditorService.h"

#include <QCoro/QCoroTask>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace std::chrono_literals;
using Change = SourceEditorService::FileChange;
using Status = SourceEditorService::RebuildStatus;

namespace {

// Every Editor passes this to setRelaunchWaitsFor, so the relaunch step has no live process to
// wait on. relaunchWaitsForTheOldStudioToEnd replaces it with a real pid.
constexpr qint64 noSuchProcess = 4194305;

Change change(const QString &relPath, const QString &content)
{
    // Each call draws a new QUuid, so two changes with the same path and content are still
    // distinct values.
    return {QUuid::createUuid(), relPath, content};
}

// The service on the fake checkout, with the status changes it went through.
struct Editor
{
    // Declared before service because members are built in declaration order, and service reads
    // sources() and root from the checkout.
    FakeCheckout checkout;
    SourceEditorService service{checkout.sources(), checkout.root};
    QList<Status> statuses;
    // Milliseconds on clock at each call of the quit hook. An empty list means the service never
    // asked to quit.
    QList<qint64> quitsAt;
    // Wall-clock seconds since the epoch when the status last became Relaunching. These are the
    // same units the started program writes to startsLog, so the two can be subtracted.
    double relaunchingAt = 0;
    QElapsedTimer clock;

    Editor()
    {
        // Started before the hook is set, so every quitsAt entry counts from the Editor's
        // construction.
        clock.start();
        service.setQuitHook([this] { quitsAt << clock.elapsed(); });
        // Above the largest process id: the relaunch finds the old studio gone.
        service.setRelaunchWaitsFor(noSuchProcess);
        // The service is the context object, so the connection dies with it. Every emission is
        // recorded, including repeats of a kind.
        QObject::connect(&service, &SourceEditorService::statusChanged, &service,
                         [this] {
                             statuses << service.status();
                             if (service.status().kind == Status::Relaunching)
                                 relaunchingAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                         });
    }

    // Drops the texts so a test can compare only the sequence of kinds.
    QList<Status::Kind> kinds() const
    {
        QList<Status::Kind> all;
        for (const Status &status : statuses)
            all << status.kind;
        return all;
    }

    // QCoro::waitFor runs an event loop until the task ends, so queued signals and timers fire
    // while it waits.
    void run(const QList<Change> &changes)
    {
        service.setPending(changes);
        QCoro::waitFor(service.applyBuildAndRelaunch());
    }

    // scriptThatSucceeds touches this file in checkout.root, so its presence shows that a build
    // script ran there.
    bool built() const { return QFileInfo::exists(checkout.root + "/built"); }
};

// Its output "building\ndone\n" is what appliesBuildsAndRelaunches expects in lastBuildLog.
const QByteArray scriptThatSucceeds = "echo building; touch built; echo done\n";

} // namespace

class SourceEditorServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before each test function.
    void init() { clearFeedbackFiles(); }

    // Only a.h and b/x.cpp are listed, sorted. The file under the dot-folder and the .txt file are
    // left out.
    void bundlesTheSourceFilesInOrder()
    {
        Editor editor;
        QCOMPARE(editor.service.listSourceFiles(), QStringList());
        QCOMPARE(editor.service.sourceBundle(), QString());

        editor.checkout.writeSource("a.h", "int a;");
        editor.checkout.writeSource("b/x.cpp", "int b;\n");
        editor.checkout.writeSource(".hidden/y.cpp", "int y;\n");
        editor.checkout.writeSource("c.txt", "text\n");
        QCOMPARE(editor.service.listSourceFiles(), QStringList({"a.h", "b/x.cpp"}));
        // Each file becomes a FILE line, its content ending in a newline ("int a;" gains one), an
        // END line and a blank line. The adjacent literals keep a whole marker out of this source
        // text.
        QCOMPARE(editor.service.sourceBundle(), "===" "FILE: a.h===\nint a;\n===" "END===\n\n"
                                                "===" "FILE: b/x.cpp===\nint b;\n===" "END===\n\n");

        // A missing source folder, or a file in its place, has no sources.
        SourceEditorService missing(editor.checkout.root + "/nowhere", editor.checkout.root);
        // A source folder that does not exist lists nothing, and it is not an error.
        QCOMPARE(missing.listSourceFiles(), QStringList());
        writeFile(editor.checkout.root + "/plain", "x");
        SourceEditorService plain(editor.checkout.root + "/plain", editor.checkout.root);
        // A plain file given as the source folder yields an empty bundle. Applying to it ends in
        // an apply error rather than in any write.
        QCOMPARE(plain.sourceBundle(), QString());
        plain.setPending({change("a.cpp", "x\n")});
        QCoro::waitFor(plain.applyBuildAndRelaunch());
        QVERIFY(plain.status().text.startsWith("apply error: "));
    }

    void parsesFileBlocks_data()
    {
        // Each row gives an answer and the paths and contents parseChanges must return, in order.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("contents");
        QTest::newRow("empty") << "" << QStringList() << QStringList();
        QTest::newRow("prose only") << "I could not find anything to change." << QStringList() << QStringList();
        // Prose before the first marker and text after END are ignored. The path is trimmed of
        // spaces, and the content gets a final newline.
        QTest::newRow("prose, spaces, fence") << "Here:\n===" "FILE:   src/a.cpp  ===\nint a;\n===" "END===\n```"
                                              << QStringList{"src/a.cpp"} << QStringList{"int a;\n"};
        // A block of whitespace-only lines is dropped, and parsing goes on to the next block.
        QTest::newRow("blank block, then a valid one")
            << "===" "FILE: a.cpp===\n\n  \n\n===" "END===\n===" "FILE: b.cpp===\nb\n===" "END==="
            << QStringList{"b.cpp"} << QStringList{"b\n"};
        // An END line right after a FILE line ends parsing altogether, so the b.cpp block after it
        // is never reached.
        QTest::newRow("end marker at once stops")
            << "===" "FILE: a.cpp===\n===" "END===\n===" "FILE: b.cpp===\nx\n===" "END===" << QStringList()
            << QStringList();
        // Without an END marker, the block runs to the end of the answer and is still kept.
        QTest::newRow("no end marker") << "===" "FILE: a.cpp===\nint a;" << QStringList{"a.cpp"}
                                       << QStringList{"int a;\n"};
        // Leading indentation is removed: "    int a;" becomes "int a;\n".
        QTest::newRow("indent trimmed") << "===" "FILE: a.cpp===\n    int a;\n===" "END===" << QStringList{"a.cpp"}
                                        << QStringList{"int a;\n"};
        // Duplicate paths are kept in answer order. Parsing does no merging.
        QTest::newRow("two blocks, one path")
            << "===" "FILE: a.cpp===\nold\n===" "END===\n===" "FILE: a.cpp===\nnew\n===" "END==="
            << QStringList{"a.cpp", "a.cpp"} << QStringList{"old\n", "new\n"};
        // CRLF line ends come out as plain LF.
        QTest::newRow("CRLF") << "===" "FILE: a.cpp===\r\nint a;\r\n===" "END===\r\n" << QStringList{"a.cpp"}
                              << QStringList{"int a;\n"};
    }
    void parsesFileBlocks()
    {
        QFETCH(QString, answer);
        QStringList paths;
        QStringList contents;
        // parseChanges is static, and only relPath and newContent are compared.
        for (const Change &parsed : SourceEditorService::parseChanges(answer)) {
            paths << parsed.relPath;
            contents << parsed.newContent;
        }
        QTEST(paths, "paths");
        QTEST(contents, "contents");
    }

    void parsesLargeAndOddAnswersWithoutTrouble()
    {
        QString many;
        // Both %1 take the same index, giving f0.cpp to f9999.cpp, one block each.
        for (int block = 0; block < 10000; ++block)
            many += QStringLiteral("===" "FILE: f%1.cpp===\nint v%1;\n===" "END===\n").arg(block);
        QCOMPARE(SourceEditorService::parseChanges(many).size(), 10000);
        // 50 MiB of 0x01 characters holds no marker, so no change is parsed.
        const QString junk = QString::fromLatin1(QByteArray(50 * 1024 * 1024, '\x01'));
        QCOMPARE(SourceEditorService::parseChanges(junk).size(), 0);
        const QString nul = QStringLiteral("===" "FILE: a.cpp===\nint a;") + QChar(0) + QStringLiteral("\n===" "END===");
        // An embedded NUL does not end the block: the one block is still found.
        QCOMPARE(SourceEditorService::parseChanges(nul).size(), 1);
    }

    void refusesUnsafePathsWholesale_data()
    {
        QTest::addColumn<QString>("path");
        // Rows cover parent escapes, absolute and tilde paths, dot segments, a .git hook, a hidden
        // file, a backslash, a .sh file, a double slash, an uppercase extension, and two names the
        // test turns into symlinks.
        for (const char *path : {"../scripts/build", "../scripts/build.cpp", "/etc/passwd", "~/x.cpp",
                                 "a/../../x.cpp", "./a.cpp", ".git/hooks/pre-commit", "sub/.hidden.cpp", "a\\b.cpp",
                                 "x.sh", "a//b.cpp", "link/a.cpp", "linked.cpp", "A.CPP"})
            QTest::newRow(path) << QString::fromLatin1(path);
        // Added apart from the loop because a C string cannot carry a NUL.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral(".cpp");
    }
    void refusesUnsafePathsWholesale()
    {
        QFETCH(QString, path);
        Editor editor;
        // The pair of a valid change followed by the unsafe one shows that the whole list is
        // refused, not only the bad entry.
        editor.checkout.writeSource("a.cpp", "int a;\n");
        editor.checkout.writeBuildScript(scriptThatSucceeds);
        const QString outside = editor.checkout.root + "/outside";
        QDir().mkpath(outside);
        // link and linked.cpp are symlinks inside the sources pointing at a folder and a file
        // outside them.
        QFile::link(outside, editor.checkout.source("link"));
        writeFile(outside + "/target.cpp", "outside\n");
        QFile::link(outside + "/target.cpp", editor.checkout.source("linked.cpp"));
        const QMap<QString, QByteArray> before = editor.checkout.tree();

        editor.run({change("a.cpp", "changed\n"), change(path, "evil\n")});
        // The status names the unsafe path exactly as it was given.
        QCOMPARE(editor.service.status(), Status::failure("apply error: unsafe path " + path));
        QCOMPARE(editor.checkout.tree(), before);
        // outside still holds only target.cpp, so nothing was written through either link.
        QVERIFY(treeUnder(outside).size() == 1);
        QVERIFY(!editor.built());
    }

    void appliesBuildsAndRelaunches_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        // The message uses "change" for one and "changes" for more.
        QTest::newRow("three") << 3 << "applied 3 file changes. app will relaunch in a moment.";
        QTest::newRow("one") << 1 << "applied 1 file change. app will relaunch in a moment.";
    }
    void appliesBuildsAndRelaunches()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old a\n");
        editor.checkout.writeSource("b.h", "old b\n");
        editor.checkout.writeBuildScript(scriptThatSucceeds);
        editor.checkout.installProgram();
        // fresh/c.qml lies in a folder that does not exist yet, so applying must create folders.
        const QList<Change> all{change("a.cpp", "new a\n"), change("b.h", "new b\n"), change("fresh/c.qml", "Item {}\n")};

        // mid(0, count) takes the first count changes: a.cpp for one, all three for three.
        editor.run(all.mid(0, count));
        // Only the first three kinds are fixed, in this order. Later emissions are checked through
        // the final status.
        QCOMPARE(editor.kinds().mid(0, 3), QList<Status::Kind>({Status::Applying, Status::Rebuilding, Status::Relaunching}));
        QCOMPARE(editor.service.status(), Status::success(message));
        QCOMPARE(editor.service.lastBuildLog(), QStringLiteral("building\ndone\n"));
        // A successful run clears the pending list.
        QVERIFY(editor.service.pendingChanges().isEmpty());
        QCOMPARE(readFile(editor.checkout.source("a.cpp")), QByteArray("new a\n"));
        // The snapshot holds each replaced file's content from before the change.
        QCOMPARE(readFile(editor.checkout.root + "/.build-snapshot/a.cpp"), QByteArray("old a\n"));
        if (count == 3) {
            QCOMPARE(readFile(editor.checkout.source("fresh/c.qml")), QByteArray("Item {}\n"));
            QCOMPARE(readFile(editor.checkout.root + "/.build-snapshot/b.h"), QByteArray("old b\n"));
        }

        // The quit is deferred: no quit has been recorded when the run ends, then one arrives at
        // least 550 ms later.
        const qint64 successAt = editor.clock.elapsed();
        QVERIFY(editor.quitsAt.isEmpty());
        QTRY_COMPARE(editor.quitsAt.size(), 1);
        QVERIFY(editor.quitsAt.first() - successAt >= 550);
        // The built program starts about a second later.
        QTRY_VERIFY(readFile(editor.checkout.startsLog()).endsWith('\n'));
        const double startedAt = readFile(editor.checkout.startsLog()).trimmed().toDouble();
        // Both values are epoch seconds. The program must start at least 0.9 s after Relaunching
        // was published.
        QVERIFY2(startedAt >= editor.relaunchingAt + 0.9,
                 qPrintable(QStringLiteral("%1 after relaunching").arg(startedAt - editor.relaunchingAt)));
    }

    void relaunchWaitsForTheOldStudioToEnd()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old\n");
        editor.checkout.writeBuildScript(scriptThatSucceeds);
        editor.checkout.installProgram();
        // The old studio takes longer to quit than the relaunch waits.
        QProcess oldStudio;
        // A sleep of 2.5 s plays the old studio, outliving the 300 ms relaunch delay.
        oldStudio.start("sleep", {"2.5"});
        QVERIFY(oldStudio.waitForStarted());
        editor.service.setRelaunchWaitsFor(oldStudio.processId());
        editor.service.setRelaunchDelay(300ms);

        const double startedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        editor.run({change("a.cpp", "new\n")});
        QCOMPARE(editor.service.status().kind, Status::Success);
        QVERIFY(oldStudio.waitForFinished(20000));
        const double endedAt = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        QTRY_VERIFY(QFileInfo::exists(editor.checkout.startsLog()));
        QTest::qWait(500);
        const QList<QByteArray> starts = readFile(editor.checkout.startsLog()).trimmed().split('\n');
        // Exactly one start is recorded, even after a further 500 ms.
        QCOMPARE(starts.size(), 1);
        // The start comes no earlier than 0.3 s before the old process was seen to end, and at
        // least the 300 ms delay after the run began.
        QVERIFY(starts.first().toDouble() >= endedAt - 0.3);
        QVERIFY(starts.first().toDouble() >= startedAt + 0.3);
    }

    void aFailedBuildRollsBack()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old a\n");
        const QMap<QString, QByteArray> before = editor.checkout.tree();
        // 2,000 characters, the last 800 of them ending in emoji the cut must not split.
        editor.checkout.writeBuildScript("printf '%.0sx' $(seq 1 1900); printf '%.0s🙂' $(seq 1 100); exit 1\n");
        const QList<Change> changes{change("a.cpp", "new a\n"), change("fresh/deeper/c.cpp", "int c;\n")};

        // The script prints 1900 'x' and 100 emoji, then fails.
        editor.run(changes);
        QCOMPARE(editor.service.status().kind, Status::Failure);
        // The tail is cut by code points: the last 800 are 700 'x' and 100 emoji, although the
        // emoji alone take 200 UTF-16 units.
        const QString expectedTail = QString(700, QLatin1Char('x')) + QString("🙂").repeated(100);
        QCOMPARE(editor.service.status().text, "build failed — rolled back. tail:\n" + expectedTail);
        QCOMPARE(editor.checkout.tree(), before);
        // Rollback also removes the folders the apply created.
        QVERIFY(!QFileInfo::exists(editor.checkout.source("fresh")));
        // The changes stay pending after a failed build, so they can be retried.
        QCOMPARE(editor.service.pendingChanges(), changes);
        QVERIFY(editor.quitsAt.isEmpty());
    }

    void aMissingBuildScriptIsAFailedBuild()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old\n");
        const QMap<QString, QByteArray> before = editor.checkout.tree();
        // No build script is written, so the build step fails at start.
        editor.run({change("a.cpp", "new\n")});
        QCOMPARE(editor.service.status().kind, Status::Failure);
        QVERIFY(editor.service.status().text.startsWith("build failed — rolled back. tail:\n"));
        // The tail carries the start error's text.
        QVERIFY2(editor.service.status().text.contains("No such file"), qPrintable(editor.service.status().text));
        QCOMPARE(editor.checkout.tree(), before);
    }

    void aHangingBuildIsEndedWithEverythingItStarted()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old\n");
        const QMap<QString, QByteArray> before = editor.checkout.tree();
        // The script starts a background sleep, writes its pid to child.pid in checkout.root, then
        // sleeps in the foreground.
        editor.checkout.writeBuildScript("sleep 600 & echo $! > child.pid; echo started; sleep 600\n");
        editor.service.setBuildTimeout(1s);
        editor.run({change("a.cpp", "new\n")});
        QVERIFY2(editor.service.status().text.endsWith("build timed out after 1 s"),
                 qPrintable(editor.service.status().text));
        QCOMPARE(editor.checkout.tree(), before);
        const pid_t child = pid_t(readFile(editor.checkout.root + "/child.pid").trimmed().toLongLong());
        QVERIFY(child > 0);
        // kill with signal 0 only checks that the pid exists. It fails once the background child
        // has ended too.
        QTRY_VERIFY(::kill(child, 0) != 0);
    }

    void aFolderWhereAFileIsToBeReplacedWritesNothing()
    {
        Editor editor;
        editor.checkout.writeBuildScript(scriptThatSucceeds);
        editor.checkout.writeSource("a.cpp", "old\n");
        // Only a regular file is ever read or replaced.
        QDir().mkpath(editor.checkout.source("dir.cpp"));
        const QMap<QString, QByteArray> before = editor.checkout.tree();
        editor.run({change("a.cpp", "new\n"), change("dir.cpp", "x\n")});
        QCOMPARE(editor.service.status().text, QStringLiteral("apply error: unsafe path dir.cpp"));
        QCOMPARE(editor.checkout.tree(), before);
        QVERIFY(!editor.built());
    }

    void aWriteThatFailsPutsTheTreeBack()
    {
        Editor editor;
        editor.checkout.writeBuildScript(scriptThatSucceeds);
        editor.checkout.writeSource("a.cpp", "old\n");
        // The tests run as root: only a file where a folder must go stops a write.
        editor.checkout.writeSource("blocked", "a file\n");
        const QMap<QString, QByteArray> before = editor.checkout.tree();
        // a.cpp and made/b.cpp come before the blocked path, so the apply has already written them
        // when the third write fails.
        editor.run({change("a.cpp", "new\n"), change("made/b.cpp", "b\n"), change("blocked/c.cpp", "c\n")});
        QVERIFY(editor.service.status().text.startsWith("apply error: "));
        // blocked/c.cpp passes the path checks. The failure is in writing, so the text does not
        // say "unsafe".
        QVERIFY(!editor.service.status().text.contains("unsafe"));
        // The restored tree leaves no made/ folder and the old a.cpp.
        QCOMPARE(editor.checkout.tree(), before);
        QVERIFY(!editor.built());
    }

    void aRollbackThatFailsSaysSo()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old\n");
        // The script puts a non-empty folder where the source a.cpp was, so the old file cannot be
        // written back.
        editor.checkout.writeBuildScript("rm -f RodozizUvezir/a.cpp; mkdir -p RodozizUvezir/a.cpp/in; exit 1\n");
        editor.run({change("a.cpp", "new\n")});
        QVERIFY2(editor.service.status().text.startsWith("build failed — roll-back failed: "),
                 qPrintable(editor.service.status().text));
    }

    void runsOneAtATimeAndKeepsTheLatestBackup()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "first\n");
        editor.checkout.writeBuildScript("echo ok\n");
        editor.checkout.installProgram();
        editor.run({change("a.cpp", "second\n")});
        // The one-second sleep keeps the next run in Rebuilding long enough for a second call to
        // arrive.
        editor.checkout.writeBuildScript("sleep 1; echo ok\n");
        editor.service.setPending({change("a.cpp", "third\n"), change("b.cpp", "b\n")});
        // The task is kept unawaited in first, so the QTRY loop can watch its status change.
        auto first = editor.service.applyBuildAndRelaunch();
        QTRY_COMPARE(editor.service.status().kind, Status::Rebuilding);
        editor.service.setPending({change("a.cpp", "intruder\n")});
        QCoro::waitFor(editor.service.applyBuildAndRelaunch());
        // The call made during a build returns without changing the status.
        QCOMPARE(editor.service.status().kind, Status::Rebuilding);
        QCoro::waitFor(std::move(first));
        QCOMPARE(editor.service.status().kind, Status::Success);
        // The snapshot is from the latest run: a.cpp holds "second", its content before that run.
        QCOMPARE(readFile(editor.checkout.root + "/.build-snapshot/a.cpp"), QByteArray("second\n"));
        // b.cpp was new in that run, so the snapshot has no copy of it.
        QVERIFY(!QFileInfo::exists(editor.checkout.root + "/.build-snapshot/b.cpp"));

        // Nothing pending leaves the status as it is.
        editor.statuses.clear();
        // After a success nothing is pending, so the call emits no status.
        QCoro::waitFor(editor.service.applyBuildAndRelaunch());
        QVERIFY(editor.statuses.isEmpty());
    }

    void aRelaunchThatCannotHappenDoesNotQuit()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old\n");
        editor.checkout.writeBuildScript(scriptThatSucceeds);
        // No program is installed, so relaunch fails. The applied change stays in place, with no
        // rollback.
        editor.run({change("a.cpp", "new\n")});
        QVERIFY2(editor.service.status().text.startsWith("relaunch failed: "), qPrintable(editor.service.status().text));
        QCOMPARE(readFile(editor.checkout.source("a.cpp")), QByteArray("new\n"));

        writeFile(editor.checkout.program(), "not executable");
        // Owner read and write only, so the program file exists but cannot be executed.
        QFile::setPermissions(editor.checkout.program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        editor.run({change("a.cpp", "newer\n")});
        QVERIFY(editor.service.status().text.startsWith("relaunch failed: "));
        // 900 ms is longer than the 550 ms quit delay, so any quit would have shown by now.
        QTest::qWait(900);
        QVERIFY(editor.quitsAt.isEmpty());
    }

    void buildOutputIsBoundedAndMustBeText()
    {
        Editor editor;
        editor.checkout.writeSource("a.cpp", "old\n");
        // Bytes 0xFF 0xFE are not valid UTF-8, and both the log and the tail come out empty.
        editor.checkout.writeBuildScript("printf 'bad \\377\\376 bytes'; exit 1\n");
        editor.run({change("a.cpp", "new\n")});
        QCOMPARE(editor.service.lastBuildLog(), QString());
        QCOMPARE(editor.service.status().text, QStringLiteral("build failed — rolled back. tail:\n"));

        editor.checkout.writeBuildScript("head -c 60000000 /dev/zero | tr '\\0' 'y'; echo; echo last line; exit 1\n");
        editor.run({change("a.cpp", "new\n")});
        // About 60 MB of 'y' is cut to exactly 4 MiB characters, keeping the end of the output.
        QCOMPARE(editor.service.lastBuildLog().size(), 4 * 1024 * 1024);
        QVERIFY(editor.service.lastBuildLog().endsWith("y\nlast line\n"));
    }

    void noStudioSourceHoldsAMarkerWhole()
    {
        // Walks every file under the RodozizUvezir folder beside the test sources and fails on any
        // that holds a FILE or END marker whole.
        const QString sources = QStringLiteral(DZ_TEST_SOURCE_DIR "/../../RodozizUvezir");
        QDirIterator walk(sources, QDir::Files, QDirIterator::Subdirectories);
        int looked = 0;
        while (walk.hasNext()) {
            const QString path = walk.next();
            const QByteArray text = readFile(path);
            ++looked;
            QVERIFY2(!text.contains("===" "FILE:") && !text.contains("===" "END==="), qPrintable(path));
        }
        // More than 100 files guards against the walk passing over an empty or wrong folder.
        QVERIFY(looked > 100);
    }
};

DZ_TEST(SourceEditorServiceTest)

#include "tst_SourceEditor.moc"
