/*
 * Registers the design plane's QML types under the studio's module, once per process. The
 * function-local static runs its lambda only on the first call, so a later explicit call after the
 * constructor function has run does nothing. Creatable types come first. Three uncreatable ones
 * follow, which QML can name only as property types. The canvas profile is registered as a
 * singleton.
 */
#include "DesignPlaneQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignCanvas/CanvasWheelGate.h"
#include "DesignCanvas/ComponentPaletteModel.h"
#include "DesignCanvas/ComponentThumbnailPage.h"
#include "DesignCanvas/DesignCanvasProfile.h"
#include "DesignCanvas/DesignPageBridge.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignCanvas/DesignToolbarModel.h"
#include "DesignProjects/DesignToolbarState.h"

#include <QQmlEngine>

void registerDesignPlaneQmlTypes()
{
    // A static initialised from a lambda runs it exactly once under C++ rules, even with
    // concurrent callers; the bool exists only to carry that guarantee.
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<DesignPageBridge>(moduleUri, 1, 0, "DesignPageBridge");
        qmlRegisterType<CanvasWheelGate>(moduleUri, 1, 0, "CanvasWheelGate");
        qmlRegisterType<DesignPlaneState>(moduleUri, 1, 0, "DesignPlaneState");
        qmlRegisterType<DesignToolbarModel>(moduleUri, 1, 0, "DesignToolbarModel");
        qmlRegisterType<ComponentPaletteModel>(moduleUri, 1, 0, "ComponentPaletteModel");
        qmlRegisterType<ComponentThumbnailPage>(moduleUri, 1, 0, "ComponentThumbnailPage");
        qmlRegisterUncreatableType<ComponentTileModel>(moduleUri, 1, 0, "ComponentTileModel",
                                                       QStringLiteral("made by the palette"));
        qmlRegisterUncreatableType<BlockRecommender>(moduleUri, 1, 0, "BlockRecommender",
                                                     QStringLiteral("made by the application"));
        qmlRegisterUncreatableType<DesignToolbarState>(moduleUri, 1, 0, "DesignToolbarState",
                                                       QStringLiteral("made by the application"));
        qmlRegisterSingletonType<DesignCanvasProfile>(moduleUri, 1, 0, "DesignCanvasProfile",
                                                      [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                          // The singleton is the process-wide shared profile,
                                                          // not a new object; marking it C++-owned keeps the
                                                          // QML engine from deleting it when the engine goes
                                                          // away.
                                                          auto *profile = &DesignCanvasProfile::shared();
                                                          QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
                                                          return profile;
                                                      });
        return true;
    }();
    // Keeps the compiler from warning about a variable that is never read.
    Q_UNUSED(registered);
}

// The chat pane's card builds the plane from a layout that does not know it:
// its types are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerDesignPlaneQmlTypes)
