#include "CanvasQmlTypes.h"

#include "App/BuildBarModel.h"
#include "App/ChatColumnText.h"
#include "App/ChatLandingGate.h"
#include "App/DeviceChips.h"
#include "App/MainCanvasState.h"
#include "App/SustainedDialogueChip.h"
#include "App/TodaysBriefsChip.h"
#include "App/VoiceCaptureChip.h"
#include "Capture/CaptureQmlTypes.h"
#include "Core/PartnerViews.h"
#include "Core/QmlEnvironment.h"
#include "ChatView/ChatViewQmlTypes.h"

#include <QQmlEngine>

void registerCanvasQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        // The canvas builds the chat pane.
        registerChatViewQmlTypes();
        // The tag sheet's texts and the camera preview's frame.
        registerCaptureQmlTypes();
        qmlRegisterType<MainCanvasState>(moduleUri, 1, 0, "MainCanvasState");
        qmlRegisterType<ChatLandingGate>(moduleUri, 1, 0, "ChatLandingGate");
        qmlRegisterType<BuildBarModel>(moduleUri, 1, 0, "BuildBarModel");
        qmlRegisterType<VoiceCaptureChip>(moduleUri, 1, 0, "VoiceCaptureChip");
        qmlRegisterType<SustainedDialogueChip>(moduleUri, 1, 0, "SustainedDialogueChip");
        qmlRegisterType<DeviceChips>(moduleUri, 1, 0, "DeviceChips");
        qmlRegisterType<TodaysBriefsChip>(moduleUri, 1, 0, "TodaysBriefsChip");
        qmlRegisterSingletonType<ChatColumnTextSingleton>(
            moduleUri, 1, 0, "ChatColumnText",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new ChatColumnTextSingleton; });
        qmlRegisterSingletonType<PartnerViews>(moduleUri, 1, 0, "PartnerViews",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * { return new PartnerViews; });
        return true;
    }();
    Q_UNUSED(registered);
}

// The canvas is built from the main window's layout, whose host does not
// know it: its types are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerCanvasQmlTypes)
