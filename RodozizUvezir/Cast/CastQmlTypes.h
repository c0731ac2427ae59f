#pragma once

// The cast views' own types, under the module's name: LoopingClip,
// AgentAvatarFace (the painted face that AgentAvatar.qml wraps),
// AgentCardModel, MonogramTile, the embodied figure's MindSphereAnimator,
// Agent3DAssets and AgentIdleAudio, the corner figure's EmbodiedAgentFigure
// and CastTimeline, and the CastSpring and OverlordBodyImage
// singletons.
void registerCastQmlTypes();
