#include "ChatPaneRig.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Skills/SkillInvokerService.h"

#include <QFileInfo>
#include <QQuickItem>

#include <QCoro/QCoroTask>

// A reply that asks for a skill, through the real engine, the real skill
// invoker with a stand-in skill script, and the transcript on screen.
class SkillRunInChatTest : public QObject
{
    Q_OBJECT
private slots:
    void aSkillBlockInAReplyBecomesItsChip()
    {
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
        QTRY_COMPARE_WITH_TIMEOUT(rig.chat->message(replyID)->skillArtifacts().size(), 1, 60000);
        const SkillArtifact artifact = rig.chat->message(replyID)->skillArtifacts().first();
        QCOMPARE(artifact.skillName, QStringLiteral("pdf"));
        QCOMPARE(artifact.displayName, QStringLiteral("q3.pdf"));
        QCOMPARE(artifact.filePath, AppPaths::home() + "/Downloads/q3.pdf");
        QVERIFY(QFileInfo::exists(artifact.filePath));
        QCOMPARE(skills.statusLine(), QStringLiteral("✓ pdf built q3.pdf"));

        QTRY_VERIFY(scene.find("skillOutput"));
        QTRY_VERIFY(scene.find("skillChipIcon") && scene.find("skillChipIcon")->isVisible());
    }
};

DZ_TEST(SkillRunInChatTest)

#include "tst_SkillRunInChat.moc"
