/*
 * Tests SkillInvokerService in several ways. It checks how "[skill: name args]" blocks are parsed
 * from a reply against an allowlist. It checks how a path printed by a skill is resolved and kept
 * inside the allowed roots. It runs fake skill scripts under a real python3 or under a recording
 * fake interpreter. runToEnd drives one co_awaited invoke to its end on the event loop, and the
 * run tests then compare the status line, the running-state signals and the returned artifact.
 * Further classes cover memory and process containment under floods and stray subprocesses, the
 * exact argument list, reveal and open through the desktop, and a run longer than thirty seconds.
 */
#include "support/FakeFileManager.h"
#include "support/FakeTools.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Platform/Endpoints.h"
#include "Platform/PythonInterpreter.h"
#include "Skills/SkillInvokerService.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <csignal>

using Block = SkillInvokerService::SkillBlock;
// Registering the list type lets QTest data columns and QFETCH carry lists of blocks.
Q_DECLARE_METATYPE(QList<Block>)

namespace {

QString home()
{
    return AppPaths::home();
}

QString scriptPath()
{
    return AppPaths::superpowersDir() + "/cast_skill_invoke.py";
}

QString venvPath()
{
    return AppPaths::claudeRoot() + "/data/audio-venv/bin/python";
}

// The skill script, as python run by the interpreter.
void installScript(const QString &body)
{
    // The imports come first, so each test's script body can use os, sys and time directly.
    writeFile(scriptPath(), ("import os, sys, time\n" + body + "\n").toUtf8());
}

void makeExecutable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Runs one invocation to its end on the event loop.
std::optional<SkillArtifact> runToEnd(SkillInvokerService &service, const QString &cast, const QString &skill,
                                      const QString &args = {})
{
    std::optional<SkillArtifact> artifact;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        // The coroutine stays alive through `task` below, and once the await returns, `done`
        // releases the wait loop.
        artifact = co_await service.invoke(cast, skill, args);
        done = true;
    };
    auto task = run();
    // A run that has not ended after sixty seconds aborts the whole test binary instead of hanging
    // it.
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        qFatal("skill run did not end");
    return artifact;
}

// Catches what the studio hands to the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Routing file URLs to this object records what the studio opens on the desktop instead of
    // launching anything.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &url) { opened << url; }
};

// The shared temporary folder of these tests lies inside the home, which is
// itself a temporary folder: a folder of its own keeps the roots apart.
void useOwnTempFolder()
{
    const QString folder = home() + "/tmp";
    QDir().mkpath(folder);
    // The child process inherits TMPDIR, which the "own temporary file" row relies on; the path
    // also matches the accepted "temporary folder" row.
    qputenv("TMPDIR", folder.toUtf8());
}

} // namespace

