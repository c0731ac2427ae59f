#include "support/TestMain.h"
#include "support/WindowFocus.h"
#include "support/TestFiles.h"

#include "Models/ModelBrowserFixture.h"

#include "Core/QmlScene.h"
#include "WheelCounting.h"

#include "App/AppQmlTypes.h"
#include "Core/NotificationNames.h"
#include "Models/ModelsQmlTypes.h"
#include "Platform/NotificationCenter.h"
#include "Setup/SetupViewModel.h"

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
        return WindowFocus::activate(&scene.window());
    }

private slots:
    void initTestCase()
    {
        registerAppQmlTypes();
        registerModelsQmlTypes();
        // The page's keys stay in this test: the session's keyring belongs
        // to the tests that take its lock.
        SetupViewModel::seams().keyStore = {[](const QString &) { return std::optional<QString>(); },
                                            [](const QString &, const QString &) { return true; },
                                            [](const QString &) { return true; }};
    }

    static qreal ringWidth(QQuickItem *card)
    {
        return QmlScene::itemBelow(card, "flashRing")->property("border").value<QObject *>()->property("width").toReal();
    }

    // A post while open keeps the page; each new opening builds a new one,
    // and a burst of posts builds one.
    void eachOpeningBuildsOnePage()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.root()->property("pagesBuilt").toInt(), 0);
        // Out of sight until first opened, so the drawer itself is not built yet.
        QVERIFY(!drawer(scene));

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

    // A wheel over the open drawer, on its panel or on the dimmed window,
    // stays in it: what lies beneath does not scroll. Closed, the wheel
    // reaches the canvas again.
    void wheelsStayInTheOpenDrawer()
    {
        using namespace WheelCounting;
        QmlScene scene(QByteArray("ContentView { width: 1280; height: 800\n") + countingCanvas
                           + "  setupDrawer: Component { SetupDrawer { page: Component { Item {} } } } }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        QObject *canvas = scene.find<QObject>("canvas");
        QVERIFY(openedAndSettled(scene));
        wheelAt(scene.window(), {240, 600});
        wheelAt(scene.window(), {900, 400});
        QCOMPARE(canvas->property("wheels").toInt(), 0);

        scene.root()->setProperty("setupDrawerOpen", false);
        QTRY_VERIFY(!panel(scene)->isVisible() && !scene.find("setupDrawerDim")->isVisible());
        wheelAt(scene.window(), {900, 400});
        QCOMPARE(canvas->property("wheels").toInt(), 1);
    }

    void escapeClosesItOnlyWhileOpen()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(activate(scene));
        // Never opened, the drawer is not built: Escape finds nothing of it.
        QVERIFY(!scene.find<QObject>("setupDrawerEscape"));
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QVERIFY(!isOpen(scene));

        reopenSetup();
        QObject *escape = scene.find<QObject>("setupDrawerEscape");
        QVERIFY(escape);
        QVERIFY(escape->property("enabled").toBool());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QVERIFY(!isOpen(scene));
        QVERIFY(!escape->property("enabled").toBool());
    }

    // At the window's minimum the panel keeps its width and the full
    // height; the setup page fills it.
    void panelAtTheMinimumWindowHoldsTheSetupPage()
    {
        QmlScene scene("ContentView { width: 1280; height: 800;"
                       " mainCanvas: Component { Rectangle { color: 'white' } } }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(openedAndSettled(scene));
        QCOMPARE(drawer(scene)->property("pageName").toString(), QStringLiteral("SetupView"));
        QCOMPARE(panel(scene)->size(), QSizeF(480, 800));
        QQuickItem *page = scene.find("setupView");
        QVERIFY(page);
        QCOMPARE(page->size(), QSizeF(480, 800));
        QVERIFY(scene.find("setupDrawerDim")->isVisible());
        QTRY_VERIFY(page->property("viewModel").value<SetupViewModel *>()->onAppearFinished());
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/SetupDrawer-page.png"));
    }

    // Whatever a presentation changed, the next opening starts afresh.
    void eachOpeningStartsFromTheInitialState()
    {
        QmlScene scene("ContentView { width: 1280; height: 800;"
                       " mainCanvas: Component { Rectangle { color: 'white' } } }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        reopenSetup();
        QPointer<SetupViewModel> first = scene.find("setupView")->property("viewModel").value<SetupViewModel *>();
        first->toggleAdvanced();
        first->editKey(SetupViewModel::googleAccount, "AIza-typed");
        first->openSoulDashboard("designer");
        first->setProbedLocal(4);
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", "lmstudio"}});
        QCOMPARE(first->focusedAuthRequirement(), QStringLiteral("lmstudio"));
        QMetaObject::invokeMethod(drawer(scene), "close");
        QTRY_VERIFY(!first);

        reopenSetup();
        SetupViewModel *next = scene.find("setupView")->property("viewModel").value<SetupViewModel *>();
        QVERIFY(next);
        QCOMPARE(next->showAdvanced(), false);
        QCOMPARE(next->googleKey(), QString());
        QVERIFY(!next->showSoulDashboardFor());
        QCOMPARE(next->probedLocal(), 0);
        QCOMPARE(next->focusedAuthRequirement(), QString());
        QVERIFY(!scene.find("advancedSections"));
    }

    void pageThatFailsToLoadIsLoggedAndTheDrawerStillWorks()
    {
        QmlScene scene(layoutWithCountedPage, {1280, 800});
        QVERIFY_SCENE(scene);
        QQmlComponent broken(&scene.engine());
        broken.setData("import QtQuick\nNoSuchPage {}\n", QUrl(QStringLiteral("file:///tests/App/BrokenPage.qml")));
        QCOMPARE(broken.status(), QQmlComponent::Error);
        // The drawer is built at its first opening; the broken page comes with the next.
        reopenSetup();
        QVERIFY(drawer(scene));
        QMetaObject::invokeMethod(drawer(scene), "close");
        QTRY_VERIFY(!page(scene));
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

        // The new page centres the frontier card and rings it, for 1.5 s.
        QQuickItem *page = QmlScene::itemBelow(layout, "setupView");
        QVERIFY(page);
        QQuickItem *card = QmlScene::itemBelow(page, "frontierCard");
        QQuickItem *flickable = QmlScene::itemBelow(page, "setupScroll");
        QTRY_COMPARE(ringWidth(card), 2.5);
        QObject *scrolling = page->findChild<QObject *>("setupScrollAnimation");
        QTRY_VERIFY(!scrolling->property("running").toBool());
        const qreal offCentre = card->mapToItem(flickable, QPointF(0, card->height() / 2)).y() - flickable->height() / 2;
        const qreal contentY = flickable->property("contentY").toReal();
        const qreal highest = flickable->property("contentHeight").toReal() - flickable->height();
        QVERIFY2(qAbs(offCentre) <= 2 || qFuzzyIsNull(contentY) || qAbs(contentY - highest) < 1,
                 qPrintable(QString::number(offCentre)));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/SetupDrawer-focused-frontier.png"));
        QTRY_COMPARE_WITH_TIMEOUT(ringWidth(card), 0.0, 10000);
    }
};

DZ_TEST(SetupDrawerTest)
#include "tst_SetupDrawer.moc"
