#pragma once

// The design plane's types under the studio's QML module: its web host's
// bridge, the canvas profile, the plane's own state, and the toolbar state
// as a property type (the application exposes the one instance later, under
// the same name).
void registerDesignPlaneQmlTypes();
