#include "Core/QmlEnvironment.h"
#include "Growth/AgentProgressMeterModel.h"
#include "Growth/AgentSoulSectionsModel.h"
#include "Growth/CastGrowthBoardModel.h"
#include "Growth/GrowthToastController.h"

#include <QQmlEngine>

namespace {

void registerGrowthQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<AgentProgressMeterModel>(moduleUri, 1, 0, "AgentProgressMeterModel");
        qmlRegisterType<AgentSoulSectionsModel>(moduleUri, 1, 0, "AgentSoulSectionsModel");
        qmlRegisterType<CastGrowthBoardModel>(moduleUri, 1, 0, "CastGrowthBoardModel");
        qmlRegisterType<GrowthToastController>(moduleUri, 1, 0, "GrowthToastController");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The hosts find the growth views by file name alone, so their models are
// there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerGrowthQmlTypes)
