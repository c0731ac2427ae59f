/*
 * Registers the four orchestration view types with QML under the studio's module URI as version
 * 1.0, once per process, however often it is called.
 */
#include "OrchestrationQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Orchestration/OrchestrationAgentsModel.h"
#include "Orchestration/OrchestrationPageState.h"
#include "Orchestration/OrchestrationTrainingModel.h"
#include "Orchestration/OrchestrationWorkflowsModel.h"

#include <QQmlEngine>

void registerOrchestrationQmlTypes()
{
    // A function-local static runs its initializer only on the first call, and the language makes
    // concurrent first calls wait for it, so no type is registered twice.
    static const bool registered = [] {
        const char *uri = QmlEnvironment::moduleUri;
        qmlRegisterType<OrchestrationPageState>(uri, 1, 0, "OrchestrationPageState");
        qmlRegisterType<OrchestrationAgentsModel>(uri, 1, 0, "OrchestrationAgentsModel");
        qmlRegisterType<OrchestrationTrainingModel>(uri, 1, 0, "OrchestrationTrainingModel");
        qmlRegisterType<OrchestrationWorkflowsModel>(uri, 1, 0, "OrchestrationWorkflowsModel");
        return true;
    }();
    Q_UNUSED(registered);
}
