#include "Core/QmlEnvironment.h"
#include "SideRail/LeftRailModel.h"
#include "SideRail/RailModelBlockModel.h"
#include "SideRail/SetupBarModel.h"
#include "SideRail/SideRailPreference.h"

#include <QQmlEngine>

namespace {

void registerSideRailQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterType<LeftRailModel>(QmlEnvironment::moduleUri, 1, 0, "LeftRailModel");
        qmlRegisterType<RailModelBlockModel>(QmlEnvironment::moduleUri, 1, 0, "RailModelBlockModel");
        qmlRegisterType<SetupBarModel>(QmlEnvironment::moduleUri, 1, 0, "SetupBarModel");
        // One per engine: each reads and writes the one defaults file.
        qmlRegisterSingletonType<SideRailPreference>(QmlEnvironment::moduleUri, 1, 0, "SideRailPreference",
                                                     [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                         return new SideRailPreference;
                                                     });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// A host finds the rail's model by name as soon as the library is loaded.
Q_CONSTRUCTOR_FUNCTION(registerSideRailQmlTypes)
