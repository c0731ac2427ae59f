#pragma once

// The orchestration page's view types, under the studio's QML module.
void registerOrchestrationQmlTypes();
