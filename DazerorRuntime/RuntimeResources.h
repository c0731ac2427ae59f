#pragma once

#include <QString>

namespace Dazeror {

// The runtime's own resource folder ("Agents" and whatever else it ships),
// which the build copies beside the program as "DazerorRuntimeResources".
// DAZERORRUNTIME_RESOURCES names another folder; tests point it at fixtures.
namespace RuntimeResources {

inline constexpr char locationVariable[] = "DAZERORRUNTIME_RESOURCES";
inline constexpr char folderName[] = "DazerorRuntimeResources";

// The resource folder; empty when none is found.
QString root();
// A path inside the resource folder; empty when there is none.
QString path(const QString &relative);

// Points the runtime at another resource folder; an empty path goes back to the search.
void setRoot(const QString &folder);

} // namespace RuntimeResources

} // namespace Dazeror
