#pragma once

#include "Platform/Async.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// One step of a skill workflow chain as the builder hands it over.
struct SkillChainStep
{
    QString agentID;
    QString title;
    friend bool operator==(const SkillChainStep &, const SkillChainStep &) = default;
};

// One step of a skill workflow chain; `viaLLM` is false for the composed
// fallback text.
struct WorkflowStepResult
{
    QUuid id = QUuid::createUuid();
    QString agentID;
    QString title;
    QString output;
    bool viaLLM = false;

    friend bool operator==(const WorkflowStepResult &, const WorkflowStepResult &) = default;
};

// Runs a skill workflow chain: one result per step, in step order, and never
// fails. The chat engine implements it; the builder, which sits below the
// chat, finds it in the view's environment through qobject_cast.
class SkillChainRunner
{
public:
    virtual ~SkillChainRunner() = default;
    virtual QCoro::Task<QList<WorkflowStepResult>> runSkillChain(QString goal, QList<SkillChainStep> steps) = 0;
};

#define SkillChainRunner_iid "RodozizUvezir.SkillChainRunner"
Q_DECLARE_INTERFACE(SkillChainRunner, SkillChainRunner_iid)
