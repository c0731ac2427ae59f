/*
 * Builds the agents tab's cards. For each roster row, in order, it counts the matching steps in
 * the current workflow state and derives the card's colours from the row's accent. cards recounts
 * from current() on every read, so it reflects whatever state the view holds at that moment.
 */
#include "OrchestrationAgentsModel.h"

#include "Core/ChatColors.h"
#include "Orchestration/OrchestrationLook.h"
#include "Platform/Graphemes.h"

const QList<OrchestrationAgentsModel::AgentRow> &OrchestrationAgentsModel::roster()
{
    // Built once, on first use; row order is card order. The id is what stepCount compares with
    // each step's agent, and the name is only displayed.
    static const QList<AgentRow> rows = {
        {QStringLiteral("zoruviz"), QStringLiteral("Zoruviz"), QStringLiteral("T1"),
         QStringLiteral("Claude \u2014 strategic + cross-domain"), ChatColors::purple()},
        {QStringLiteral("de-vev"), QStringLiteral("O"), QStringLiteral("T1"),
         QStringLiteral("Claude's Apprentice \u00B7 Mother Agent"), ChatColors::indigo()},
        {QStringLiteral("designer"), QStringLiteral("Designer"), QStringLiteral("T2"),
         QStringLiteral("Visual lead specialist"), ChatColors::blue()},
        {QStringLiteral("reviewer"), QStringLiteral("Reviewer"), QStringLiteral("T2"),
         QStringLiteral("Critic + a11y + WCAG"), ChatColors::orange()},
        {QStringLiteral("builder"), QStringLiteral("Builder"), QStringLiteral("T2"),
         QStringLiteral("Production code specialist"), ChatColors::green()},
        {QStringLiteral("companion"), QStringLiteral("Companion"), QStringLiteral("T2"),
         QStringLiteral("Warm guide + onboarding"), ChatColors::pink()},
    };
    return rows;
}

int OrchestrationAgentsModel::stepCount(const WorkflowState &state, const QString &agent)
{
    int count = 0;
    for (const WorkflowState::Workflow &workflow : state.workflows)
        for (const WorkflowState::Lane &lane : workflow.lanes)
            for (const WorkflowState::Step &step : lane.steps)
                count += step.agent == agent ? 1 : 0;
    return count;
}

QString OrchestrationAgentsModel::stepText(int count)
{
    // Example: 0 gives "no workflow steps yet", and 12 gives "12 steps".
    if (count < 1)
        return QStringLiteral("no workflow steps yet");
    return QString::number(count) + QStringLiteral(" steps");
}

QVariantList OrchestrationAgentsModel::cards() const
{
    namespace Look = OrchestrationLook;
    QVariantList cards;
    for (const AgentRow &row : roster()) {
        // Walks every workflow once per row, so the cost is rows times steps.
        const int count = stepCount(current(), row.id);
        cards.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("tier"), row.tier},
            {QStringLiteral("subtitle"), row.subtitle},
            {QStringLiteral("accent"), QVariant::fromValue(row.accent)},
            {QStringLiteral("avatarFill"), QVariant::fromValue(Look::alpha(row.accent, 0.18))},
            {QStringLiteral("avatarRing"), QVariant::fromValue(Look::alpha(row.accent, 0.5))},
            {QStringLiteral("cardBorder"), QVariant::fromValue(Look::alpha(row.accent, 0.25))},
            {QStringLiteral("initial"), Graphemes::left(row.name, 1)},
            {QStringLiteral("initialInk"), QVariant::fromValue(Look::inkOnTint(row.accent, 0.18, 0.03))},
            {QStringLiteral("stepCount"), count},
            {QStringLiteral("stepText"), stepText(count)},
            {QStringLiteral("stepTextColour"), QVariant::fromValue(count < 1 ? Look::secondary() : Look::white(0.7))},
        });
    }
    return cards;
}
