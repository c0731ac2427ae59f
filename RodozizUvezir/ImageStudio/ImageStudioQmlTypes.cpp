#include "ComfyStudioModel.h"
#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

namespace {

void registerImageStudioQmlTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<ComfyConnectionState>();
        qRegisterMetaType<ComfyImageResult>();
        qmlRegisterType<ComfyStudioModel>(QmlEnvironment::moduleUri, 1, 0, "ComfyStudioModel");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The studio screen makes its own model, so the type is there as soon as the
// library is.
Q_CONSTRUCTOR_FUNCTION(registerImageStudioQmlTypes)
