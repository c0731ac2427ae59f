#pragma once

class DriftBridgeService;

// Makes the souls' C++ side reachable from QML under the module
// "RodozizUvezir": the AgentSoulEditorController type behind
// AgentSoulEditor.qml and the DriftCapturePresenter type behind
// DriftCaptureSheet.qml. Process-wide; safe to call more than once.
void registerSoulsQmlTypes();

// The application's one drift service as the QML singleton
// DriftBridgeService, which views hand to DriftCaptureSheet. The application
// keeps ownership; call once, before the first view that uses it loads.
void registerDriftBridgeSingleton(DriftBridgeService &service);
