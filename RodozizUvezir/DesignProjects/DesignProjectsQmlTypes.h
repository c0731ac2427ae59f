#pragma once

// The variants row's types under the studio's QML module: its state, the
// thumbnails' loader and profile, the variants list, and the variants
// service as a property type (the application exposes the one instance
// later, under the same name).
void registerDesignProjectsQmlTypes();
