#pragma once

// The design views' types under the studio's QML module: the variants row's
// state, the thumbnails' loader and profile, the variants list, the
// reviewer's palette, and the variants service, the critic and the loop as
// property types (the application exposes each one instance later, under the
// same name).
void registerDesignProjectsQmlTypes();
