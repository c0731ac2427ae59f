#pragma once

#include "DazerorRuntime/Expected.h"
#include "Platform/Network.h"

#include <QString>

// A request that ended without an HTTP answer, in the error form every lane
// reports: the network domain and the time-out, cancellation or failure code.
namespace TransportError {

inline const QString domain = QStringLiteral("Network");
constexpr int timedOutCode = -1001;
constexpr int cancelledCode = -999;
constexpr int failedCode = -1;

Dazeror::LaneError from(const Net::Response &response);

} // namespace TransportError
