#pragma once

// Makes the main canvas's C++ side reachable from QML under the module
// "RodozizUvezir": the MainCanvasState type and the ChatColumnText and
// PartnerViews singletons, with the chat pane's types that the canvas
// builds. Done when the library loads, so every engine
// finds them; calling it again does nothing.
void registerCanvasQmlTypes();
