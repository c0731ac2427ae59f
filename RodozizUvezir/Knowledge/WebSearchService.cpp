#include "WebSearchService.h"

namespace {

WebSearchService::ContextBlockFunction &contextBlockFunction()
{
    static WebSearchService::ContextBlockFunction function;
    return function;
}

} // namespace

QString WebSearchService::contextBlock(const QList<Result> &results, qsizetype maxChars)
{
    const ContextBlockFunction &function = contextBlockFunction();
    return function ? function(results, maxChars) : QString();
}

void WebSearchService::setContextBlockFunction(ContextBlockFunction function)
{
    contextBlockFunction() = std::move(function);
}
