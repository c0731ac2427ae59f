#pragma once

class QQmlEngine;

// Makes the shared controls' C++ side reachable from QML under the module
// "RodozizUvezir": the NotificationCenter, NotificationNames,
// DazerorThoughtStream and DazerorSceneSupport singletons, the
// DazerorWireSphereGeometry type, the WalletOrientation enum, the Colours
// palette with its attached Surface tone, and the icon
// image provider on `engine`. Safe to call for several engines.
// The first call must come before the first window: on a machine that cannot
// make an OpenGL context it switches Qt Quick to its software renderer.
void registerCoreQmlTypes(QQmlEngine &engine);
