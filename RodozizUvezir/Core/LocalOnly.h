#pragma once

#include "Core/LLM.h"

#include "DazerorRuntime/Expected.h"

#include <QString>
#include <QUrl>

#include <optional>

// The "Local only" switch, as one rule that every road out of the studio
// asks before it sends anything the user or an agent wrote. While it is on,
// such text goes to this machine and to the user's own LAN hosts, nowhere
// else: a road that cannot keep to that sends nothing and answers with its
// skipped line ("Local only is on — web search skipped") instead.
namespace LocalOnly {

// Refusals carry this domain, so a caller can show the line as it stands.
inline const QString domain = QStringLiteral("LocalOnly");
inline constexpr int refusedCode = 451;

// The saved choice, read from the profile file each time, so every road sees
// what the switch last saved. No profile file: off. A profile file that
// cannot be read: on, with one log line, so a damaged file never turns a
// local-only user's text over to the cloud.
bool isOn();

// An Ollama name that the server only relays to its provider's cloud:
// "gpt-oss:120b-cloud", "glm-4.6:cloud".
bool isCloudRelayName(const QString &modelName);
// The model's work stays on this machine or the user's LAN: not a frontier or
// free lane, not a cloud provider's host, not a cloud relay.
bool keepsHome(const LLM &model);
// This machine or the user's LAN (private, link-local and ".local" names).
bool keepsHome(const QUrl &destination);

// "Local only is on — <what> skipped"
QString skippedLine(const QString &what);

// The skipped line while Local only is on, for roads whose far end is always
// outside (the web, cloud voices); nothing while it is off. Logged when given.
std::optional<QString> refusal(const QString &what);
// The line naming the model while Local only is on and its work would leave.
std::optional<QString> refusal(const LLM &model);
// The line naming the model while Local only is on and a request for it to
// `destination` would leave, by the address or by the model's name.
std::optional<QString> refusal(const QUrl &destination, const QString &modelName);

// A refusal as the error a road hands back.
Dazeror::LaneError error(const QString &line);

} // namespace LocalOnly
