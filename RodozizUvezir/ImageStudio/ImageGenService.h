#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Images for chat replies, as the chat engine sees them: the directive an
// agent writes ("[[image: <prompt>]]"), an image request in the user's
// prompt, and the image daemon's generation. Each answers through an
// installed function: no directive, no request and no file until the image
// studio installs its own.
namespace ImageGenService {

struct Directive
{
    // The reply without its directive.
    QString text;
    // The directive's prompt; nothing when the reply holds none.
    std::optional<QString> prompt;
};

Directive extractImageDirective(const QString &reply);
// The image prompt when the user's prompt asks for an image, polite lead-ins
// removed; nothing otherwise.
std::optional<QString> detectImageIntent(const QString &prompt);
// The path of the generated image; nothing on any failure.
QCoro::Task<std::optional<QString>> generate(QString prompt);

using DirectiveFunction = std::function<Directive(const QString &reply)>;
using IntentFunction = std::function<std::optional<QString>(const QString &prompt)>;
using GenerateFunction = std::function<QCoro::Task<std::optional<QString>>(QString prompt)>;
// An empty function restores the answer "none".
void setDirectiveFunction(DirectiveFunction function);
void setIntentFunction(IntentFunction function);
void setGenerateFunction(GenerateFunction function);

} // namespace ImageGenService
