#include "SetupQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Setup/CloudProbeState.h"
#include "Setup/SetupFocus.h"
#include "Setup/SetupViewModel.h"

#include <QQmlEngine>

void registerSetupQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<SetupFocus>(moduleUri, 1, 0, "SetupFocus");
        qmlRegisterType<SetupViewModel>(moduleUri, 1, 0, "SetupViewModel");
        qRegisterMetaType<CloudProbeState>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Both hosts find the page in the module by name: its types are there as
// soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerSetupQmlTypes)
