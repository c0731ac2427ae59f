#include "SoulsQmlTypes.h"

#include "Souls/AgentSoulEditorController.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/DriftCapturePresenter.h"

#include <QQmlEngine>

void registerSoulsQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<AgentSoulEditorController>("RodozizUvezir", 1, 0, "AgentSoulEditorController");
        qmlRegisterType<DriftCapturePresenter>("RodozizUvezir", 1, 0, "DriftCapturePresenter");
        return true;
    }();
    Q_UNUSED(registered);
}

void registerDriftBridgeSingleton(DriftBridgeService &service)
{
    qmlRegisterSingletonInstance("RodozizUvezir", 1, 0, "DriftBridgeService", &service);
}
