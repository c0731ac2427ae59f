#pragma once

#include "Core/LLM.h"

#include <QHash>
#include <QObject>

// The memory budgets of this machine and the LAN hosts, as the chat engine's
// dispatch and multi-model send see them.
class HardwareProfiler : public QObject
{
    Q_OBJECT
public:
    struct HostBudget
    {
        bool reachable = false;
        double availableGB = 0;
        friend bool operator==(const HostBudget &, const HostBudget &) = default;
    };
    using Budgets = QHash<LLMHost, HostBudget>;

    virtual Budgets budgets() const = 0;

signals:
    void budgetsChanged();

protected:
    explicit HardwareProfiler(QObject *parent = nullptr) : QObject(parent) {}
};
