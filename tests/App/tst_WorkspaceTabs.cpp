/*
 * Tests a workspace view model and the QML tab bar that shows it. The model cases check that new
 * tabs take numbered IDs following the three starting tabs and become active, that QML reads the
 * list through the "tabs" property as maps, and that choosing the active tab again signals
 * nothing. The view cases load WorkspaceTabs into a QmlScene. The model is either handed in from
 * C++ after loading or created inline in QML. They click the new-cast button and the pills, then
 * check the 16 px edge margins, the active styling (plate opacity and title weight) and that the
 * newest pill scrolls into view.
 */
#include "support/TestMain.h"
#include "support/TestFiles.h"
#include "Core/QmlScene.h"

#include "App/WorkspaceViewModel.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>

namespace {

using Tab = WorkspaceViewModel::Tab;

// The tabs a fresh model is expected to hold, in order, with "os" as the active one.
QList<Tab> initialTabs()
{
    return {{"os", "OS"}, {"lex", "Lex"}, {"universe", "Universe"}};
}

} // namespace

class WorkspaceViewModelTest : public QObject
{
    Q_OBJECT

private slots:
    void newCastsAreNumberedAndActivated()
    {
        WorkspaceViewModel workspace;
        QCOMPARE(workspace.tabs(), initialTabs());
        QCOMPARE(workspace.activeTabID(), QStringLiteral("os"));

        workspace.addNewTab();
        workspace.addNewTab();
        QList<Tab> expected = initialTabs();
        // Numbering follows on from the three starting tabs, so the two additions are 4 and 5;
        // each addition becomes the active tab.
        expected << Tab{"cast-4", "Cast 4"} << Tab{"cast-5", "Cast 5"};
        QCOMPARE(workspace.tabs(), expected);
        QCOMPARE(workspace.activeTabID(), QStringLiteral("cast-5"));

        // Read through the property system as QML would: each tab arrives as a map with "id" and
        // "label" keys.
        const QVariantMap last = workspace.property("tabs").toList().constLast().toMap();
        QCOMPARE(last.value("id").toString(), QStringLiteral("cast-5"));
        QCOMPARE(last.value("label").toString(), QStringLiteral("Cast 5"));
    }

    // Equality needs both id and label to match, and the label comparison is case sensitive ("Lex"
    // differs from "LEX").
    void tabsAreEqualOnlyWhenBothFieldsAre()
    {
        QVERIFY((Tab{"lex", "Lex"} == Tab{"lex", "Lex"}));
        QVERIFY(!(Tab{"lex", "Lex"} == Tab{"lex", "LEX"}));
        QVERIFY(!(Tab{"lex", "Lex"} == Tab{"os", "Lex"}));
    }

    void selectingTheActiveCastAgainChangesNothing()
    {
        WorkspaceViewModel workspace;
        // The spy counts change signals: re-selecting "os", already active, must emit none; moving
        // to "lex" emits exactly one and leaves the tab list untouched.
        QSignalSpy active(&workspace, &WorkspaceViewModel::activeTabIDChanged);
        workspace.setActiveTabID(QStringLiteral("os"));
        QCOMPARE(active.size(), 0);
        workspace.setActiveTabID(QStringLiteral("lex"));
        QCOMPARE(active.size(), 1);
        QCOMPARE(workspace.tabs(), initialTabs());
    }

    void aHundredNewCastsNeverRepeatAnId()
    {
        WorkspaceViewModel workspace;
        for (int i = 0; i < 100; ++i)
            workspace.addNewTab();
        // Three starting tabs plus 100 added gives 103; a set of 103 IDs shows none repeated.
        QCOMPARE(workspace.tabs().size(), 103);
        QSet<QString> ids;
        for (const Tab &tab : workspace.tabs())
            ids.insert(tab.id);
        QCOMPARE(ids.size(), 103);
        QCOMPARE(workspace.tabs().at(3).id, QStringLiteral("cast-4"));
        // The numbering runs without gaps from 4 up to 103.
        QCOMPARE(workspace.tabs().constLast(), (Tab{"cast-103", "Cast 103"}));
        QCOMPARE(workspace.activeTabID(), QStringLiteral("cast-103"));
    }
};

DZ_TEST(WorkspaceViewModelTest)

// The bar loaded alone with a view model handed in by the host.
class WorkspaceTabsViewTest : public QObject
{
    Q_OBJECT

