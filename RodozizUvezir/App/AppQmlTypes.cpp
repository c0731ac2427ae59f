#include "AppQmlTypes.h"

#include "App/DesignReviewHandoff.h"
#include "App/NotificationObserver.h"
#include "Core/QmlEnvironment.h"
#include "App/RecentPanelModel.h"
#include "App/ServiceLookup.h"
#include "App/VoiceModeCommands.h"
#include "App/VoiceModeObservers.h"
#include "Capture/CaptureQmlTypes.h"
#include "Feedback/FeedbackQmlTypes.h"
#include "Orchestration/OrchestrationQmlTypes.h"
#include "VoiceInput/VoiceInputQmlTypes.h"

#include <QQmlEngine>

void registerAppQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<NotificationObserver>(moduleUri, 1, 0, "NotificationObserver");
        qmlRegisterType<DesignReviewHandoff>(moduleUri, 1, 0, "DesignReviewHandoff");
        qmlRegisterType<VoiceModeObservers>(moduleUri, 1, 0, "VoiceModeObservers");
        qmlRegisterType<RecentPanelModel>(moduleUri, 1, 0, "RecentPanelModel");
        qmlRegisterType<ServiceLookup>(moduleUri, 1, 0, "ServiceLookup");
        QmlEnvironment::expose(VoiceModeCommands::shared(), "VoiceModeCommands");
        // The main window layout presents the capture browser.
        registerCaptureQmlTypes();
        // ... and the orchestration page.
        registerOrchestrationQmlTypes();
        // The chat pane and the tool strip place the voice views.
        registerVoiceInputQmlTypes();
        // The annotation layer lies over every screen.
        registerFeedbackQmlTypes();
        return true;
    }();
    Q_UNUSED(registered);
}
