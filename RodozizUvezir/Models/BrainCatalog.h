#pragma once

#include "BrainOption.h"
#include "SystemCapability.h"

#include <QList>
#include <QString>

// The four brain options of an agent and the one this machine's memory suggests.
namespace BrainCatalog {

// cloud, full, partial, bundled; a new list at every call.
QList<BrainOption> options(const QString &agentID);
// full from 24 GB of memory, partial from 16, bundled below; never cloud.
BrainOption recommended(const QString &agentID, const SystemCapability &capability = SystemCapability::current());
// The agent's display title, or its id capitalised word by word.
QString displayName(const QString &agentID);

} // namespace BrainCatalog
