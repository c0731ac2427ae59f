/*
 * Checks that the QML singletons registered by registerLanesQmlTypes reflect the live state of an
 * AppleIntelligenceService and a BundledLLMService. The on-device service is driven through a fake
 * model in steps: a probe, a failed respond, and a changed availability. A QML object then binds
 * properties to both services. Its values are checked before and after a second probe, so the test
 * shows both the bindings' first reads and their updates.
 */
#include "support/TestMain.h"

#include "FakeSystemLanguageModel.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/LanesQmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <QCoro/QCoroTask>

class LanesQmlTypesTest : public QObject
{
    Q_OBJECT
private slots:
    void screensReadBothLanesState()
    {
        auto model = FakeSystemLanguageModel::make();
        AppleIntelligenceService onDevice(model);
        BundledLLMService bundled;
        onDevice.probeAvailability();
        // The fake fails the next response, so awaiting respond leaves the crash message as
        // lastError, which the QML reads at the first check.
        model->fail(QStringLiteral("The model crashed."));
        QCoro::waitFor(onDevice.respond(QStringLiteral("x")));
        // Availability changes only in the model; the service keeps reporting available until it
        // is probed again.
        model->modelAvailability =
            SystemLanguageModel::Availability::unavailable(SystemLanguageModel::UnavailableReason::ModelNotReady);

        QQmlEngine engine;
        // The import path lets the RodozizUvezir module used by the inline QML resolve from
        // resources.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        registerLanesQmlTypes(onDevice, bundled);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport RodozizUvezir\nQtObject {\n"
            "  property string reason: AppleIntelligenceService.availability.reason\n"
            "  property bool unavailable: AppleIntelligenceService.availability.kind"
            "    === AppleIntelligenceAvailability.Unavailable\n"
            "  property bool available: AppleIntelligenceService.isAvailable\n"
            "  property var error: AppleIntelligenceService.lastError\n"
            "  property bool bundledReady: BundledLLMService.state.kind === BundledLLMLoadState.Ready\n"
            "  property bool bundledAvailable: BundledLLMService.isAvailable\n"
            "  property bool bundledHasNoError: BundledLLMService.lastError === undefined\n"
            "}",
            QUrl(QStringLiteral("file:///tests/Lanes/Probe.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("error").toString(), QStringLiteral("The model crashed."));
        QVERIFY(object->property("available").toBool());
        QVERIFY(!object->property("unavailable").toBool());

        // Re-probing picks up ModelNotReady; the bound properties update without recreating the
        // object, and lastError reads as invalid afterwards.
        onDevice.probeAvailability();
        QCOMPARE(object->property("reason").toString(), QStringLiteral("modelNotReady"));
        QVERIFY(object->property("unavailable").toBool());
        QVERIFY(!object->property("available").toBool());
        QVERIFY(!object->property("error").isValid());

        // A freshly constructed bundled service reads as Ready, available and with an undefined
        // lastError.
        QVERIFY(object->property("bundledReady").toBool());
        QVERIFY(object->property("bundledAvailable").toBool());
        QVERIFY(object->property("bundledHasNoError").toBool());
    }
};

DZ_TEST(LanesQmlTypesTest)
#include "tst_LanesQmlTypes.moc"
