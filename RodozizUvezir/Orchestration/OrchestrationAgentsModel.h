#pragma once

#include "Orchestration/WorkflowStoreView.h"

#include <QColor>
#include <QVariantList>

// The agents tab: the fixed roster of the six orchestrated agents, each with
// the number of applied workflow steps assigned to it.
class OrchestrationAgentsModel : public WorkflowStoreView
{
    Q_OBJECT
    // One map per roster row, in roster order: "id", "name", "tier",
    // "subtitle", "accent", "avatarFill", "avatarRing", "cardBorder",
    // "initial", "initialInk", "stepCount", "stepText", "stepTextColour".
    Q_PROPERTY(QVariantList cards READ cards NOTIFY documentChanged)

public:
    struct AgentRow
    {
        QString id;
        QString name;
        QString tier;
        QString subtitle;
        QColor accent;
    };

    using WorkflowStoreView::WorkflowStoreView;

    static const QList<AgentRow> &roster();
    // Steps of `state` whose agent is exactly `agent`, done or open, over all
    // workflows and lanes.
    static int stepCount(const WorkflowState &state, const QString &agent);
    // "no workflow steps yet" below one, else "<n> steps".
    static QString stepText(int count);

    QVariantList cards() const;
};
