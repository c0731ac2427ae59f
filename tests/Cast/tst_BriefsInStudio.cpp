#include "support/FakeTools.h"
#include "support/PatientWaits.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "BriefRig.h"
#include "StudioRail.h"

#include "App/RodozizUvezirApp.h"
#include "Cast/AgentBriefingService.h"
#include "Cast/BriefFiles.h"
#include "Cast/BriefingSheetModel.h"
#include "Cast/LoopingClip.h"
#include "Chat/ChatViewModel.h"
#include "Core/QmlScene.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTest>

using namespace BriefRig;
using namespace StudioRail;

namespace {

// The studio's main window shown and active, its agent rail drawn.
void openStudio(std::unique_ptr<RodozizUvezirApp> &app, QQuickWindow *&window)
{
    app = std::make_unique<RodozizUvezirApp>();
    QVERIFY(app->showMainWindow());
    window = app->mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    QVERIFY(WindowFocus::activate(window));
    QTRY_VERIFY_WITH_TIMEOUT(below(window, "agentRail"), 20000);
}

void closeStudio(std::unique_ptr<RodozizUvezirApp> &app, QQuickWindow *window)
{
    if (window)
        window->close();
    app.reset();
}

} // namespace

// Daily briefs in the running studio, as a new user meets them: the first
// click of the day on a card prepares and plays the agent's brief; the soul
// dashboard's Briefs tab shows every agent's.
class BriefsInStudioTest : public QObject
{
    Q_OBJECT

    FakeTools m_tools;
    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;

private slots:
    void initTestCase()
    {
        // The generator takes a moment, then writes the clip as the brief.
        // The moment is long enough for the "preparing" pill to be seen on a
        // machine that is busy as the studio settles after its first frame.
        writeScript();
        installAt(m_tools.add("generator").sleepFor(4).runShell(writeBriefStep(BriefFiles::briefDate())));
        TempHome::writeFinishedProfile(true);
        openStudio(m_app, m_window);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_app->briefing().venvPython(), venvPython());
    }
    void cleanupTestCase() { closeStudio(m_app, m_window); }

    void theFirstClickOfTheDayPlaysTheBrief()
    {
        ChatViewModel &chat = m_app->chat();
        AgentBriefingService &briefing = m_app->briefing();
        QQuickItem *designer = nullptr;
        QTRY_VERIFY((designer = railCard(m_window, "designer")));
        QQuickItem *portrait = QmlScene::itemBelow(designer, "portraitArea");
        scrollRailTo(m_window, designer);
        const qsizetype messages = chat.messages().size();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(portrait));

        QTRY_VERIFY(briefing.isPreparing());
        QQuickItem *pill = below(m_window, "briefPreparingPill");
        QTRY_VERIFY(pill->isVisible() && pill->opacity() > 0.9);
        QCOMPARE(below(m_window, "briefPreparingStatus")->property("text").toString(),
                 QStringLiteral("Preparing designer's daily brief…"));
        QVERIFY(m_window->grabWindow().save(screenshotPath("BriefPreparingPill.png")));

        QObject *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = below(m_window, "briefingSheetHost")->property("current").value<QObject *>())
                && sheet->property("opened").toBool(),
            30000);
        QCOMPARE(QString::fromLatin1(sheet->metaObject()->className()).left(13), QStringLiteral("BriefingSheet"));
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("designer"));
        auto *model = sheet->property("model").value<BriefingSheetModel *>();
        QTRY_VERIFY(model->clip() && model->clip()->position() > 200);
        QCOMPARE(chat.messages().size(), messages);
        QVERIFY(m_window->grabWindow().save(screenshotPath("BriefSheetInStudio.png")));

        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(briefing.presentingURL().isEmpty());
        QTRY_VERIFY(!below(m_window, "briefingSheetHost")->property("current").value<QObject *>());

        // Later the same day a click greets.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(portrait));
        QTRY_COMPARE(chat.messages().size(), messages + 1);
        QCOMPARE(chat.messages().constLast().author(), QStringLiteral("Designer"));
        QVERIFY(briefing.presentingURL().isEmpty());
        QCOMPARE(m_tools.calls("generator").size(), 1);
    }

    // "Souls & training" opens the soul dashboard; Briefs follows Brain and
    // holds the grid of the seven agents.
    void theSoulDashboardHasTheBriefsTab()
    {
        putBrief("overlord", BriefFiles::briefDate());
        putBrief("lex", BriefFiles::briefDate());
        QQuickItem *shortcut = below(m_window, "soulsShortcut");
        QVERIFY(shortcut);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(shortcut));
        QQuickItem *briefsTab = nullptr;
        QTRY_VERIFY((briefsTab = below(m_window, "tab-Briefs")) && briefsTab->width() > 0);
        QQuickItem *brainTab = below(m_window, "tab-Brain");
        QCOMPARE(briefsTab->parentItem(), brainTab->parentItem());
        QVERIFY(briefsTab->x() > brainTab->x());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(briefsTab));
        for (const QString id : {"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"})
            QTRY_VERIFY2(below(m_window, "briefTile_" + QString(id)), qPrintable(id));
        // Three briefs: designer's from the first click, overlord's and lex's.
        for (const QString id : {"overlord", "designer", "lex"})
            QTRY_VERIFY2(QmlScene::itemBelow(below(m_window, "briefTile_" + QString(id)), "watchButton"), qPrintable(id));
        QTest::qWait(1000);
        QVERIFY(m_window->grabWindow().save(screenshotPath("BriefsTabInStudio.png")));
        QTest::keyClick(m_window, Qt::Key_Escape);
    }
};

// A fresh install has no brief generator: the day's first click on a card
// says for a few seconds that the brief could not be prepared, and the agent
// greets in the chat instead.
class BriefFailureInStudioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;

private slots:
    void initTestCase()
    {
        TempHome::writeFinishedProfile(true);
        openStudio(m_app, m_window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFileInfo::exists(m_app->briefing().pythonScript()));
    }
    void cleanupTestCase() { closeStudio(m_app, m_window); }

    void theFailureShowsAndTheAgentGreets()
    {
        ChatViewModel &chat = m_app->chat();
        AgentBriefingService &briefing = m_app->briefing();
        QQuickItem *designer = nullptr;
        QTRY_VERIFY((designer = railCard(m_window, "designer")));
        scrollRailTo(m_window, designer);
        const qsizetype messages = chat.messages().size();
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(QmlScene::itemBelow(designer, "portraitArea")));

        QTRY_VERIFY_WITH_TIMEOUT(briefing.failureShown(), 30000);
        QQuickItem *pill = below(m_window, "briefPreparingPill");
        QTRY_VERIFY(pill->isVisible() && pill->opacity() > 0.9);
        QCOMPARE(below(m_window, "briefPreparingStatus")->property("text").toString(),
                 QStringLiteral("Could not prepare brief — check daily-video pipeline."));
        QVERIFY(!below(m_window, "briefPreparingProgress")->isVisible());
        QTRY_COMPARE(chat.messages().size(), messages + 1);
        QCOMPARE(chat.messages().constLast().author(), QStringLiteral("Designer"));
        QVERIFY(m_window->grabWindow().save(screenshotPath("BriefFailedInStudio.png")));

        QTRY_VERIFY_WITH_TIMEOUT(!pill->isVisible(), 30000);
        QVERIFY(briefing.presentingURL().isEmpty());
    }
};

DZ_TEST(BriefsInStudioTest)
DZ_TEST(BriefFailureInStudioTest)
#include "tst_BriefsInStudio.moc"
