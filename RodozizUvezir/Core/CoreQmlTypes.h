#pragma once

class QQmlEngine;

// Makes the shared controls' C++ side reachable from QML under the module
// "RodozizUvezir": the NotificationCenter, NotificationNames,
// DazerorThoughtStream and DazerorSceneSupport singletons, the
// DazerorWireSphereGeometry type, the WalletOrientation enum, and the icon
// image provider on `engine`. Safe to call for several engines.
void registerCoreQmlTypes(QQmlEngine &engine);
