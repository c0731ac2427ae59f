#include "support/TestMain.h"
#include "support/TestFiles.h"

#include "Models/ModelBrowserFixture.h"

#include "Core/QmlScene.h"

#include "App/AppQmlTypes.h"
#include "Core/NotificationNames.h"
#include "Models/ModelsQmlTypes.h"
#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QSignalSpy>

namespace {

// The real layout at the window's minimum size over a plain canvas; the
// drawer's page is a stand-in that counts its instances.
const QByteArray layoutWithCountedPage = R"(
ContentView {
    id: layout
    width: 1280; height: 800
    property int pagesBuilt: 0
    mainCanvas: Component { Rectangle { objectName: "canvas"; color: "white" } }
    setupDrawer: Component {
        SetupDrawer {
            page: Component {
                Rectangle {
                    objectName: "standInPage"
                    color: "lightsteelblue"
                    Component.onCompleted: layout.pagesBuilt++
                }
            }
        }
    }
}
)";

} // namespace

class SetupDrawerTest : public QObject
{
    Q_OBJECT

    static QQuickItem *drawer(QmlScene &scene) { return scene.find("setupDrawer"); }
    static QQuickItem *panel(QmlScene &scene) { return scene.find("setupDrawerPanel"); }
    static bool isOpen(QmlScene &scene) { return scene.root()->property("setupDrawerOpen").toBool(); }
    static QObject *page(QmlScene &scene) { return drawer(scene)->property("currentPage").value<QObject *>(); }

    static void reopenSetup() { NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup); }

    // Opened and slid in all the way.
    static bool openedAndSettled(QmlScene &scene)
    {
        reopenSetup();
        return QTest::qWaitFor([&] { return panel(scene)->x() == 0; }, 5000) && scene.waitForLayout();
    }

    static bool activate(QmlScene &scene)
    {
        scene.window().requestActivate();
        return QTest::qWaitForWindowActive(&scene.window(), 20000);
    }

