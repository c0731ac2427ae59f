/*
 * Decides whether a model, destination or outside service may be used while Local only is on, and
 * builds the logged refusal line when it may not. Every refusal overload reads the switch through
 * isOn, which opens the profile store on each call.
 */
#include "LocalOnly.h"

#include "Core/ProfileStore.h"
#include "Platform/Diagnostics.h"
#include "Platform/LocalChatModel.h"
#include "Platform/Network.h"

#include <QFileInfo>

namespace LocalOnly {

namespace {

// Hands the line back as the optional a refusal returns, so logging and returning happen in one
// step.
std::optional<QString> logged(const QString &line)
{
    Diagnostics::log(QStringLiteral("LocalOnly"), line);
    return line;
}

// The display name up to its first blank, as it is sent to a server.
QString sentName(const QString &modelName)
{
    // Keeps the text before the first space, e.g. "llama3 8B" → "llama3"; a name without spaces is
    // returned whole.
    return modelName.section(QLatin1Char(' '), 0, 0);
}

} // namespace

bool isOn()
{
    // A store that exists but yields no profile is read as on, not off.
    const ProfileStore store;
    if (store.profile())
        return store.profile()->localOnly;
    if (!QFileInfo::exists(ProfileStore::profilePath()))
        return false;
    Diagnostics::log(QStringLiteral("LocalOnly"), QStringLiteral("profile unreadable, keeping every query local"));
    return true;
}

bool isCloudRelayName(const QString &modelName)
{
    return LocalChatModel::isCloudRelay(modelName);
}

bool keepsHome(const LLM &model)
{
    // Lane is checked before host: a frontier or free model is refused even on a LAN host, and any
    // host outside the four listed falls to the default.
    if (model.lane == LLMLane::frontier || model.lane == LLMLane::free)
        return false;
    switch (model.host) {
    case LLMHost::mac:
    case LLMHost::ollamaLocal:
    case LLMHost::ollamaDera2:
    case LLMHost::ollamaPeer3:
        return !isCloudRelayName(model.name);
    default:
        return false;
    }
}

bool keepsHome(const QUrl &destination)
{
    return destination.isValid() && Net::isLocalHost(destination.host());
}

QString skippedLine(const QString &what)
{
    return QStringLiteral("Local only is on — ") + what + QStringLiteral(" skipped");
}

std::optional<QString> refusal(const QString &what)
{
    if (!isOn())
        return std::nullopt;
    return logged(skippedLine(what));
}

std::optional<QString> refusal(const LLM &model)
{
    // The model is tested first, so a home model never triggers a profile read.
    if (keepsHome(model) || !isOn())
        return std::nullopt;
    return logged(skippedLine(model.name));
}

std::optional<QString> refusal(const QUrl &destination, const QString &modelName)
{
    // A local address still counts as leaving when the name is a cloud relay.
    if ((keepsHome(destination) && !isCloudRelayName(modelName)) || !isOn())
        return std::nullopt;
    return logged(skippedLine(sentName(modelName)));
}

Dazeror::LaneError error(const QString &line)
{
    return {domain, refusedCode, line};
}

} // namespace LocalOnly
