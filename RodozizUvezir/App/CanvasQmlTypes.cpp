#include "CanvasQmlTypes.h"

#include "App/BuildBarModel.h"
#include "App/ChatColumnText.h"
#include "App/ChatLandingGate.h"
#include "App/MainCanvasState.h"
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
        qmlRegisterType<MainCanvasState>(moduleUri, 1, 0, "MainCanvasState");
        qmlRegisterType<ChatLandingGate>(moduleUri, 1, 0, "ChatLandingGate");
        qmlRegisterType<BuildBarModel>(moduleUri, 1, 0, "BuildBarModel");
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
