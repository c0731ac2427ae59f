#include "SkillInvokerService.h"

namespace {

SkillInvokerService::ParseFunction &parseFunction()
{
    static SkillInvokerService::ParseFunction function;
    return function;
}

} // namespace

QList<SkillInvokerService::SkillBlock> SkillInvokerService::parseSkillBlocks(const QString &reply)
{
    const ParseFunction &function = parseFunction();
    return function ? function(reply) : QList<SkillBlock>();
}

void SkillInvokerService::setParseSkillBlocksFunction(ParseFunction function)
{
    parseFunction() = std::move(function);
}
