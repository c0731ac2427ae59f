#pragma once

#include "Orchestration/OrchestrationService.h"

#include <QList>
#include <QString>

#include <optional>

// Scores the answers several tiers gave to one design brief and picks the best:
// few raw colours and rem values, the brief's words covered, a fenced HTML or
// SVG block, and a length near 1,500 characters. Stateless.
namespace EnsembleSynth {

using LaneResult = OrchestrationService::LaneResult;

struct Score
{
    LaneResult result;
    double tokenConformance = 0; // 0 to 1: 1 less 0.05 per raw hex colour or rem value
    double briefMatch = 0;       // 0 to 1: share of the brief's terms in the content
    bool artifactPresent = false;
    double lengthScore = 0;      // above 0, at most 1: closeness to 1,500 characters

    // Weighted 0.4, 0.3, 0.2 and 0.1, added in that order.
    double total() const;
};

// One score per result, in input order; failed results are scored too.
QList<Score> score(const QList<LaneResult> &results, const QString &brief);

// The successful result with the highest total; of equal totals, the earliest.
std::optional<LaneResult> pickWinner(const QList<LaneResult> &results, const QString &brief);

} // namespace EnsembleSynth
