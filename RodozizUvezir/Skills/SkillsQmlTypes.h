#pragma once

// Makes the skills' C++ side reachable from QML under the module
// "RodozizUvezir": the process-wide SkillRegistry as a singleton of that
// name, brought up by the first view that reads it, and the workflow
// builder's controller and palette model as creatable types. Runs at library
// load; safe to call more than once.
void registerSkillsQmlTypes();
