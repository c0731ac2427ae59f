#pragma once

#include <QString>

// The page side of the studio's script-message handler "dazeror": Qt's web
// channel client followed by the shim that gives it the
// window.webkit.messageHandlers.dazeror.postMessage form. Injected at
// document creation into every page that talks to the studio; the page's
// view publishes a channel object named "dazeror" with postMessage(body).
namespace ScriptMessageShim {

inline constexpr char handlerName[] = "dazeror";

// Both scripts as one source text, read once.
QString source();

} // namespace ScriptMessageShim
