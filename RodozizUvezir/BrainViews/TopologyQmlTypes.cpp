#include "BrainViews/TokenSavingsStore.h"
#include "BrainViews/TopologyConnectors.h"
#include "BrainViews/TopologyModel.h"
#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

namespace {

void registerTopologyQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<TopologyModel>(moduleUri, 1, 0, "TopologyModel");
        qmlRegisterType<TopologyConnectors>(moduleUri, 1, 0, "TopologyConnectors");
        qmlRegisterType<TokenSavingsStore>(moduleUri, 1, 0, "TokenSavingsStore");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The diagram is built from the main canvas, whose host does not know it.
Q_CONSTRUCTOR_FUNCTION(registerTopologyQmlTypes)
