/*
 * Turns one workflow step into the map of texts, symbols and colours its card draws. The agent's
 * accent comes from a fixed table keyed by agent id and feeds the card border and the chip's tints
 * at several alphas. The done flag picks the check symbol and dims the title, and only a mandatory
 * priority gives the badge a red tint.
 */
#include "StepCardLook.h"

#include "Core/ChatColors.h"
#include "Orchestration/OrchestrationLook.h"

#include <QHash>

namespace StepCardLook {

QColor agentAccent(const QString &agent)
{
    // Built once, on the first call. Keys are compared exactly, so "Builder" or " builder" misses
    // the table.
    static const QHash<QString, QColor> accents = {
        {QStringLiteral("zoruviz"), ChatColors::purple()},
        {QStringLiteral("de-vev"), ChatColors::indigo()},
        {QStringLiteral("designer"), ChatColors::blue()},
        {QStringLiteral("reviewer"), ChatColors::orange()},
        {QStringLiteral("builder"), ChatColors::green()},
        {QStringLiteral("companion"), ChatColors::pink()},
        {QStringLiteral("zoruviz-2"), ChatColors::cyan()},
        {QStringLiteral("data-designer"), OrchestrationLook::dataDesigner()},
        {QStringLiteral("videdi"), ChatColors::mint()},
        {QStringLiteral("lex"), ChatColors::yellow()},
        {QStringLiteral("apprentice"), ChatColors::gray()},
    };
    // Any id outside the table, the empty one included, falls back to the secondary text shade
    // instead of failing.
    return accents.value(agent, OrchestrationLook::secondary());
}

QVariantMap look(const WorkflowState::Step &step)
{
    namespace Look = OrchestrationLook;
    const QColor accent = agentAccent(step.agent);
    // Only mandatory steps get the red badge; an optional one gets secondary ink on a faint white
    // fill.
    const bool mandatory = step.priority == WorkflowState::Priority::mandatory;
    // An empty label shows as a middle dot, so the label slot is never blank. The badge text is
    // the priority's text upper-cased, such as "MANDATORY". bindingLabel is empty when the step
    // has no binding.
    return {
        {QStringLiteral("id"), step.id},
        {QStringLiteral("label"), step.label.isEmpty() ? QStringLiteral("\u00B7") : step.label},
        {QStringLiteral("title"), step.title},
        {QStringLiteral("desc"), step.desc},
        {QStringLiteral("agent"), step.agent},
        {QStringLiteral("done"), step.done},
        {QStringLiteral("doneSymbol"), step.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle")},
        {QStringLiteral("doneColour"), QVariant::fromValue(step.done ? ChatColors::green() : Look::white(0.3))},
        {QStringLiteral("titleColour"), QVariant::fromValue(step.done ? Look::white(0.5) : Look::white())},
        {QStringLiteral("badgeText"), WorkflowState::priorityText(step.priority).toUpper()},
        {QStringLiteral("badgeInk"), QVariant::fromValue(mandatory ? Look::inkOnTint(ChatColors::red(), 0.18, 0.04) : Look::secondary())},
        {QStringLiteral("badgeFill"), QVariant::fromValue(mandatory ? Look::alpha(ChatColors::red(), 0.18) : Look::white(0.06))},
        {QStringLiteral("accent"), QVariant::fromValue(accent)},
        {QStringLiteral("chipInk"), QVariant::fromValue(Look::inkOnTint(accent, 0.18, 0.04))},
        {QStringLiteral("cardBorder"), QVariant::fromValue(Look::alpha(accent, 0.35))},
        {QStringLiteral("chipFill"), QVariant::fromValue(Look::alpha(accent, 0.18))},
        {QStringLiteral("chipBorder"), QVariant::fromValue(Look::alpha(accent, 0.40))},
        {QStringLiteral("hasBinding"), step.binding.has_value()},
        {QStringLiteral("bindingLabel"), step.binding ? step.binding->displayLabel() : QString()},
    };
}

} // namespace StepCardLook
