#include "CaptureQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Capture/CameraFrameView.h"
#include "Capture/CaptureBrowserModel.h"
#include "Capture/TagCaptureSheetText.h"

#include <QQmlEngine>

void registerCaptureQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<CaptureBrowserModel>(QmlEnvironment::moduleUri, 1, 0, "CaptureBrowserModel");
        qmlRegisterType<CameraFrameView>(QmlEnvironment::moduleUri, 1, 0, "CameraFrameView");
        qmlRegisterSingletonType<TagCaptureSheetText>(QmlEnvironment::moduleUri, 1, 0, "TagCaptureSheetText",
                                                      [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                          return new TagCaptureSheetText;
                                                      });
        return true;
    }();
    Q_UNUSED(registered);
}