    static QQuickItem *plate(const QmlScene &scene, const QString &id)
    {
        // Returns null when no pill with that objectName exists yet.
        QQuickItem *pill = scene.find(QStringLiteral("tabPill_") + id);
        return pill ? pill->property("background").value<QQuickItem *>() : nullptr;
    }
    static bool looksActive(const QmlScene &scene, const QString &id)
    {
        QQuickItem *pill = scene.find(QStringLiteral("tabPill_") + id);
        const auto *title = pill->property("contentItem").value<QQuickItem *>();
        // Exact comparisons, so a plate still fading in counts as neither active nor inactive.
        return plate(scene, id)->opacity() == 1.0 && title->property("font").value<QFont>().weight() == QFont::DemiBold;
    }
    static bool looksInactive(const QmlScene &scene, const QString &id)
    {
        QQuickItem *pill = scene.find(QStringLiteral("tabPill_") + id);
        const auto *title = pill->property("contentItem").value<QQuickItem *>();
        return plate(scene, id)->opacity() == 0.0 && title->property("font").value<QFont>().weight() == QFont::Normal;
    }

private slots:
    void pillsNewCastAndSelection()
    {
        WorkspaceViewModel workspace;
        // A 640×36 scene, so the bar's width and height can be checked against the window.
        QmlScene scene("WorkspaceTabs { objectName: 'bar'; width: 640 }", {640, 36}, QColor(0x14, 0x14, 0x24));
        QVERIFY_SCENE(scene);
        // The model arrives after loading, so the pills appear later; hence QTRY_VERIFY below
        // rather than a plain check.
        scene.root()->setProperty("workspace", QVariant::fromValue(&workspace));
        QQuickItem *bar = scene.find("bar");
        QCOMPARE(bar->height(), 36.0);
        for (const QString id : {"os", "lex", "universe"})
            QTRY_VERIFY(scene.find(QStringLiteral("tabPill_") + id));
        QVERIFY(looksActive(scene, "os"));
        QVERIFY(looksInactive(scene, "lex"));
        // Positions are only meaningful once layout has settled.
        QVERIFY(scene.waitForLayout());
        QQuickItem *first = scene.find("tabPill_os");
        QCOMPARE(first->mapToItem(bar, QPointF(0, 0)).x(), 16.0);

        // The new-cast button sits at the far trailing end.
        QQuickItem *newCast = scene.find("newCastButton");
        // The button's right edge lands at 640 − 16 = 624, mirroring the 16 px leading margin of
        // the first pill.
        QCOMPARE(newCast->mapToItem(bar, QPointF(newCast->width(), 0)).x(), 640.0 - 16);

        scene.click(QmlScene::centreOf(newCast));
        scene.click(QmlScene::centreOf(newCast));
        // Two clicks add cast-4 and cast-5, and the later one is active.
        QCOMPARE(workspace.activeTabID(), QStringLiteral("cast-5"));
        QTRY_VERIFY(scene.find("tabPill_cast-5"));
        QVERIFY(looksActive(scene, "cast-5"));
        QVERIFY(looksInactive(scene, "os"));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/WorkspaceTabs.png")));

        QSignalSpy active(&workspace, &WorkspaceViewModel::activeTabIDChanged);
        // Clicking the already active pill must not emit a change, matching the model case above.
        scene.click(QmlScene::centreOf(scene.find("tabPill_cast-5")));
        QCOMPARE(active.size(), 0);
        QVERIFY(looksActive(scene, "cast-5"));

        // A pill click eases the plate in rather than snapping.
        scene.click(QmlScene::centreOf(scene.find("tabPill_lex")));
        QCOMPARE(workspace.activeTabID(), QStringLiteral("lex"));
        QCOMPARE(workspace.tabs().size(), 5);
        // Right after the click the plate is still below full opacity, showing an animation; the
        // QTRY checks then wait for it to finish.
        QVERIFY(plate(scene, "lex")->opacity() < 1.0);
        QTRY_VERIFY(looksActive(scene, "lex"));
        QTRY_VERIFY(looksInactive(scene, "cast-5"));
    }

    void createdInQmlAndAHundredCastsScroll()
    {
        // Here QML creates its own model inline, and the test reads it back through the
        // "workspace" property.
        QmlScene scene("WorkspaceTabs { objectName: 'bar'; width: 480; workspace: WorkspaceViewModel {} }",
                       {480, 36}, QColor(0x14, 0x14, 0x24));
        QVERIFY_SCENE(scene);
        auto *workspace = scene.root()->property("workspace").value<WorkspaceViewModel *>();
        QVERIFY(workspace);
        QQuickItem *newCast = scene.find("newCastButton");
        for (int i = 0; i < 100; ++i)
            scene.click(QmlScene::centreOf(newCast));
        QCOMPARE(workspace->tabs().size(), 103);
        QCOMPARE(workspace->activeTabID(), QStringLiteral("cast-103"));
        // The newest cast is scrolled into view, left of the button.
        QQuickItem *bar = scene.find("bar");
        QQuickItem *newest = nullptr;
        // The assignment sits in extra parentheses so QTRY_VERIFY retries until the pill exists
        // and keeps the pointer.
        QTRY_VERIFY((newest = scene.find("tabPill_cast-103")));
        QVERIFY(scene.waitForLayout());
        const auto rightOfNewest = [&] { return newest->mapToItem(bar, QPointF(newest->width(), 0)).x(); };
        // Half a pixel of slack absorbs fractional layout positions; on failure the actual right
        // edge is printed.
        QTRY_VERIFY2(rightOfNewest() <= newCast->mapToItem(bar, QPointF(0, 0)).x() + 0.5,
                     qPrintable(QString::number(rightOfNewest())));
        QVERIFY(newest->mapToItem(bar, QPointF(0, 0)).x() >= 16);
        // The button stays pinned at 480 − 16 = 464 however many pills the bar holds.
        QCOMPARE(newCast->mapToItem(bar, QPointF(newCast->width(), 0)).x(), 480.0 - 16);
    }
};

DZ_TEST(WorkspaceTabsViewTest)

#include "tst_WorkspaceTabs.moc"
