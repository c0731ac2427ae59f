#include "support/TestMain.h"
#include "support/WindowFocus.h"
#include "support/TestFiles.h"

#include "ProjectStandIns.h"
#include "WheelCounting.h"

#include "Core/QmlScene.h"

#include "App/AppQmlTypes.h"
#include "Core/QmlEnvironment.h"
#include "App/RecentPanelModel.h"
#include "Core/Colours.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

namespace {

// The real layout over a plain canvas, with the real tab and panel.
const QByteArray layout = R"(
ContentView {
    width: 1280; height: 800
    mainCanvas: Component { Rectangle { color: "white" } }
}
)";

} // namespace

// The tab and the panel in the main window layout, over stand-ins of the
// project store and the current project exposed as the studio exposes them.
class RecentPanelViewTest : public QObject
{
    Q_OBJECT

    StandInProjectStore m_store;
    // Its store and log pointers are set in init. Choosing a card records "select <id>" into
    // m_log, with the id written without braces.
    StandInProjectViewModel m_project;
    // Cleared in init, so each test compares against only what it caused.
    QStringList m_log;

    static bool isOpen(QmlScene &scene) { return scene.root()->property("recentOpen").toBool(); }
    static RecentPanelModel *rows(QmlScene &scene) { return scene.find<RecentPanelModel>("recentRows"); }
    static QString textOf(QmlScene &scene, const QString &name)
    {
        QObject *item = scene.find<QObject>(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }

    // Key clicks such as Escape and Ctrl+R need an active window. WindowFocus::activate reports
    // whether activation actually happened, so callers can QVERIFY it.
    static bool activate(QmlScene &scene)
    {
        scene.window().requestActivate();
        return WindowFocus::activate(&scene.window());
    }

    // Open and slid in all the way.
    static bool openedAndSettled(QmlScene &scene)
    {
        // The panel body is 300 wide, so it has settled when its x equals the root width minus
        // 300. At 1280 that is x = 980. The wait gives up after 5000 ms and returns false.
        scene.root()->setProperty("recentOpen", true);
        QQuickItem *body = scene.find("recentPanelBody");
        return QTest::qWaitFor([&] { return body->x() == scene.root()->width() - 300; }, 5000)
               && scene.waitForLayout();
    }

private slots:
    void initTestCase()
    {
        registerAppQmlTypes();
        QmlEnvironment::expose(m_store, "ProjectStore");
        QmlEnvironment::expose(m_project, "DesignProjectViewModel");
    }

    void init()
    {
        // Project timestamps are set relative to this fixed now, so times shown on cards do not
        // drift during a test.
        StandInProject::now = QDateTime::currentDateTimeUtc();
        // Filling with 0 empties the store, so a test that adds nothing sees the empty state.
        m_store.fill(0);
        m_project.store = &m_store;
        m_project.log = &m_log;
        // An empty value means no project is current, so no card starts out marked.
        m_project.setCurrent({});
        m_log.clear();
    }

    void emptyStoreShowsTheEmptyState()
    {
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openedAndSettled(scene));
        // The row model must be bound to the very store object that was exposed, not to a copy.
        QCOMPARE(rows(scene)->store(), &m_store);
        QVERIFY(scene.find("recentEmptyState")->isVisible());
        QVERIFY(!scene.find("recentList")->isVisible());
        QCOMPARE(textOf(scene, "recentEmptyTitle"), QStringLiteral("No projects yet"));
        QCOMPARE(textOf(scene, "recentEmptyHint"), QStringLiteral("Type a brief above to start a new design."));
        QCOMPARE(textOf(scene, "recentCount"), QStringLiteral("0"));

        // A project created while open shows at once.
        m_store.add({QUuid::createUuid(), "First", {}, StandInProject::now});
        // The list appears after the store's change reaches QML, so this waits instead of checking
        // at once.
        QTRY_VERIFY(scene.find("recentList")->isVisible());
        QCOMPARE(textOf(scene, "recentCount"), QStringLiteral("1"));
        QTRY_VERIFY(scene.find("recentCard0"));
    }

    // The store holds 120 projects but only 50 cards are built, while the counter still shows all
    // 120.
    void fiftyCardsWithTheCurrentOneMarked()
    {
        m_store.fill(120);
        // The current project is set before the scene exists, so the first binding already marks
        // card 3.
        m_project.setCurrent(QVariant::fromValue(m_store.list.at(3)));
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openedAndSettled(scene));
        QCOMPARE(textOf(scene, "recentCount"), QStringLiteral("120"));
        QCOMPARE(scene.find<QObject>("recentCards")->property("count").toInt(), 50);
        QQuickItem *body = scene.find("recentPanelBody");
        // The column keeps its 300 width and spans the full 800 height of the window.
        QCOMPARE(body->size(), QSizeF(300, 800));