class SkillBlockParsingTest : public QObject
{
    Q_OBJECT
private slots:
    void readsAllowedBlocks_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QList<Block>>("blocks");
        QTest::newRow("name and arguments") << "[skill: pptx quarterly review]"
                                            << QList<Block>{{"pptx", "quarterly review"}};
        // The skill name is folded to lower case, but the keyword must itself be lower case, as
        // the next row shows.
        QTest::newRow("upper-case name") << "[skill:PDF]" << QList<Block>{{"pdf", ""}};
        QTest::newRow("capital Skill") << "[Skill: pptx]" << QList<Block>{};
        QTest::newRow("not allowed") << "[skill: slides]" << QList<Block>{};
        QTest::newRow("no name") << "[skill:]" << QList<Block>{};
        QTest::newRow("never closed") << "[skill: pdf never closed" << QList<Block>{};
        // Arguments end at the first closing bracket, so brackets inside them cut the text short.
        QTest::newRow("ends at the first bracket") << "[skill: pdf pages [1,2] only]"
                                                   << QList<Block>{{"pdf", "pages [1,2"}};
        QTest::newRow("one of two allowed") << "[skill: slides deck] and [skill: docx memo]"
                                            << QList<Block>{{"docx", "memo"}};
        // Whitespace around the name and the arguments goes, line breaks and tabs included.
        QTest::newRow("line breaks and tabs") << "[skill:\n  xlsx\tQ3 numbers ]"
                                              << QList<Block>{{"xlsx", "Q3 numbers"}};
        // Line breaks inside the arguments survive, the trailing one as well.
        QTest::newRow("line breaks in arguments stay") << "[skill: docx a\nb\n]" << QList<Block>{{"docx", "a\nb\n"}};
    }
    void readsAllowedBlocks()
    {
        QFETCH(QString, reply);
        QFETCH(QList<Block>, blocks);
        QCOMPARE(SkillInvokerService::parseSkillBlocks(reply), blocks);
    }

    void aMegabyteReplyParsesInOnePass()
    {
        // Half a megabyte of filler, then 300 blocks, then an unclosed block and another half
        // megabyte; the time bound catches parsing that grows faster than the text.
        QString reply(512 * 1024, u'x');
        QList<Block> expected;
        for (int i = 0; i < 300; ++i) {
            reply += QStringLiteral(" text [skill: docx memo %1] more").arg(i);
            expected << Block{"docx", QStringLiteral("memo %1").arg(i)};
        }
        // Never closed: it runs to the end of the text and is no block.
        reply += "[skill: pdf unclosed " + QString(512 * 1024, u'y');
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(SkillInvokerService::parseSkillBlocks(reply), expected);
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

    void anInstalledFunctionAnswersUntilRemoved()
    {
        // The installed function answers for every caller until an empty function restores the
        // built-in parser.
        SkillInvokerService::setParseSkillBlocksFunction([](const QString &) { return QList<Block>{{"x", "y"}}; });
        QCOMPARE(SkillInvokerService::parseSkillBlocks("[skill: pdf a]"), (QList<Block>{{"x", "y"}}));
        SkillInvokerService::setParseSkillBlocksFunction({});
        QCOMPARE(SkillInvokerService::parseSkillBlocks("[skill: pdf a]"), (QList<Block>{{"pdf", "a"}}));
    }

    void resolveSafeTestsTheTextAlone_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("accepted"); // empty: refused
        const QString h = home();
        QTest::newRow("downloads root") << "~/Downloads" << h + "/Downloads";
        QTest::newRow("notes, padded") << "  ~/Documents/Claude/n.md  " << h + "/Documents/Claude/n.md";
        // Doubled slashes and "." segments are cleaned away before the root check, and the
        // accepted path is the cleaned one.
        QTest::newRow("standardised") << "~/Downloads//a/./b.pdf" << h + "/Downloads/a/b.pdf";
        QTest::newRow("spaces in the name") << "~/Downloads/My Deck.pptx" << h + "/Downloads/My Deck.pptx";
        QTest::newRow("agent data") << h + "/.claude/data/x.json" << h + "/.claude/data/x.json";
        QTest::newRow("studio data") << AppPaths::appSupport() + "/out.pdf" << AppPaths::appSupport() + "/out.pdf";
        // Accepted only because useOwnTempFolder points TMPDIR here.
        QTest::newRow("temporary folder") << h + "/tmp/t.pdf" << h + "/tmp/t.pdf";
        // Under the agent folder only its data subfolder is allowed, so bin is refused.
        QTest::newRow("claude bin") << "~/.claude/bin/x" << "";
        QTest::newRow("system file") << "/etc/passwd" << "";
        // ".." is resolved first; the path then leaves Downloads and is refused.
        QTest::newRow("dot-dot out") << "~/Downloads/../.ssh/id" << "";
        // A shared text prefix is not enough: Downloads-old is not inside Downloads.
        QTest::newRow("sibling") << "~/Downloads-old/x.pdf" << "";
        QTest::newRow("relative") << "out/deck.pptx" << "";
        // Only the current user's "~" is expanded; "~root" is refused.
        QTest::newRow("other user") << "~root/Downloads/x.pdf" << "";
        QTest::newRow("empty") << "" << "";
    }
    void resolveSafeTestsTheTextAlone()
    {
        // It must run before resolveSafe so the temporary root matches the "temporary folder" row.
        useOwnTempFolder();
        QFETCH(QString, raw);
        QFETCH(QString, accepted);
        QCOMPARE(SkillInvokerService::resolveSafe(raw),
                 accepted.isEmpty() ? std::nullopt : std::optional<QString>(accepted));
    }
};

