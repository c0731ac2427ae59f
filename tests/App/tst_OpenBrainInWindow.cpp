#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/VoiceModeCommands.h"
#include "Core/QmlScene.h"
#include "Platform/NotificationCenter.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The fleet's brain in the studio's own window: O's overlay opens it from
// its "Open Brain" bar; Escape and the back pill close it alone.
class OpenBrainInWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_layout = nullptr;

    QQuickItem *find(const QString &name) const { return QmlScene::itemBelow(m_window->contentItem(), name); }
    QQuickItem *osBrain() const { return find(QStringLiteral("osBrainView")); }
    bool fleetShown() const
    {
        QQuickItem *layer = find(QStringLiteral("openBrainLayer"));
        return layer && layer->opacity() == 1.0 && find(QStringLiteral("openBrainView"));
    }

    // O's overlay open, then its bar pressed: the fleet's brain over it.
    bool openFleetBrain()
    {
        m_layout->setProperty("oBrainOpen", true);
        if (!QTest::qWaitFor([&] { return osBrain() && find(QStringLiteral("oBrainLayer"))->opacity() == 1.0; }, 20000))
            return false;
        QQuickItem *bar = find(QStringLiteral("openBrainBar"));
        if (!bar || !bar->isEnabled())
            return false;
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(bar));
        return QTest::qWaitFor([&] { return fleetShown(); }, 20000);
    }

    // The pointer rests on the page, so no tooltip of what lay under it
    // stays open (an open popup takes Escape first).
    bool pressEscape()
    {
        QTest::mouseMove(m_window, QmlScene::centreOf(find(QStringLiteral("openBrainView"))));
        if (!QTest::qWaitFor([&] { return !m_layout->property("popupOpen").toBool(); }, 20000))
            return false;
        if (!WindowFocus::activate(m_window))
            return false;
        QTest::keyClick(m_window, Qt::Key_Escape);
        return true;
    }

    // The fleet's brain gone, O's overlay still open beneath.
    bool onlyOsBrainLeft()
    {
        return QTest::qWaitFor(
                   [&] { return !osBrain()->property("openBrainShown").toBool() && !find("openBrainView"); }, 20000)
            && m_layout->property("oBrainOpen").toBool() && osBrain() && osBrain()->isVisible();
    }

private slots:
    void initTestCase()
    {
        TempHome::writeFinishedProfile(true);
        m_app = std::make_unique<RodozizUvezirApp>();
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        m_window->requestActivate();
        QVERIFY(WindowFocus::activate(m_window));
        m_layout = find(QStringLiteral("contentView"));
        QVERIFY(m_layout);
    }

    void cleanupTestCase() { m_app.reset(); }

    void escapeAndTheBackPillCloseItAlone()
    {
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        QVERIFY(openFleetBrain());
        // The bundled page loads at once: no twin daemon is configured.
        QObject *bridge = find("openBrainView")->property("bridge").value<QObject *>();
        QTRY_VERIFY_WITH_TIMEOUT(bridge->property("shownUrl").toUrl().isLocalFile(), 60000);
        QVERIFY(bridge->property("shownUrl").toUrl().toLocalFile().endsWith("Brain/twin.html"));
        QQuickItem *page = find(QStringLiteral("openBrainPage"));
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool() && page->property("loadProgress").toInt() == 100,
                                 60000);
        QCOMPARE(bridge->property("loadError").toString(), QString());
        QTest::qWait(3000);
        QVERIFY(m_window->grabWindow().save(screenshotPath("OpenBrain-in-window.png")));

        QVERIFY(pressEscape());
        QVERIFY(onlyOsBrainLeft());

        QVERIFY(openFleetBrain());
        QQuickItem *back = find(QStringLiteral("openBrainBack"));
        QVERIFY(back);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(back));
        QVERIFY(onlyOsBrainLeft());

        // Opened a third time, it still closes by Escape.
        QVERIFY(openFleetBrain());
        QVERIFY(pressEscape());
        QVERIFY(onlyOsBrainLeft());
        for (const QList<QVariant> &post : std::as_const(posts))
            QVERIFY(post.at(0).toString() != VoiceModeCommands::dazerorVoiceModeInterrupt);
    }
};

DZ_TEST(OpenBrainInWindowTest)
#include "tst_OpenBrainInWindow.moc"
