#include "SoulsQmlTypes.h"

#include "Souls/AgentSoulEditorController.h"

#include <QQmlEngine>

void registerSoulsQmlTypes()
{
    static const int registered =
        qmlRegisterType<AgentSoulEditorController>("RodozizUvezir", 1, 0, "AgentSoulEditorController");
    Q_UNUSED(registered);
}