// Runs of fake skill scripts under the temporary home, with a real python3.
class SkillInvokerRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useOwnTempFolder();
        QDir().mkpath(home() + "/Downloads");
        QDir().mkpath(home() + "/.ssh");
        writeFile(home() + "/.ssh/id", "secret");
        writeFile(home() + "/Downloads/deck.pdf", "%PDF");
        writeFile(home() + "/Downloads/My Deck.pptx", "pptx");
        // A link inside Downloads that points into .ssh; the "link out" row expects it refused, so
        // the target is what gets checked.
        QFile::link(home() + "/.ssh/id", home() + "/Downloads/link.pdf");
    }

    // Each case installs its own script, or none for "script missing".
    void init() { QFile::remove(scriptPath()); }

    void interpreterIsChosenOnceAtCreation()
    {
        QFile::remove(venvPath());
        SkillInvokerService without;
        // With no venv interpreter the fallback is chosen, and the choice is fixed at
        // construction: `without` keeps it after the venv appears.
        QCOMPARE(without.venvPython(), QStringLiteral("/usr/bin/python3"));
        QCOMPARE(PythonInterpreter::fallbackInterpreter(), QStringLiteral("/usr/bin/python3"));
        writeFile(venvPath(), "#!/bin/sh\n");
        makeExecutable(venvPath());
        SkillInvokerService with;
        QCOMPARE(with.venvPython(), venvPath());
        QCOMPARE(without.venvPython(), QStringLiteral("/usr/bin/python3"));
        QFile::remove(venvPath());
        QCOMPARE(with.scriptPath(), scriptPath());
        // Ten skills are allowed, pptx first.
        QCOMPARE(with.allowedSkills().size(), 10);
        QCOMPARE(SkillInvokerService::allowlist().first(), QStringLiteral("pptx"));
    }

    void runsEndAsTheScriptSays_data()
    {
        QTest::addColumn<QString>("skill");
        QTest::addColumn<QString>("script"); // empty: no script
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("artifact"); // the file name; empty: none
        const QString printDeck = "print(os.path.expanduser('~/Downloads/deck.pdf'))";
        QTest::newRow("not allowed") << "slides" << printDeck << "Skill 'slides' not allowed (whitelist)" << "";
        // At invoke the allowlist is matched case-sensitively, unlike the parser, which folds
        // names to lower case.
        QTest::newRow("not allowed, case") << "PDF" << printDeck << "Skill 'PDF' not allowed (whitelist)" << "";
        QTest::newRow("script missing") << "pdf" << "" << "cast_skill_invoke.py missing — install superpowers first"
                                        << "";
        // On a non-zero exit the printed path is ignored.
        QTest::newRow("exit 2") << "pdf" << printDeck + "\nsys.exit(2)" << "Skill pdf exited 2" << "";
        // Killed by signal 9, the run reports 9 as its exit.
        QTest::newRow("killed") << "pdf" << "os.kill(os.getpid(), 9)" << "Skill pdf exited 9" << "";
        QTest::newRow("dot-dot") << "pdf" << "print('~/Downloads/../.ssh/id')"
                                 << "Skill pdf: artifact path outside allowed sandbox" << "";
        QTest::newRow("relative") << "pdf" << "print('out/deck.pptx')"
                                  << "Skill pdf: artifact path outside allowed sandbox" << "";
        QTest::newRow("sibling") << "pdf" << "print('~/Downloads-old/x.pdf')"
                                 << "Skill pdf: artifact path outside allowed sandbox" << "";
        QTest::newRow("link out") << "pdf" << "print('~/Downloads/link.pdf')"
                                  << "Skill pdf: artifact path outside allowed sandbox" << "";
        // A path inside the allowed roots whose file is absent gets a status of its own that names
        // the resolved path.
        QTest::newRow("missing file") << "pdf" << "print('~/Downloads/missing.pdf')"
                                      << "Skill pdf: artifact not at " + home() + "/Downloads/missing.pdf" << "";
        QTest::newRow("no output") << "pdf" << "pass" << "Skill pdf: no artifact path printed" << "";
        // What the skill printed is there but holds no file to open.
        QTest::newRow("a folder")
            << "pdf" << "p = os.path.expanduser('~/Downloads/deck-folder')\nos.makedirs(p, exist_ok=True)\nprint(p)"
            << "✗ pdf produced no file" << "";
        QTest::newRow("a named pipe")
            << "pdf" << "p = os.path.expanduser('~/Downloads/deck-pipe.pdf')\nos.mkfifo(p)\nprint(p)"
            << "✗ pdf produced no file" << "";
        // Output that is not valid text does not count as a printed path.
        QTest::newRow("binary output") << "pdf" << "sys.stdout.buffer.write(b'\\xff\\xfe/x\\n')"
                                       << "Skill pdf: no artifact path printed" << "";
        // Blank trailing lines are passed over, and in the next row earlier lines too: the last
        // non-blank line is the path.
        QTest::newRow("trailing blank line") << "pdf" << "print('~/Downloads/deck.pdf')\nprint('   ')"
                                             << "✓ pdf built deck.pdf" << "deck.pdf";
        QTest::newRow("spaces in the name") << "pptx" << "print('note')\nprint('~/Downloads/My Deck.pptx')"
                                            << "✓ pptx built My Deck.pptx" << "My Deck.pptx";
        QTest::newRow("own temporary file")
            << "pdf" << "p = os.path.join(os.environ['TMPDIR'], 'made.pdf')\nopen(p, 'w').write('x')\nprint(p)"
            << "✓ pdf built made.pdf" << "made.pdf";
        // A megabyte on standard error and half a megabyte on standard output must neither stall
        // the child nor trip the output limit.
        QTest::newRow("chatty on both pipes")
            << "pdf"
            << "sys.stderr.write('e' * (1 << 20))\nsys.stdout.write('o' * (1 << 19) + '\\n')\n"
               "print('~/Downloads/deck.pdf')"
            << "✓ pdf built deck.pdf" << "deck.pdf";
        // One MiB of output plus a line feed goes past the limit and stops the run.
        QTest::newRow("output past 1 MiB")
            << "pdf" << "sys.stdout.write('o' * (1 << 20) + '\\n')\nprint('~/Downloads/deck.pdf')"
            << "Skill pdf stopped: standard output larger than 1 MiB" << "";
    }
    void runsEndAsTheScriptSays()
    {
        QFETCH(QString, skill);
        QFETCH(QString, script);
        QFETCH(QString, status);
        QFETCH(QString, artifact);
        if (!script.isEmpty())
            installScript(script);
        SkillInvokerService service;
        SignalRecorder recorder(&service);
        const std::optional<SkillArtifact> produced = runToEnd(service, "designer", skill);
        QCOMPARE(service.statusLine(), status);
        QVERIFY(!service.isRunning());
        // Rows refused before launch never start a process and so never change the running state;
        // every other row turns it on and off, two signals.
        const bool ran = !status.startsWith("Skill '") && !status.startsWith("cast_skill");
        QCOMPARE(recorder.count("isRunningChanged"), ran ? 2 : 0);
        QCOMPARE(produced.has_value(), !artifact.isEmpty());
        if (produced) {
            QVERIFY(QFileInfo(produced->filePath).isAbsolute());
            QVERIFY(QFileInfo::exists(produced->filePath));
            QCOMPARE(produced->displayName, artifact);
            QCOMPARE(QFileInfo(produced->filePath).fileName(), artifact);
            QCOMPARE(produced->skillName, skill);
            QVERIFY(produced->producedAt.isValid());
        }
        // Nothing the studio did moved or removed a file.
        QVERIFY(QFileInfo::exists(home() + "/.ssh/id"));
        QVERIFY(QFileInfo::exists(home() + "/Downloads/deck.pdf"));
        // Removes what the folder and pipe rows made, so that os.mkfifo does not meet an existing
        // pipe when the case runs again.
        QFile::remove(home() + "/Downloads/deck-pipe.pdf");
        QDir().rmdir(home() + "/Downloads/deck-folder");
    }

    void aFileOfAnotherUserInTheTemporaryFolderIsRefused()
    {
        // Only root can hand a file to another owner.
        if (::getuid() != 0)
            QSKIP("needs root to give a file to another user");
        const QString planted = home() + "/tmp/planted.pdf";
        writeFile(planted, "x");
        // The file lies inside the accepted temporary root but now belongs to another user, and
        // the run must refuse it.
        QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
        installScript("print('" + planted + "')");
        SkillInvokerService service;
        QCOMPARE(runToEnd(service, "designer", "pdf"), std::nullopt);
        QCOMPARE(service.statusLine(), QStringLiteral("Skill pdf: artifact path outside allowed sandbox"));
    }

    void aVenvInterpreterThatCannotRunFailsTheLaunch()
    {
        installScript("print('~/Downloads/deck.pdf')");
        // The file exists but lacks execute permission, and the launch fails with it.
        writeFile(venvPath(), "#!/bin/sh\n"); // not executable
        SkillInvokerService service;
        QCOMPARE(runToEnd(service, "designer", "pdf"), std::nullopt);
        QFile::remove(venvPath());
        QVERIFY2(service.statusLine().startsWith("Skill launch failed: "), qPrintable(service.statusLine()));
        QVERIFY(!service.isRunning());
    }

    void statusWhileRunning()
    {
        const QString gate = home() + "/gate";
        QFile::remove(gate);
        // The script spins until the test creates the gate file, which keeps the run open as long
        // as the checks below need.
        installScript("while not os.path.exists('" + gate + "'): time.sleep(0.02)\nprint('~/Downloads/deck.pdf')");
        SkillInvokerService service;
        std::optional<SkillArtifact> artifact;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            artifact = co_await service.invoke("designer", "pdf", "");
            done = true;
        };
        auto task = run();
        // invoke sets the running state and the status line before it first suspends, so both can
        // be checked at once.
        QVERIFY(service.isRunning());
        QCOMPARE(service.statusLine(), QStringLiteral("Running pdf skill via designer…"));
        QTest::qWait(200);
        QVERIFY(!done && service.isRunning());
        writeFile(gate, "");
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(artifact);
        QVERIFY(!service.isRunning());
    }

    void theServiceGoingStopsItsChild()
    {
        const QString pidFile = home() + "/child.pid";
        QFile::remove(pidFile);
        installScript("open('" + pidFile + "', 'w').write(str(os.getpid()))\ntime.sleep(600)");
        auto service = std::make_unique<SkillInvokerService>();
        // Starting from a value lets the nullopt check below prove that the await came back empty.
        std::optional<SkillArtifact> artifact = SkillArtifact{};
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            artifact = co_await service->invoke("designer", "pdf", "");
            done = true;
        };
        auto task = run();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        const pid_t pid = readFile(pidFile).toInt();
        // Destroying the service mid-run must end the waiting coroutine with no artifact and end
        // the child.
        service.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(artifact, std::nullopt);
        // Gone, or at most a zombie waiting to be reaped.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0 || readFile(QString("/proc/%1/stat").arg(pid)).contains(") Z "),
                                 10000);
    }
};

