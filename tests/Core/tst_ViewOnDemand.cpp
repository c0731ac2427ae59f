#include "support/TestMain.h"

#include "QmlScene.h"

#include <QQmlComponent>
#include <QTest>

#include <memory>

namespace {

QByteArray sceneWith(const QByteArray &typeName)
{
    return "Item { property alias onDemand: onDemand\n"
           "  ViewOnDemand { id: onDemand; owner: \"Scene\"; typeName: \"" + typeName + "\" } }";
}

QObject *onDemandOf(const QmlScene &scene)
{
    return scene.root()->property("onDemand").value<QObject *>();
}

QQmlComponent *componentOf(const QmlScene &scene)
{
    return onDemandOf(scene)->property("component").value<QQmlComponent *>();
}

} // namespace

class ViewOnDemandTest : public QObject
{
    Q_OBJECT

private slots:
    // Nothing is read until the view is wanted; from then on the same
    // component stays, through a garbage collection and after it is no
    // longer wanted, and it makes the named view.
    void theViewLoadsWhenFirstWantedAndStays()
    {
        QmlScene scene(sceneWith("DazerorInlineError"));
        QVERIFY_SCENE(scene);
        QVERIFY(!componentOf(scene));

        onDemandOf(scene)->setProperty("wanted", true);
        QQmlComponent *component = componentOf(scene);
        QVERIFY(component);
        QCOMPARE(component->status(), QQmlComponent::Ready);
        QVERIFY(component->url().path().endsWith("/Core/DazerorInlineError.qml"));

        scene.engine().collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        onDemandOf(scene)->setProperty("wanted", false);
        QCOMPARE(componentOf(scene), component);
        std::unique_ptr<QObject> made(component->create());
        QVERIFY(qobject_cast<QQuickItem *>(made.get()));
    }

    // A view this build does not have leaves the place empty, quietly.
    void aMissingViewLeavesNothing()
    {
        QmlScene scene(sceneWith("NoSuchView"));
        QVERIFY_SCENE(scene);
        QTest::failOnWarning(QRegularExpression("."));
        onDemandOf(scene)->setProperty("wanted", true);
        QVERIFY(!componentOf(scene));
    }
};

DZ_TEST(ViewOnDemandTest)
#include "tst_ViewOnDemand.moc"
