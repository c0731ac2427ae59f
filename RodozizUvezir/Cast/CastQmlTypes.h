#pragma once

// The cast views' own types, under the module's name: LoopingClip,
// AgentAvatarFace (the painted face that AgentAvatar.qml wraps),
// AgentCardModel, MonogramTile, the embodied figure's MindSphereAnimator,
// Agent3DAssets and AgentIdleAudio, the corner figure's EmbodiedAgentFigure
// and CastTimeline, the standalone tile's StandaloneAvatarTile, the floating
// layer's FloatingAgentsModel and FloatingSpriteMedia, and the CastSpring,
// FloatingAgents and OverlordBodyImage singletons.
void registerCastQmlTypes();
