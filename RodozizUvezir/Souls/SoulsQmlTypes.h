#pragma once

// Makes the soul editor's C++ side reachable from QML under the module
// "RodozizUvezir": the AgentSoulEditorController type behind
// AgentSoulEditor.qml. Process-wide; safe to call more than once.
void registerSoulsQmlTypes();
