#pragma once

class DriftBridgeService;

// Makes the souls' C++ side reachable from QML under the module
// "RodozizUvezir": the AgentSoulEditorController type behind
// AgentSoulEditor.qml, the DriftCapturePresenter type behind
// DriftCaptureSheet.qml and the SoulDashboardModel type behind
// SoulDashboardView.qml. Process-wide; safe to call more than once.
void registerSoulsQmlTypes();

// The application's one drift service as the QML singleton
// DriftBridgeService, which views hand to DriftCaptureSheet. The application
// keeps ownership; call it before the first view that uses it loads. A later
// call points the singleton at another service.
void registerDriftBridgeSingleton(DriftBridgeService &service);
