#pragma once

// The capture folder's view types, for the studio's QML module.
void registerCaptureQmlTypes();
