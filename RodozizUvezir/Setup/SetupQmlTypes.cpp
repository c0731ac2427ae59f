#include "SetupQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Setup/CloudProbeState.h"
#include "Setup/AdapterUpdatesCardModel.h"
#include "Setup/HardwareCardModel.h"
#include "Setup/HardwareDiagramItem.h"
#include "Setup/KnowledgeCardModel.h"
#include "Setup/SetupFocus.h"
#include "Setup/SetupViewModel.h"
#include "Setup/VoiceQualityModel.h"
#include "Setup/VoiceSettingsModel.h"

#include <QQmlEngine>

void registerSetupQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<SetupFocus>(moduleUri, 1, 0, "SetupFocus");
        qmlRegisterType<SetupViewModel>(moduleUri, 1, 0, "SetupViewModel");
        qmlRegisterType<HardwareDiagramItem>(moduleUri, 1, 0, "HardwareDiagramItem");
        qmlRegisterType<KnowledgeCardModel>(moduleUri, 1, 0, "KnowledgeCardModel");
        qmlRegisterType<HardwareCardModel>(moduleUri, 1, 0, "HardwareCardModel");
        qmlRegisterType<AdapterUpdatesCardModel>(moduleUri, 1, 0, "AdapterUpdatesCardModel");
        // Made by the page's view model only; named so sections can hold them.
        qmlRegisterUncreatableType<VoiceSettingsModel>(moduleUri, 1, 0, "VoiceSettingsModel",
                                                       QStringLiteral("the setup page's view model owns it"));
        qmlRegisterUncreatableType<VoiceQualityModel>(moduleUri, 1, 0, "VoiceQualityModel",
                                                      QStringLiteral("the setup page's view model owns it"));
        qRegisterMetaType<CloudProbeState>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Both hosts find the page in the module by name: its types are there as
// soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerSetupQmlTypes)
