#include "CastPageRig.h"

#include "support/TempHome.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"

#include <QQuickWindow>
#include <QTest>

// The cast introduction as a new user meets it in the studio's window.
class CastPageInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void theCastPageShowsBetweenTheFleetScanAndSetup()
    {
        CastRoots roots;
        writeProfileBeforeCastIntro(4);
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        // The click below is sent to this window, so it must be active as well as exposed.
        QVERIFY(WindowFocus::activate(window));
        QObject *shell = window->findChild<QObject *>(QStringLiteral("onboardingShell"));
        QVERIFY(shell);
        const auto below = [window](const char *name) {
            return QmlScene::itemBelow(window->contentItem(), QLatin1String(name));
        };

        QTRY_COMPARE(shell->property("shownStage").toString(), QStringLiteral("castIntro"));
        QTRY_VERIFY(below("castPage"));
        QVERIFY(!below("onboardingStandIn"));
        QQuickItem *count = below("castSkillCount");
        QVERIFY(count);
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("8 of 8 skills"));
        // A fixed pause before the screenshot, so the page is captured after it has drawn.
        QTest::qWait(500);
        QVERIFY(window->grabWindow().save(screenshotPath("CastPageInStudio.png")));

        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(below("castContinue")));
        QTRY_COMPARE(shell->property("shownStage").toString(), QStringLiteral("setup"));
        QTRY_VERIFY(!below("castPage"));
        // Continuing also writes didSeeCastIntro into the profile on disk.
        QCOMPARE(storedProfile().value("didSeeCastIntro"), QJsonValue(true));
        window->close();
    }
};

DZ_TEST(CastPageInStudioTest)
#include "tst_CastPageInStudio.moc"
