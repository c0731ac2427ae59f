#pragma once

#include "Orchestration/WorkflowState.h"

#include <QColor>
#include <QVariantMap>

// How one workflow step shows as a card: every text, symbol and colour the
// card draws, worked out from the step alone.
namespace StepCardLook {

// The agent's colour, compared exactly; the secondary text shade for any id
// outside the table, the empty one included.
QColor agentAccent(const QString &agent);

// "label", "title", "desc", "agent", "done", "doneSymbol", "doneColour",
// "titleColour", "badgeText", "badgeInk", "badgeFill", "accent" (the agent
// colour), "chipInk" (the agent colour, lightened where it would not read on
// its chip), "cardBorder", "chipFill", "chipBorder", "hasBinding",
// "bindingLabel".
QVariantMap look(const WorkflowState::Step &step);

} // namespace StepCardLook
