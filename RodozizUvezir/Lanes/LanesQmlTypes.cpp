/*
 * Registers the two lane services as QML singletons and their state enumerations as uncreatable
 * types, all under the same module name and version.
 */
#include "LanesQmlTypes.h"

#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"

#include <QQmlEngine>

namespace {

// QML files reach these types with `import RodozizUvezir 1.0`.
constexpr char moduleUri[] = "RodozizUvezir";
constexpr int major = 1;
constexpr int minor = 0;

} // namespace

void registerLanesQmlTypes(AppleIntelligenceService &onDevice, BundledLLMService &bundled)
{
    // The registration must happen before any QML file that imports the module is loaded. The
    // engine uses the given object and does not take ownership of it.
    qmlRegisterSingletonInstance(moduleUri, major, minor, "AppleIntelligenceService", &onDevice);
    qmlRegisterSingletonInstance(moduleUri, major, minor, "BundledLLMService", &bundled);
    // Only the enumerations become visible; the string is the error QML reports if a file tries to
    // create one.
    qmlRegisterUncreatableMetaObject(AppleIntelligenceAvailability::staticMetaObject, moduleUri, major, minor,
                                     "AppleIntelligenceAvailability",
                                     QStringLiteral("AppleIntelligenceAvailability is a value of the service"));
    qmlRegisterUncreatableMetaObject(BundledLLMLoadState::staticMetaObject, moduleUri, major, minor,
                                     "BundledLLMLoadState",
                                     QStringLiteral("BundledLLMLoadState is a value of the service"));
}
