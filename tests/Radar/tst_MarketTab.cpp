/*
 * Checks that the soul dashboard sheet, opened with its initial tab set to market, lands on a
 * Market tab placed last and shows the radar page, which fills the window and holds a card from
 * the registry fixture. The page is rebuilt from the files each time the user comes back to the
 * tab. The scene is built from an inline QML string.
 */
#include "RadarRig.h"

#include "Souls/DriftFixture.h"

#include "Core/QmlScene.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "Models/ModelsQmlTypes.h"
#include "Souls/SoulDashboardSheetModel.h"
#include "Souls/SoulsQmlTypes.h"

#include <QTest>

using namespace RadarRig;

// The soul dashboard's Market tab hosts the market radar page.
class MarketTabTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The QML types and the drift bridge must be registered before any scene string that names
        // SoulDashboardSheet or DriftBridgeService can load.
        registerSoulsQmlTypes();
        registerModelsQmlTypes();
        DriftFixture::appDriftBridge();
    }

    void anInitialMarketTabOpensThePage()
    {
        clearRadar();
        writeRegistry({QJsonObject{{"id", "acme"}, {"name", "Acme"}}});
        QmlScene scene("Item { width: 1100; height: 800\n  SoulDashboardSheet { objectName: 'sheet'; "
                       "agentID: 'designer'; initialTab: 'market'; driftBridge: DriftBridgeService } }",
                       {1100, 800});
        QVERIFY_SCENE(scene);
        QObject *sheet = scene.find<QObject>("sheet");
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *model = sheet->property("model").value<SoulDashboardSheetModel *>();
        QCOMPARE(model->currentTab(), "Market");
        QCOMPARE(model->tabs().constLast(), "Market");
        QVERIFY(model->tabs().indexOf("Market") > model->tabs().indexOf("Briefs"));
        QQuickItem *content = scene.window().contentItem();
        QTRY_VERIFY(visibleItem(content, "radarTitle"));
        QTRY_VERIFY(visibleItem(content, "card-acme"));
        QQuickItem *page = QmlScene::itemBelow(content, "page");
        // The page must take at least 900 by 600 of the 1100 by 800 window.
        QVERIFY(page->width() >= 900 && page->height() >= 600);

        // Another tab and back: a new page that reads the files again.
        writeRegistry({QJsonObject{{"id", "beta"}, {"name", "Beta"}}});
        // The registry was rewritten before leaving the tab, so card-beta on return proves the
        // page read the files again rather than being kept.
        scene.click(QmlScene::centreOf(QmlScene::itemBelow(content, "tab-Soul")));
        QTRY_VERIFY(!visibleItem(content, "radarTitle"));
        scene.click(QmlScene::centreOf(QmlScene::itemBelow(content, "tab-Market")));
        QTRY_VERIFY(visibleItem(content, "card-beta"));
    }
};
DZ_TEST(MarketTabTest)

#include "tst_MarketTab.moc"
