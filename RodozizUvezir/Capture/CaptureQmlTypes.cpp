#include "CaptureQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Capture/CaptureBrowserModel.h"

#include <QQmlEngine>

void registerCaptureQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<CaptureBrowserModel>(QmlEnvironment::moduleUri, 1, 0, "CaptureBrowserModel");
        return true;
    }();
    Q_UNUSED(registered);
}