// What a skill run may cost the studio: a flood on both pipes, and the
// processes the skill starts on its own.
class SkillContainmentTest : public QObject
{
    Q_OBJECT

    static qint64 residentKiB()
    {
        // The VmRSS line of /proc/self/status gives the resident size in kB.
        for (const QByteArray &line : readFile(QStringLiteral("/proc/self/status")).split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
        // Zero when no VmRSS line is found.
        return 0;
    }

    static bool processGone(pid_t pid)
    {
        // Signal 0 only probes, and a non-zero result means no such process; a zombie shows state
        // Z after the command name in /proc/<pid>/stat.
        return ::kill(pid, 0) != 0 || readFile(QString("/proc/%1/stat").arg(pid)).contains(") Z ");
    }

private slots:
    void initTestCase() { useOwnTempFolder(); }
    void init() { QFile::remove(scriptPath()); }

    void aFloodOnBothPipesKeepsTheStudioSmall()
    {
        // 768 MiB on standard error first, then standard output without end, so both pipes are
        // flooded.
        installScript("chunk = b'e' * (1 << 20)\n"
                      "for _ in range(768): sys.stderr.buffer.write(chunk)\n"
                      "sys.stderr.flush()\n"
                      "chunk = b'o' * (1 << 20)\n"
                      "while True: sys.stdout.buffer.write(chunk)");
        SkillInvokerService service;
        const qint64 before = residentKiB();
        qint64 peak = before;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] { peak = std::max(peak, residentKiB()); });
        // Sampling every five milliseconds catches the peak while the run is going.
        sampler.start(5);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runToEnd(service, "designer", "pdf"), std::nullopt);
        sampler.stop();
        peak = std::max(peak, residentKiB());
        QCOMPARE(service.statusLine(), QStringLiteral("Skill pdf stopped: standard output larger than 1 MiB"));
        // Growth below 50 MiB while 768 MiB crossed the pipes shows the output is not kept whole
        // in memory.
        QVERIFY2(peak - before < 50 * 1024, qPrintable(QString("grew by %1 KiB").arg(peak - before)));
        qInfo("768 MiB on standard error and an endless standard output ended in %lld ms", clock.elapsed());
    }

    // A skill that starts a process of its own: the run's end by time-out,
    // by a stop, or by the service going, ends that process too.
    void whatTheSkillStartedEndsWithTheRun_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("status");
        QTest::newRow("time-out") << "time-out" << "Skill pdf timed out";
        QTest::newRow("stopped") << "stop" << "Skill pdf stopped";
        QTest::newRow("service destroyed") << "destroyed" << "";
    }
    void whatTheSkillStartedEndsWithTheRun()
    {
        QFETCH(QString, end);
        QFETCH(QString, status);
        const bool timeOut = end == "time-out";
        const QString pidFile = home() + "/grandchild.pid";
        QFile::remove(pidFile);
        // The script starts a grandchild, records its pid and sleeps; ending only the script would
        // leave the grandchild running.
        installScript("import subprocess\n"
                      "child = subprocess.Popen(['sleep', '600'])\n"
                      "open('" + pidFile + "', 'w').write(str(child.pid))\n"
                      "time.sleep(600)");
        auto service = std::make_unique<SkillInvokerService>();
        if (timeOut)
            service->setRunTimeout(std::chrono::seconds(5));
        std::optional<SkillArtifact> artifact = SkillArtifact{};
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            auto invocation = service->invoke(QStringLiteral("designer"), QStringLiteral("pdf"), QString());
            artifact = co_await invocation;
            done = true;
        };
        auto task = run();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        const pid_t grandchild = readFile(pidFile).toInt();
        QVERIFY(grandchild > 0 && !processGone(grandchild));
        if (end == "stop")
            service->stop();
        else if (end == "destroyed")
            service.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(artifact, std::nullopt);
        // Once the service is destroyed there is nothing to ask, which is why that row has no
        // status.
        if (service) {
            QCOMPARE(service->statusLine(), status);
            QVERIFY(!service->isRunning());
        }
        // Each of the three endings must also end the grandchild.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 10000);
    }
};

