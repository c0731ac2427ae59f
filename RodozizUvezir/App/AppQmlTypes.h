#pragma once

// Makes the window's own C++ side reachable from QML under the module
// "RodozizUvezir": the NotificationObserver, DesignReviewHandoff and
// VoiceModeObservers types and the VoiceModeCommands singleton.
// Process-wide; safe to call more than once.
void registerAppQmlTypes();
