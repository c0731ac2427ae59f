/*
 * Checks that a skill request inside a reply runs the skill's script through SkillInvokerService
 * and shows the result in the transcript, and that a hanging skill can be ended. Each test writes
 * a Python script into the superpowers folder and builds a ChatPaneRig whose scripted reply
 * carries "[skill: pdf q3]". It then attaches the invoker, loads a QML scene and sends one
 * message. The skill keeps running after the turn ends, so every later check polls for it.
 */
#include "ChatPaneRig.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Skills/SkillInvokerService.h"

#include <QFileInfo>
#include <QQuickItem>

#include <QCoro/QCoroTask>

#include <signal.h>

namespace {

// kill with signal 0 sends nothing and only tests whether the pid exists. A zombie still passes
// that test, so a " Z " state after the command name's closing parenthesis in /proc/<pid>/stat
// also counts as gone.
bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 || readFile(QString("/proc/%1/stat").arg(pid)).contains(") Z ");
}

} // namespace

// A reply that asks for a skill, through the real engine, the real skill
// invoker with a stand-in skill script, and the transcript on screen.
class SkillRunInChatTest : public QObject
{
    Q_OBJECT
private slots:
    void aSkillBlockInAReplyBecomesItsChip()
    {
        // The script writes ~/Downloads/<arg>.pdf, where <arg> is the value after --args ("q3"
        // here), and prints that path. The test expects the printed path to come back as the
        // reply's artifact.
        writeFile(AppPaths::superpowersDir() + "/cast_skill_invoke.py",
                  "import os, sys\n"
                  "path = os.path.expanduser('~/Downloads/' + sys.argv[sys.argv.index('--args') + 1] + '.pdf')\n"
                  "open(path, 'w').write('%PDF')\n"
                  "print(path)\n");
        ChatPaneRig rig(R"({"text": "Here it is [skill: pdf q3]"})");
        SkillInvokerService skills;
        rig.chat->attachSkillInvoker(&skills);
        QmlScene scene("ChatMessagesList { width: 600; height: 500; artifactPreviewEnabled: false\n"
                       "  paneState: ChatPaneState {} }",
                       {600, 500});
        QVERIFY_SCENE(scene);

        QCoro::waitFor(rig.chat->sendAndWait(QStringLiteral("the quarterly pdf, please")));
        const QUuid replyID = rig.chat->messages().last().id();
        // Up to 60 s, because the Python process starts only after the reply arrives and finishes
        // on its own time.
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat->message(replyID)->skillArtifacts().size(), 1, 60000);
        const SkillArtifact artifact = rig.chat->message(replyID)->skillArtifacts().first();
        QCOMPARE(artifact.skillName, QStringLiteral("pdf"));
        QCOMPARE(artifact.displayName, QStringLiteral("q3.pdf"));
        QCOMPARE(artifact.filePath, AppPaths::home() + "/Downloads/q3.pdf");
        QVERIFY(QFileInfo::exists(artifact.filePath));
        // The expected status line is a tick, the skill name, "built" and the file's display name.
        QCOMPARE(skills.statusLine(), QStringLiteral("✓ pdf built q3.pdf"));

        // The output block and its chip icon appear asynchronously, so they are polled rather than
        // checked once.
        QTRY_VERIFY(scene.find("skillOutput"));
        QTRY_VERIFY(scene.find("skillChipIcon") && scene.find("skillChipIcon")->isVisible());
    }

    // A skill that hangs with a process of its own: the chat's Stop ends
    // both and the conversation says so; a run past its bound ends the same
    // way on its own.
    void aRunningSkillEndsFromStopOrItsBound_data()
    {
        QTest::addColumn<bool>("pressStop");
        QTest::addColumn<QString>("line");
        // Both rows start the same hanging skill; only how it ends, and the final transcript line,
        // differ.
        QTest::newRow("Stop") << true << "Skill pdf stopped";
        QTest::newRow("time-out") << false << "Skill pdf timed out";
    }
    void aRunningSkillEndsFromStopOrItsBound()
    {
        QFETCH(bool, pressStop);
        QFETCH(QString, line);
        const QString pids = AppPaths::home() + "/skill.pids";
        // Removing the old file keeps the size wait below from seeing pids left by an earlier run.
        QFile::remove(pids);
        // The script starts a 600 s sleep child and writes "<own pid> <child pid>" to the pids
        // file. It then sleeps 600 s itself, so it ends only if something kills it.
        writeFile(AppPaths::superpowersDir() + "/cast_skill_invoke.py",
                  "import os, subprocess, time\n"
                  "child = subprocess.Popen(['sleep', '600'])\n"
                  "open('" + pids.toUtf8() + "', 'w').write('%d %d' % (os.getpid(), child.pid))\n"
                  "time.sleep(600)\n");
        ChatPaneRig rig(R"({"text": "On it [skill: pdf q3]"})");
        SkillInvokerService skills;
        // Only the time-out row sets a 3 s bound.
        if (!pressStop)
            skills.setRunTimeout(std::chrono::seconds(3));
        rig.chat->attachSkillInvoker(&skills);
        QmlScene scene("Item { width: 720; height: 640\n  ChatPane { objectName: 'pane'; anchors.fill: parent } }",
                       {720, 640});
        QVERIFY_SCENE(scene);

        QCoro::waitFor(rig.chat->sendAndWait(QStringLiteral("the quarterly pdf, please")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pids).size() > 0, 30000);
        const QList<QByteArray> ids = readFile(pids).split(' ');
        const pid_t script = ids.value(0).toInt();
        const pid_t grandchild = ids.value(1).toInt();
        // The grandchild must be alive here, so the later check shows it was killed rather than
        // never started.
        QVERIFY(script > 0 && grandchild > 0 && !processGone(grandchild));
        // The turn has ended; the skill still runs, and Stop is offered for it.
        QVERIFY(!rig.chat->isSending());
        QVERIFY(rig.chat->isRunningSkill());
        QQuickItem *stop = scene.find("stopButton");
        QTRY_VERIFY(stop->isVisible());
        if (pressStop)
            scene.click(QmlScene::centreOf(stop));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->isRunningSkill(), 20000);
        // Both pids must disappear, so ending the run has to reach the script's own child too, not
        // only the script.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(script) && processGone(grandchild), 10000);
        QCOMPARE(rig.chat->messages().last().body(), line);
        QStringList bodies;
        for (const auto &message : rig.chat->messages())
            bodies << message.body();
        // Stopping a skill must not be reported as a cancelled chat request.
        QVERIFY(!bodies.contains(QStringLiteral("request cancelled by user")));
        QTRY_VERIFY(!stop->isVisible());
    }
};

DZ_TEST(SkillRunInChatTest)

#include "tst_SkillRunInChat.moc"
