/*
 * Forwards each of the chat engine's three image hooks to a function held in a function-local
 * static slot. When a slot is empty, the call gets a fixed "none" answer instead.
 */
#include "ImageGenService.h"

namespace ImageGenService {
namespace {

DirectiveFunction &directiveFunction()
{
    static DirectiveFunction function;
    return function;
}

IntentFunction &intentFunction()
{
    static IntentFunction function;
    return function;
}

GenerateFunction &generateFunction()
{
    static GenerateFunction function;
    return function;
}

} // namespace

Directive extractImageDirective(const QString &reply)
{
    const DirectiveFunction &function = directiveFunction();
    // With no function installed, the reply comes back whole with no prompt.
    return function ? function(reply) : Directive{reply, std::nullopt};
}

std::optional<QString> detectImageIntent(const QString &prompt)
{
    const IntentFunction &function = intentFunction();
    return function ? function(prompt) : std::nullopt;
}

QCoro::Task<std::optional<QString>> generate(QString prompt)
{
    // A copy: the installed function may be replaced while this one waits.
    const GenerateFunction function = generateFunction();
    if (!function)
        co_return std::nullopt;
    auto task = function(std::move(prompt));
    co_return co_await task;
}

// Each setter replaces its slot in place. A call to generate already waiting keeps the copy it
// took.
void setDirectiveFunction(DirectiveFunction function) { directiveFunction() = std::move(function); }
void setIntentFunction(IntentFunction function) { intentFunction() = std::move(function); }
void setGenerateFunction(GenerateFunction function) { generateFunction() = std::move(function); }

} // namespace ImageGenService