// The child's argument list, recorded by a fake interpreter.
class SkillInvokerArgumentsTest : public QObject
{
    Q_OBJECT
    FakeTools m_tools;

private slots:
    void theScriptGetsItsArgumentsByteExact()
    {
        // Pointing the python tool endpoint at the fake makes the service launch it, and the fake
        // records each argument list.
        const QString interpreter = m_tools.add("fake-python").install();
        TempHome::overrideEndpoint(Endpoints::pythonTool, "fake-python");
        installScript("pass");
        SkillInvokerService service;
        QCOMPARE(service.venvPython(), interpreter);
        // Shell syntax, quotes, a line break and non-ASCII text must reach the script as one
        // unchanged argument.
        const QString tricky = QString::fromUtf8("{\"q\": \"it's\"} $(touch x) ; rm -rf ~\nnext line ünïcödé 🎨");
        runToEnd(service, "designer", "pdf", tricky);
        runToEnd(service, "lex", "docx", "");
        // Empty arguments are passed as "{}".
        QCOMPARE(m_tools.calls("fake-python"),
                 (QList<QStringList>{
                     {scriptPath(), "--cast", "designer", "--skill", "pdf", "--args", tricky},
                     {scriptPath(), "--cast", "lex", "--skill", "docx", "--args", "{}"}}));
        // No shell read the text, so the "touch x" in it created no file.
        QVERIFY(!QFileInfo::exists("x"));
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("x")));
        // Puts the default endpoint back, so the fallback interpreter is /usr/bin/python3 again
        // for later tests.
        TempHome::overrideEndpoint(Endpoints::pythonTool, Endpoints::defaults().value(Endpoints::pythonTool));
        QCOMPARE(PythonInterpreter::fallbackInterpreter(), QStringLiteral("/usr/bin/python3"));
    }
};