        // Every card colour is compared with the dark colour group, and only card 3 gets the
        // active purple values.
        const ColourGroup &dark = *Colours::shared().dark();
        for (int i = 0; i < 50; ++i) {
            QQuickItem *card = scene.find(QStringLiteral("recentCard%1").arg(i));
            QVERIFY(card);
            const bool active = i == 3;
            QCOMPARE(card->property("active").toBool(), active);
            QCOMPARE(card->property("title").toString(), QStringLiteral("Project %1").arg(i));
            const auto *dot = QmlScene::itemBelow(card, "cardDot");
            const auto *background = QmlScene::itemBelow(card, "cardBackground");
            QCOMPARE(dot->property("color").value<QColor>(),
                     active ? dark.purple : dark.alpha(dark.textSecondary, 0.5));
            QCOMPARE(background->property("color").value<QColor>(), dark.ink(active ? 0.07 : 0.03));
            QCOMPARE(background->property("border").value<QObject *>()->property("color").value<QColor>(),
                     active ? dark.alpha(dark.purple, 0.4) : dark.ink(0.06));
        }
        // Saves a screenshot as an artifact; the test fails if the file cannot be written.
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/RecentPanel-120.png"));
    }

    void cardMakesItsProjectCurrentAndCloses()
    {
        m_store.fill(4);
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openedAndSettled(scene));
        // A click on card 2 must do three things: log its selection, close the panel, and move the
        // model's current id to that project.
        scene.click(QmlScene::centreOf(scene.find("recentCard2")));
        QCOMPARE(m_log, QStringList{"select " + m_store.list.at(2).id.toString(QUuid::WithoutBraces)});
        QVERIFY(!isOpen(scene));
        QCOMPARE(rows(scene)->currentId(), m_store.list.at(2).id.toString(QUuid::WithoutBraces));
        // The tab is removed while the panel is open and comes back only after closing, hence the
        // wait.
        QTRY_VERIFY(scene.find("recentHandleTab"));
    }

    // Each row closes the panel a different way; the test body shares the same setup and checks.
    void closingActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("backdrop") << "backdrop";
        QTest::newRow("close button") << "close button";
        QTest::newRow("Escape") << "Escape";
    }
    void closingActions()
    {
        QFETCH(QString, action);
        m_store.fill(2);
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        // Activation is only needed by the Escape row, but is done for all rows so they run alike.
        QVERIFY(activate(scene));
        QVERIFY(openedAndSettled(scene));
        // A click in the column away from its controls keeps it open.
        scene.click({1280 - 150, 700});
        // Gives a stray click time to take effect before confirming the panel is still open.
        QTest::qWait(100);
        QVERIFY(isOpen(scene));

        // x = 300 lies on the backdrop, well left of the column that starts at 980.
        if (action == "backdrop")
            scene.click({300, 400});
        else if (action == "close button")
            scene.click(QmlScene::centreOf(scene.find("recentCloseButton")));
        else
            QTest::keyClick(&scene.window(), Qt::Key_Escape);
        // recentOpen turns false at once, while the body hides only after its slide, which QTRY
        // waits out.
        QVERIFY(!isOpen(scene));
        QTRY_VERIFY(!scene.find("recentPanelBody")->isVisible());
        QVERIFY(!scene.find("recentBackdrop")->isVisible());
    }

    // A closed panel stays out of sight while the window takes its size (it
    // used to slide across the whole window as the width grew from 0), and
    // opens at the new trailing edge.
    void aClosedPanelStaysOutOfSightAsTheWindowGrows()
    {
        // The root starts at width 0 inside a 1280-wide window, so the later growth to 1280 is
        // what the test watches.
        QmlScene scene("ContentView { width: 0; height: 800\n"
                       "  mainCanvas: Component { Rectangle { color: 'white' } } }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        // Not built before its first opening; once opened and closed, it
        // stays out of sight while the window takes its width.
        QVERIFY(!scene.find("recentPanelBody"));
        scene.root()->setProperty("recentOpen", true);
        QQuickItem *body = scene.find("recentPanelBody");
        QVERIFY(body);
        scene.root()->setProperty("recentOpen", false);
        QTRY_VERIFY(!body->isVisible());
        scene.root()->setWidth(1280);
        QElapsedTimer watched;
        watched.start();
        // Polls every 10 ms for twice the panel's animation time. With animationMs at 200 that is
        // 400 ms, about 40 checks that the body stays hidden.
        while (watched.elapsed() < 2 * scene.find("recentPanel")->property("animationMs").toInt()) {
            QVERIFY2(!body->isVisible(), qPrintable(QStringLiteral("shown at x %1").arg(body->x())));
            QTest::qWait(10);
        }
        QVERIFY(openedAndSettled(scene));
        // After the growth it opens at the new edge: 1280 − 300 = 980.
        QCOMPARE(body->x(), 1280.0 - 300);
    }

    // A wheel over the open panel, on its column or on the backdrop, stays
    // in it: what lies beneath does not scroll.
    void wheelsStayInTheOpenPanel()
    {
        using namespace WheelCounting;
        QmlScene scene(QByteArray("ContentView { width: 1280; height: 800\n") + countingCanvas + "}", {1280, 800});
        QVERIFY_SCENE(scene);
        QObject *canvas = scene.find<QObject>("canvas");
        // With the panel closed, a wheel at the backdrop spot reaches the canvas, which makes the
        // count 1.
        wheelAt(scene.window(), {300, 400});
        QCOMPARE(canvas->property("wheels").toInt(), 1);
        QVERIFY(openedAndSettled(scene));
        wheelAt(scene.window(), {1280 - 150, 700});
        wheelAt(scene.window(), {300, 400});
        // Both wheels over the open panel were absorbed, so the count is still 1.
        QCOMPARE(canvas->property("wheels").toInt(), 1);
    }

    // The tab's Ctrl+R opens the panel once however often it is pressed,
    // and does nothing while the panel is open.
    void ctrlROpensThePanelOnce()
    {
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(activate(scene));
        QQuickItem *tab = scene.find("recentHandleTab");
        QVERIFY(tab);
        // The tab sits 4 pixels in from the right edge, with its top at y = 90.
        QCOMPARE(QmlScene::at(tab, 0, 0), QPoint(1280 - 4 - int(tab->width()), 90));
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&scene.window(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(isOpen(scene));
        // Ten presses led to a single reading of the rows, which shows the panel opened only once.
        QCOMPARE(rows(scene)->readings(), 1);
        QTRY_VERIFY(!scene.find("recentHandleTab"));
        QTest::keyClick(&scene.window(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(isOpen(scene));

        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QVERIFY(!isOpen(scene));
        QTRY_VERIFY(scene.find("recentHandleTab"));
        scene.click(QmlScene::centreOf(scene.find("recentHandleTab")));
        QVERIFY(isOpen(scene));
        // Reopening through the tab reads the rows again, so readings reaches 2.
        QCOMPARE(rows(scene)->readings(), 2);
    }

    void tabFollowsItsBindingInBothStates_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("chevron");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("closed") << false << "chevron.left" << "Show RECENT · Ctrl+R";
        QTest::newRow("open") << true << "chevron.right" << "Close RECENT · Esc";
    }
    void tabFollowsItsBindingInBothStates()
    {
        QFETCH(bool, open);
        // The tab alone in a 60×80 window, driven only through its isOpen property.
        QmlScene scene("RecentHandleTab {}", {60, 80});
        QVERIFY_SCENE(scene);
        scene.root()->setProperty("isOpen", open);
        QTEST(scene.find("recentChevron")->property("name").toString(), "chevron");
        QTEST(scene.root()->property("help").toString(), "tooltip");
        // The shortcut is enabled only while closed, which is why Ctrl+R does nothing on an open
        // panel.
        QCOMPARE(scene.find<QObject>("recentShortcut")->property("enabled").toBool(), !open);
    }

    void unusualTitlesStayOnOneLine()
    {
        const QString longTitle(2000, QLatin1Char('W'));
        const QString emoji = QString::fromUtf8("🎨🦙🚀 ").repeated(80);
        const QString rightToLeft = QString::fromUtf8("مشروع تصميم جديد للتطبيق ").repeated(40);
        m_store.list = {{QUuid::createUuid(), longTitle, {}, StandInProject::now, QString(" and more").repeated(100)},
                        {QUuid::createUuid(), emoji, {}, StandInProject::now.addSecs(-60)},
                        {QUuid::createUuid(), rightToLeft, {}, StandInProject::now.addSecs(-120)}};
        // Assigning the list directly skips add, so the change signal is emitted by hand for the
        // model to notice.
        emit m_store.projectsChanged();
        QmlScene scene(layout, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openedAndSettled(scene));
        for (int i = 0; i < 3; ++i) {
            QQuickItem *card = scene.find(QStringLiteral("recentCard%1").arg(i));
            QVERIFY(card);
            QQuickItem *title = QmlScene::itemBelow(card, "cardTitle");
            QQuickItem *subtitle = QmlScene::itemBelow(card, "cardSubtitle");
            // Text layout may settle after the cards appear, so the single-line result is awaited.
            QTRY_COMPARE(title->property("lineCount").toInt(), 1);
            QVERIFY(title->property("truncated").toBool());
            // A truncated title must still fit within the 300-wide column.
            QVERIFY(title->width() <= 300);
            QVERIFY(subtitle->property("lineCount").toInt() <= 2);
        }
        QQuickItem *first = QmlScene::itemBelow(scene.find("recentCard0"), "cardSubtitle");
        // Only the first project has the long repeated subtitle, so it alone fills exactly two
        // lines and is cut.
        QCOMPARE(first->property("lineCount").toInt(), 2);
        QVERIFY(first->property("truncated").toBool());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/RecentPanel-unusual.png"));
    }
};

// Registers the class as the test's entry point. The moc include follows because Q_OBJECT is
// declared in this .cpp.
DZ_TEST(RecentPanelViewTest)
#include "tst_RecentPanelView.moc"
