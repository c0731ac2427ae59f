#include "Core/QmlEnvironment.h"
#include "Fleet/ComputeDotsModel.h"
#include "Fleet/FleetScanConsentModel.h"

#include <QQmlEngine>

namespace {

void registerFleetQmlTypes()
{
    qmlRegisterType<FleetScanConsentModel>(QmlEnvironment::moduleUri, 1, 0, "FleetScanConsentModel");
    qmlRegisterType<ComputeDotsModel>(QmlEnvironment::moduleUri, 1, 0, "ComputeDotsModel");
}

} // namespace

// The first-run flow builds the consent view from the module by name: its
// model's type is there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerFleetQmlTypes)
