#pragma once

// Makes the first-run flow's C++ side reachable from QML under the module
// "RodozizUvezir": the router and the stage screens' models. Done
// when the library loads, so every engine finds them; calling it again does
// nothing.
void registerOnboardingQmlTypes();
