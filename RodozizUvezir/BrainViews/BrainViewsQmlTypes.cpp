/*
 * Registers the brain-view classes with QML under the shared module URI, once, as soon as the
 * library is loaded. Most are plain creatable types, and four are singletons. The two page
 * profiles are handed out as their shared C++ instances with C++ ownership, so the engine never
 * deletes them. The two text classes get a fresh object each time an engine asks.
 */
#include "BrainViews/ActivityBars.h"
#include "BrainViews/AppleBrainBridge.h"
#include "BrainViews/AppleBrainWebBridge.h"
#include "BrainViews/BrainConsoleData.h"
#include "BrainViews/BrainConsoleModel.h"
#include "BrainViews/BrainConsoleTexts.h"
#include "BrainViews/BrainGrowingBridge.h"
#include "BrainViews/BrainPageProfile.h"
#include "BrainViews/BrainRoomBridge.h"
#include "BrainViews/BrainViewTexts.h"
#include "BrainViews/LineageBridge.h"
#include "BrainViews/LineageSourceConnector.h"
#include "BrainViews/OpenBrainBridge.h"
#include "BrainViews/OpenBrainModel.h"
#include "BrainViews/OpenBrainPageProfile.h"
#include "BrainViews/OsBrainModel.h"
#include "BrainViews/TwinBridge.h"
#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

namespace {

void registerBrainViewsQmlTypes()
{
    // A function-local static initialised by a lambda runs the registrations exactly once, even if
    // this function is called again.
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<BrainRoomBridge>(moduleUri, 1, 0, "BrainRoomBridge");
        qmlRegisterType<AppleBrainBridge>(moduleUri, 1, 0, "AppleBrainBridge");
        qmlRegisterType<ActivityBars>(moduleUri, 1, 0, "ActivityBars");
        qmlRegisterType<OsBrainModel>(moduleUri, 1, 0, "OsBrainModel");
        qmlRegisterType<LineageBridge>(moduleUri, 1, 0, "LineageBridge");
        qmlRegisterType<LineageSourceConnector>(moduleUri, 1, 0, "LineageSourceConnector");
        qmlRegisterType<BrainGrowingBridge>(moduleUri, 1, 0, "BrainGrowingBridge");
        qmlRegisterType<TwinBridge>(moduleUri, 1, 0, "TwinBridge");
        qmlRegisterType<OpenBrainModel>(moduleUri, 1, 0, "OpenBrainModel");
        qmlRegisterType<OpenBrainBridge>(moduleUri, 1, 0, "OpenBrainBridge");
        // Same pattern as the BrainPageProfile singleton: the process-wide instance from shared(),
        // not a new object per engine.
        qmlRegisterSingletonType<OpenBrainPageProfile>(moduleUri, 1, 0, "OpenBrainPageProfile",
                                                       [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                           auto *profile = &OpenBrainPageProfile::shared();
                                                           QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
                                                           return profile;
                                                       });
        qmlRegisterType<AppleBrainWebBridge>(moduleUri, 1, 0, "AppleBrainWebBridge");
        qmlRegisterType<BrainConsoleData>(moduleUri, 1, 0, "BrainConsoleData");
        qmlRegisterType<BrainConsoleModel>(moduleUri, 1, 0, "BrainConsoleModel");
        qmlRegisterSingletonType<BrainConsoleTexts>(moduleUri, 1, 0, "BrainConsoleTexts",
                                                    [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                        // Every invokable of the text classes is static, so
                                                        // a separate instance per engine holds no state. The
                                                        // engine owns that instance and deletes it.
                                                        return new BrainConsoleTexts;
                                                    });
        qmlRegisterSingletonType<BrainViewTexts>(moduleUri, 1, 0, "BrainViewTexts",
                                                 [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                     return new BrainViewTexts;
                                                 });
        qmlRegisterSingletonType<BrainPageProfile>(moduleUri, 1, 0, "BrainPageProfile",
                                                   [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                       auto *profile = &BrainPageProfile::shared();
                                                       // Without C++ ownership the engine would delete the
                                                       // singleton when it goes, while shared() and the
                                                       // shutdown routine still refer to it.
                                                       QJSEngine::setObjectOwnership(profile, QJSEngine::CppOwnership);
                                                       return profile;
                                                   });
        return true;
    }();
    // Only marks the static as used; its value is never read.
    Q_UNUSED(registered);
}

} // namespace

// The brain views are built from the main window's layout, whose host does
// not know them: their types are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerBrainViewsQmlTypes)
