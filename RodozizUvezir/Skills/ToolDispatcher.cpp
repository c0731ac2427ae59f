#include "ToolDispatcher.h"

namespace {

ToolDispatcher::ToolsSectionFunction &toolsSectionFunction()
{
    static ToolDispatcher::ToolsSectionFunction function;
    return function;
}

} // namespace

QString ToolDispatcher::toolsSection(const QString &agentID)
{
    const ToolsSectionFunction &function = toolsSectionFunction();
    return function ? function(agentID) : QString();
}

void ToolDispatcher::setToolsSectionFunction(ToolsSectionFunction function)
{
    toolsSectionFunction() = std::move(function);
}
