#pragma once

// The design plane's types under the studio's QML module: its web host's
// bridge, the canvas profile, the plane's own state, the palette's model and
// miniature pages, and the toolbar state and block recommender as property
// types (the application exposes their one instances later, under the same
// names).
void registerDesignPlaneQmlTypes();
