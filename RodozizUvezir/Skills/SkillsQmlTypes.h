#pragma once

// Makes the skills' C++ side reachable from QML under the module
// "RodozizUvezir": the process-wide SkillRegistry as a singleton of that
// name, brought up by the first view that reads it. Process-wide; safe to
// call more than once.
void registerSkillsQmlTypes();
