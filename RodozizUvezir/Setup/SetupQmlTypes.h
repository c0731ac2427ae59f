#pragma once

// The setup page's own types, under the module's name.
void registerSetupQmlTypes();
