#pragma once

#include "DazerorRuntime/Tier.h"

#include <QString>

#include <optional>

namespace Dazeror {

// One tier's answer to one execution.
struct LaneResult
{
    Tier tier = Tier::bundled;
    QString content;         // empty when the tier failed
    double elapsedSec = 0.0; // from the start of the tier's work to its end
    std::optional<QString> error;

    // An empty reply is no answer, even without an error.
    bool ok() const { return !error && !content.isEmpty(); }

    bool operator==(const LaneResult &) const = default;
};

} // namespace Dazeror