// Reveal and open go the chat chip's way.
class SkillArtifactActionsTest : public QObject
{
    Q_OBJECT
private slots:
    void revealAndOpenFollowTheChipsRule()
    {
        OpenedUrls urls;
        FakeFileManager fileManager;
        if (!fileManager.registered)
            QSKIP("no private session bus (run under dbus-run-session)");
        const QString doc = home() + "/Downloads/deck.pdf";
        const QString script = home() + "/Downloads/run.sh";
        const QString launcher = home() + "/Downloads/x.desktop";
        writeFile(doc, "%PDF");
        writeFile(script, "#!/bin/sh\n");
        // The script is executable for everyone, which should keep it from being opened directly.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther);
        writeFile(launcher, "[Desktop Entry]\n");
        const auto artifact = [](const QString &path) {
            SkillArtifact made;
            made.filePath = path;
            return made;
        };
        SkillInvokerService::reveal(artifact(doc));
        SkillInvokerService::open(artifact(doc));
        SkillInvokerService::open(artifact(script));
        SkillInvokerService::open(artifact(launcher));
        // The reveal and the opens of the script and the launcher all go to the file manager:
        // three shown items.
        QTRY_COMPARE(fileManager.shown.size(), 3);
        QCOMPARE(fileManager.shown, (QStringList{QUrl::fromLocalFile(doc).toString(),
                                                 QUrl::fromLocalFile(script).toString(),
                                                 QUrl::fromLocalFile(launcher).toString()}));
        // Only the plain document reaches the desktop's file handler.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(doc)});
    }
};

