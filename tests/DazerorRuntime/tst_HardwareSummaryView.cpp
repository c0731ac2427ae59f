/*
 * Loads HardwareSummaryView.qml through a QQmlEngine with the core QML types registered. It passes
 * a HardwareProfile as the initial "profile" property, then checks the texts of the view's visible
 * child items in order, once without an ANE and once with one.
 */
#include "support/TestMain.h"

#include "Core/CoreQmlTypes.h"
#include "DazerorRuntime/HardwareProfile.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace Dazeror;

class HardwareSummaryViewTest : public QObject
{
    Q_OBJECT
private slots:
    void showsTheProfileFields_data()
    {
        QTest::addColumn<bool>("ane");
        QTest::newRow("without a neural engine") << false;
        QTest::newRow("with one") << true;
    }
    void showsTheProfileFields()
    {
        QFETCH(bool, ane);
        QQmlEngine engine;
        registerCoreQmlTypes(engine);
        // Lets the component's own QML imports resolve from the qrc:/qt/qml resource tree.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl("qrc:/qt/qml/RodozizUvezir/DazerorRuntimeUI/HardwareSummaryView.qml"));
        std::unique_ptr<QObject> view(component.createWithInitialProperties(
            {{"profile", QVariant::fromValue(HardwareProfile{"Ryzen 7", 8, 32, std::nullopt, false, ane, "x86_64"})}}));
        // On a failed load, the component's error string is printed with the failure.
        QVERIFY2(view, qPrintable(component.errorString()));

        QStringList shown;
        // The root object is cast to QQuickItem. Hidden children are skipped, so the last
        // separator and the "ANE" label must be invisible when ane is false.
        for (QQuickItem *child : qobject_cast<QQuickItem *>(view.get())->childItems()) {
            if (child->isVisible())
                shown << child->property("text").toString();
        }
        QStringList expected = {"Ryzen 7", "·", "8 cores", "·", "32 GB RAM"};
        if (ane)
            expected << "·" << "ANE";
        QCOMPARE(shown, expected);
    }
};

DZ_TEST(HardwareSummaryViewTest)
#include "tst_HardwareSummaryView.moc"
