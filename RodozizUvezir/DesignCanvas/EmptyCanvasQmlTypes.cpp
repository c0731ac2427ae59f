#include "Core/QmlEnvironment.h"
#include "DesignCanvas/DefineBlockState.h"
#include "DesignCanvas/DesignerWorkflowStripState.h"
#include "DesignCanvas/GhostPreviewState.h"
#include "DesignCanvas/ThinkingBrainItem.h"
#include "DesignProjects/LiveDesignService.h"

#include <QQmlEngine>

namespace {

// The empty canvas's views, the brief block and the live ghost: their types
// are there as soon as the library is, like the plane's own.
void registerEmptyCanvasQmlTypes()
{
    using QmlEnvironment::moduleUri;
    qmlRegisterType<ThinkingBrainItem>(moduleUri, 1, 0, "ThinkingBrainItem");
    qmlRegisterType<DesignerWorkflowStripState>(moduleUri, 1, 0, "DesignerWorkflowStripState");
    qmlRegisterType<DefineBlockState>(moduleUri, 1, 0, "DefineBlockState");
    qmlRegisterType<GhostPreviewState>(moduleUri, 1, 0, "GhostPreviewState");
    qmlRegisterUncreatableType<LiveDesignService>(moduleUri, 1, 0, "LiveDesignService",
                                                  QStringLiteral("made by the application"));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerEmptyCanvasQmlTypes)
