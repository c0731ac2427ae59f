/*
 * Registers the module's C++ types with QML once per process, and installs the icon image provider
 * on each engine passed in. The first call to registerCoreQmlTypes runs prepareProcess through a
 * function-local static. That first call does the process-wide work: choosing the renderer, then
 * registering the singletons, enums and types. Every later call only adds the provider when the
 * engine lacks one. The renderer choice runs before any registration.
 */
#include "CoreQmlTypes.h"

#include "Core/Colours.h"
#include "Core/DazerorIconProvider.h"
#include "Core/DazerorSceneSupport.h"
#include "Core/DazerorThoughtStream.h"
#include "Core/DazerorWireSphereGeometry.h"
#include "Core/LaneIds.h"
#include "Core/NotificationNames.h"
#include "Core/WalletCard.h"
#include "Platform/NotificationCenter.h"

#include <QQmlEngine>

namespace {

constexpr char moduleUri[] = "RodozizUvezir";
constexpr int major = 1;
constexpr int minor = 0;

// The process-wide instance for every engine that asks; the engines never own it.
template<typename T>
void registerShared(const char *name)
{
    qmlRegisterSingletonType<T>(moduleUri, major, minor, name, [](QQmlEngine *, QJSEngine *) -> QObject * {
        QJSEngine::setObjectOwnership(&T::shared(), QJSEngine::CppOwnership);
        return &T::shared();
    });
}

void prepareProcess()
{
    DazerorSceneSupport::useSoftwareRendererWithoutOpenGL();
    registerShared<NotificationCenter>("NotificationCenter");
    registerShared<DazerorThoughtStream>("DazerorThoughtStream");
    registerShared<DazerorSceneSupport>("DazerorSceneSupport");
    qmlRegisterSingletonType(moduleUri, major, minor, "NotificationNames",
                             [](QQmlEngine *, QJSEngine *js) { return js->toScriptValue(NotificationNames::forQml()); });
    qmlRegisterSingletonType(moduleUri, major, minor, "LaneIds",
                             [](QQmlEngine *, QJSEngine *js) { return js->toScriptValue(LaneIds::forQml()); });
    qmlRegisterType<DazerorWireSphereGeometry>(moduleUri, major, minor, "DazerorWireSphereGeometry");
    qmlRegisterUncreatableMetaObject(WalletOrientation::staticMetaObject, moduleUri, major, minor,
                                     "WalletOrientation", QStringLiteral("WalletOrientation is an enumeration"));
    qRegisterMetaType<WalletCard>();
    registerColourTypes();
}

} // namespace

void registerCoreQmlTypes(QQmlEngine &engine)
{
    // A function-local static is initialised exactly once, even with concurrent callers, so the
    // comma expression runs prepareProcess on the first call only.
    static const bool prepared = (prepareProcess(), true);
    Q_UNUSED(prepared);
    // The id check keeps a second engine call from replacing or duplicating the provider; the
    // engine takes ownership of the new provider.
    if (!engine.imageProvider(QLatin1String(DazerorIconProvider::providerId)))
        engine.addImageProvider(QLatin1String(DazerorIconProvider::providerId), new DazerorIconProvider);
}
