#pragma once

// Makes the models' C++ side reachable from QML under the module
// "RodozizUvezir": the brain picker's presenter, the model browser's row
// model, the content view's and the setup screen's notification-driven
// state, and the services the application makes and hands to views. Safe to
// call repeatedly.
void registerModelsQmlTypes();
