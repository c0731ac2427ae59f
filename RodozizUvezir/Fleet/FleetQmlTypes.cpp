#include "Core/QmlEnvironment.h"
#include "Fleet/ComputeDotsModel.h"
#include "Fleet/ConnectSheetModel.h"
#include "Fleet/FleetScanConsentModel.h"
#include "Fleet/MetalDiscGeometry.h"
#include "Fleet/MobileInstallActions.h"
#include "Fleet/QrCodeItem.h"

#include <QQmlEngine>

namespace {

void registerFleetQmlTypes()
{
    qmlRegisterType<FleetScanConsentModel>(QmlEnvironment::moduleUri, 1, 0, "FleetScanConsentModel");
    qmlRegisterType<ComputeDotsModel>(QmlEnvironment::moduleUri, 1, 0, "ComputeDotsModel");
    qmlRegisterType<MetalDiscGeometry>(QmlEnvironment::moduleUri, 1, 0, "MetalDiscGeometry");
    qmlRegisterType<QrCodeItem>(QmlEnvironment::moduleUri, 1, 0, "QrCodeItem");
    qmlRegisterType<ConnectSheetModel>(QmlEnvironment::moduleUri, 1, 0, "ConnectSheetModel");
    qmlRegisterType<MobileInstallActions>(QmlEnvironment::moduleUri, 1, 0, "MobileInstallActions");
}

} // namespace

// The first-run flow builds the consent view from the module by name: its
// model's type is there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerFleetQmlTypes)
