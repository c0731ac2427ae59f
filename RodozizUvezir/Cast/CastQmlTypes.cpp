/*
 * Registers the cast views with QML under the module's URI, version 1.0. registerCastQmlTypes runs
 * once at library load through Q_CONSTRUCTOR_FUNCTION, and a function-local static makes any later
 * call do nothing.
 */
#include "CastQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Cast/ActiveAgentPresence.h"
#include "Cast/Agent3DAssets.h"
#include "Cast/AgentAvatar.h"
#include "Cast/AgentCardModel.h"
#include "Cast/AgentIdleAudio.h"
#include "Cast/BriefingSheetModel.h"
#include "Cast/BriefingsGridModel.h"
#include "Cast/CastSpring.h"
#include "Cast/CastTimeline.h"
#include "Cast/EmbodiedAgentFigure.h"
#include "Cast/FloatingAgentsLayer.h"
#include "Cast/FloatingAgentsModel.h"
#include "Cast/FloatingSpriteMedia.h"
#include "Cast/LoopingClip.h"
#include "Cast/MindSphereAnimator.h"
#include "Cast/MonogramTile.h"
#include "Cast/OverlordBodyImage.h"
#include "Cast/StandaloneAvatarTile.h"

#include <QQmlEngine>

void registerCastQmlTypes()
{
    // The lambda runs on the first call only; the static flag keeps a second call from registering
    // the types again.
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<LoopingClip>(moduleUri, 1, 0, "LoopingClip");
        // Registered under a name other than its class: QML must use AgentAvatarFace.
        qmlRegisterType<AgentAvatar>(moduleUri, 1, 0, "AgentAvatarFace");
        qmlRegisterType<AgentCardModel>(moduleUri, 1, 0, "AgentCardModel");
        qmlRegisterType<BriefingSheetModel>(moduleUri, 1, 0, "BriefingSheetModel");
        qmlRegisterType<BriefingsGridModel>(moduleUri, 1, 0, "BriefingsGridModel");
        qmlRegisterType<MonogramTile>(moduleUri, 1, 0, "MonogramTile");
        qmlRegisterType<MindSphereAnimator>(moduleUri, 1, 0, "MindSphereAnimator");
        qmlRegisterType<Agent3DAssets>(moduleUri, 1, 0, "Agent3DAssets");
        qmlRegisterType<AgentIdleAudio>(moduleUri, 1, 0, "AgentIdleAudio");
        qmlRegisterType<EmbodiedAgentFigure>(moduleUri, 1, 0, "EmbodiedAgentFigure");
        qmlRegisterType<CastTimeline>(moduleUri, 1, 0, "CastTimeline");
        qmlRegisterType<ActiveAgentPresence>(moduleUri, 1, 0, "ActiveAgentPresence");
        qmlRegisterType<StandaloneAvatarTile>(moduleUri, 1, 0, "StandaloneAvatarTile");
        qmlRegisterType<FloatingAgentsModel>(moduleUri, 1, 0, "FloatingAgentsModel");
        qmlRegisterType<FloatingSpriteMedia>(moduleUri, 1, 0, "FloatingSpriteMedia");
        // These callbacks create each singleton when an engine first asks for it, one instance per
        // engine, and the engine takes ownership of what they return.
        qmlRegisterSingletonType<OverlordBodyImage>(moduleUri, 1, 0, "OverlordBodyImage",
                                                    [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                        return new OverlordBodyImage;
                                                    });
        // The QML name FloatingAgents maps to the nested QmlForm type, not to FloatingAgentsLayer
        // itself.
        qmlRegisterSingletonType<FloatingAgentsLayer::QmlForm>(moduleUri, 1, 0, "FloatingAgents",
                                                               [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                                   return new FloatingAgentsLayer::QmlForm;
                                                               });
        // Likewise, the CastSpring singleton is the nested QmlForm.
        qmlRegisterSingletonType<CastSpring::QmlForm>(moduleUri, 1, 0, "CastSpring",
                                                      [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                          return new CastSpring::QmlForm;
                                                      });
        return true;
    }();
    // The flag is kept only to trigger the one-time lambda.
    Q_UNUSED(registered);
}

// The rail, the stage banner and the sign-up screen find the cast's views in
// the module by name: their types are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerCastQmlTypes)
