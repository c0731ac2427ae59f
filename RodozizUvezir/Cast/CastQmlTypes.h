#pragma once

// The cast views' own types, under the module's name: LoopingClip,
// AgentAvatarFace (the painted face that AgentAvatar.qml wraps),
// AgentCardModel, MonogramTile and the CastSpring singleton.
void registerCastQmlTypes();
