#include "Adapters/AdapterListModel.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

namespace {

void registerAdaptersQmlTypes()
{
    using QmlEnvironment::moduleUri;
    qmlRegisterType<AdapterListModel>(moduleUri, 1, 0, "AdapterListModel");
    // A property type for views; the studio's one instance takes the name over as a singleton.
    qmlRegisterUncreatableType<DesignerAdapterStatusService>(moduleUri, 1, 0, "DesignerAdapterStatusService",
                                                             QStringLiteral("made by the studio"));
}

} // namespace

// The adapter popover finds its row model in the module by name, in every
// window and harness.
Q_CONSTRUCTOR_FUNCTION(registerAdaptersQmlTypes)
