#pragma once

#include "Core/LLM.h"
#include "Fleet/HardwareProfiler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

// Fits picked models onto hosts by their memory, as the multi-model send
// sees it.
class MemoryBudgetService : public QObject
{
    Q_OBJECT
public:
    struct FitPlan
    {
        QHash<QString, LLMHost> assignments; // model id → planned host
        QStringList warnings;                // the first one is shown as the status line
    };

    virtual FitPlan plan(const QList<LLM> &selectedLLMs, const HardwareProfiler::Budgets &budgets,
                         bool tensorSplitEnabled) const = 0;

protected:
    explicit MemoryBudgetService(QObject *parent = nullptr) : QObject(parent) {}
};