private slots:
    void initTestCase()
    {
        registerAppQmlTypes();
        registerModelsQmlTypes();
    }

    // A post while open keeps the page; each new opening builds a new one,
    // and a burst of posts builds one.
    void eachOpeningBuildsOnePage()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.root()->property("pagesBuilt").toInt(), 0);
        QVERIFY(!page(scene));

        reopenSetup();
        QVERIFY(isOpen(scene));
        QCOMPARE(scene.root()->property("pagesBuilt").toInt(), 1);
        QPointer<QObject> first = page(scene);
        QVERIFY(first);
        reopenSetup();
        QCOMPARE(page(scene), first.data());
        QCOMPARE(scene.root()->property("pagesBuilt").toInt(), 1);

        QMetaObject::invokeMethod(drawer(scene), "close");
        QVERIFY(!isOpen(scene));
        QTRY_VERIFY(!first);
        for (int i = 0; i < 10; ++i)
            reopenSetup();
        QCOMPARE(scene.root()->property("pagesBuilt").toInt(), 2);
        QVERIFY(page(scene));
    }

    void clicksCloseOnTheDimAndTheCloseButtonOnly()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openedAndSettled(scene));
        // Inside the panel, away from its controls.
        scene.click({240, 600});
        QTest::qWait(100);
        QVERIFY(isOpen(scene));
        // On the dimmed window.
        scene.click({900, 400});
        QVERIFY(!isOpen(scene));
        QTRY_VERIFY(!panel(scene)->isVisible());
        // Closed, the drawer covers nothing: a click there reaches nothing of it.
        QVERIFY(!scene.find("setupDrawerDim")->isVisible());

        QVERIFY(openedAndSettled(scene));
        scene.click(QmlScene::centreOf(scene.find("setupDrawerClose")));
        QVERIFY(!isOpen(scene));
        QCOMPARE(scene.root()->property("pagesBuilt").toInt(), 2);
    }

    void escapeClosesItOnlyWhileOpen()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(activate(scene));
        QObject *escape = scene.find<QObject>("setupDrawerEscape");
        QVERIFY(escape);
        QVERIFY(!escape->property("enabled").toBool());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QVERIFY(!isOpen(scene));

        reopenSetup();
        QVERIFY(escape->property("enabled").toBool());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QVERIFY(!isOpen(scene));
        QVERIFY(!escape->property("enabled").toBool());
    }

    // At the window's minimum the panel keeps its width and the full
    // height; the page fills it. Without the setup screen in this build the
    // drawer holds its placeholder page.
    void panelAtTheMinimumWindowHoldsThePlaceholder()
    {
        QmlScene scene("ContentView { width: 1280; height: 800;"
                       " mainCanvas: Component { Rectangle { color: 'white' } } }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        QCOMPARE(drawer(scene)->property("pageName").toString(), QStringLiteral("SetupPlaceholder"));
        QVERIFY(openedAndSettled(scene));
        QCOMPARE(panel(scene)->size(), QSizeF(480, 800));
        QQuickItem *placeholder = scene.find("setupPlaceholder");
        QVERIFY(placeholder);
        QCOMPARE(placeholder->size(), QSizeF(480, 800));
        QVERIFY(scene.find("setupDrawerDim")->isVisible());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/SetupDrawer-placeholder.png"));
    }

    void pageThatFailsToLoadIsLoggedAndTheDrawerStillWorks()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QQmlComponent broken(&scene.engine());
        broken.setData("import QtQuick\nNoSuchPage {}\n", QUrl(QStringLiteral("file:///tests/App/BrokenPage.qml")));
        QCOMPARE(broken.status(), QQmlComponent::Error);
        drawer(scene)->setProperty("pageName", QStringLiteral("BrokenPage"));
        drawer(scene)->setProperty("page", QVariant::fromValue(&broken));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[SetupDrawer\\] BrokenPage does not load"));
        QVERIFY(openedAndSettled(scene));
        QVERIFY(!page(scene));
        QVERIFY(scene.find("setupDrawerDim")->isVisible());
        QVERIFY(scene.find("setupDrawerClose")->isVisible());
        scene.click(QmlScene::centreOf(scene.find("setupDrawerClose")));
        QVERIFY(!isOpen(scene));
        drawer(scene)->setProperty("page", QVariant::fromValue<QObject *>(nullptr));
    }

    // Escape is held while an open layer holds a view; the frontmost of
    // them owns it.
    void holdsEscapeFollowsOpenLayersWithViews()
    {
        QmlScene scene("ContentView { width: 1280; height: 800;"
                       " mainCanvas: Component { Rectangle { color: 'white' } } }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *layout = scene.root();
        QCOMPARE(layout->property("holdsEscape").toBool(), false);

        reopenSetup();
        QCOMPARE(layout->property("holdsEscape").toBool(), true);
        QVERIFY(drawer(scene)->property("frontmost").toBool());
        QMetaObject::invokeMethod(drawer(scene), "close");
        QCOMPARE(layout->property("holdsEscape").toBool(), false);

        // A flag whose layer has no view holds nothing.
        NotificationCenter::shared().post(NotificationNames::dazerorOpenOBrain);
        QVERIFY(layout->property("oBrainOpen").toBool());
        QCOMPARE(layout->property("holdsEscape").toBool(), false);

        // With a view there, the overlay over the open drawer owns Escape.
        reopenSetup();
        QQmlComponent overlay(&scene.engine());
        overlay.setData("import QtQuick\nItem { objectName: 'oBrain'; property bool isOpen; property bool frontmost }\n",
                        QUrl(QStringLiteral("file:///tests/App/Overlay.qml")));
        layout->setProperty("osBrainView", QVariant::fromValue(&overlay));
        QTRY_VERIFY(scene.find("oBrain"));
        QCOMPARE(layout->property("holdsEscape").toBool(), true);
        QVERIFY(scene.find("oBrain")->property("frontmost").toBool());
        QVERIFY(!drawer(scene)->property("frontmost").toBool());
        scene.find("oBrain")->setProperty("isOpen", false);
        QVERIFY(drawer(scene)->property("frontmost").toBool());
        layout->setProperty("osBrainView", QVariant::fromValue<QObject *>(nullptr));

        // The recent panel under the drawer takes Escape once the drawer closes.
        layout->setProperty("recentOpen", true);
        QVERIFY(!scene.find("recentPanel")->property("frontmost").toBool());
        QMetaObject::invokeMethod(drawer(scene), "close");
        QVERIFY(scene.find("recentPanel")->property("frontmost").toBool());
        QCOMPARE(layout->property("holdsEscape").toBool(), true);
    }

    // The model browser's greyed row, in a window with the real layout: the
    // browser goes at once, the drawer opens about 0.1 s later and the
    // setup page is asked to focus the row's requirement at about 0.45 s.
    void greyedModelBrowserRowOpensTheDrawer()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        QmlScene scene(R"(
Item {
    width: 1280; height: 800
    ContentView {
        objectName: "layout"
        anchors.fill: parent
        mainCanvas: Component { Rectangle { color: "white" } }
    }
    ModelBrowserSheet {
        objectName: "browser"
        anchors.centerIn: parent
        onCloseRequested: visible = false
    }
}
)",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *browser = scene.find("browser");
        browser->setProperty("catalogService", QVariant::fromValue(fixture.catalog.get()));
        browser->setProperty("installer", QVariant::fromValue(fixture.installer.get()));
        browser->setProperty("ollamaCatalog", QVariant::fromValue(fixture.ollama.get()));
        browser->setProperty("lmStudioCatalog", QVariant::fromValue(fixture.lmStudioCatalog.get()));
        scene.find<ModelBrowserRows>("rows")->setKeyLookup([](const QString &) { return false; });
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = scene.find("title-groq-llama")) && row->isVisible());
        QQuickItem *layout = scene.find("layout");

        QElapsedTimer clock;
        qint64 openedAt = -1;
        qint64 focusedAt = -1;
        QVariantMap focusInfo;
        auto posts = connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                             [&](const QString &name, const QVariantMap &info) {
                                 if (name == NotificationNames::dazerorReopenSetup)
                                     openedAt = clock.elapsed();
                                 if (name == NotificationNames::dazerorFocusSetupAuth) {
                                     focusedAt = clock.elapsed();
                                     focusInfo = info;
                                 }
                             });
        // Where the row rests once the list has laid it out.
        QPoint tap;
        QTRY_VERIFY([&] {
            const QPoint previous = tap;
            tap = QmlScene::centreOf(row);
            return tap == previous && QRect(QPoint(), scene.window().size()).contains(tap);
        }());
        clock.start();
        scene.click(tap);
        QVERIFY(!browser->isVisible());
        QVERIFY(!layout->property("setupDrawerOpen").toBool());
        QTRY_VERIFY(focusedAt >= 0);
        disconnect(posts);
        // Not before their delays, and in order; a loaded machine may run the
        // timers late, so no upper bound.
        QVERIFY2(openedAt >= 90, qPrintable(QString::number(openedAt)));
        QVERIFY2(focusedAt >= 440 && focusedAt > openedAt, qPrintable(QString::number(focusedAt)));
        QCOMPARE(focusInfo, (QVariantMap{{"auth", "groqKey"}}));
        QVERIFY(layout->property("setupDrawerOpen").toBool());
        QTRY_VERIFY(QmlScene::itemBelow(layout, "setupPlaceholder"));
    }
};

DZ_TEST(SetupDrawerTest)
#include "tst_SetupDrawer.moc"