// One slow run: the skill's own time, well past the usual 30 s cut.
class SlowSkillRunTest : public QObject
{
    Q_OBJECT
private slots:
    void aLongRunStillYieldsItsArtifact()
    {
        useOwnTempFolder();
        writeFile(home() + "/Downloads/slow.pdf", "%PDF");
        // The sleep of 35 seconds runs past the usual 30-second cut.
        installScript("time.sleep(35)\nprint('~/Downloads/slow.pdf')");
        SkillInvokerService service;
        std::optional<SkillArtifact> artifact;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            artifact = co_await service.invoke("designer", "pdf", "");
            done = true;
        };
        auto task = run();
        // 200 seconds leaves ample room for the 35-second sleep.
        QTRY_VERIFY_WITH_TIMEOUT(done, 200000);
        QVERIFY(artifact);
        QCOMPARE(artifact->displayName, QStringLiteral("slow.pdf"));
    }
};

DZ_TEST(SkillBlockParsingTest)
DZ_TEST(SkillInvokerRunTest)
DZ_TEST(SkillContainmentTest)
DZ_TEST(SkillInvokerArgumentsTest)
DZ_TEST(SkillArtifactActionsTest)
DZ_TEST(SlowSkillRunTest)

#include "tst_SkillInvoker.moc"
