#pragma once

// Makes the brain picker's C++ side reachable from QML under the module
// "RodozizUvezir": the BrainPickerPresenter type and the BrainDownloadManager
// type (made by the application, handed to views). Safe to call repeatedly.
void registerModelsQmlTypes();
