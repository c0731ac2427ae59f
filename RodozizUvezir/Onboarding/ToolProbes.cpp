/*
 * Builds each probe's record with a default status and a starting action, then upgrades both when
 * evidence turns up. File tests and the keyring search run through QtConcurrent and are awaited,
 * so the probe resumes only with the answer. HTTP probes go through getWithin, which applies the
 * surroundings' deadline and the model-list size cap. The two model servers share
 * probeModelServer, which counts the array of objects in the reply body.
 */
#include "ToolProbes.h"

#include "Core/KeychainHelper.h"
#include "Platform/Endpoints.h"
#include "Platform/Json.h"
#include "Platform/Network.h"
#include "Platform/PersonalVoice.h"
#include "Platform/UrlPath.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace ToolProbes {

namespace {

using Kind = DetectedTool::ToolKind;
using Status = DetectedTool::Status;

const QString installAction = QStringLiteral("Install");
const QString configureAction = QStringLiteral("Configure");
const QString manageAction = QStringLiteral("Manage");
const QString manageModelsAction = QStringLiteral("Manage Models");
const QString telegramAccount = QStringLiteral("frontier.telegram");
const QString botTokenName = QStringLiteral("TELEGRAM_BOT_TOKEN");

QString underHome(const Surroundings &surroundings, const QString &relative)
{
    return QDir(surroundings.home).filePath(relative);
}

QUrl endpointPath(const QString &endpoint, const QString &path)
{
    return UrlPath::appending(Endpoints::url(endpoint), path);
}

// Uses the surroundings' own network manager when one is set, else the shared one. Every request,
// including probeEXO's, is capped at modelListLimit bytes.
QCoro::Task<Net::Response> getWithin(const Surroundings &surroundings, const QUrl &url)
{
    Net::Options options;
    options.deadline = surroundings.requestLimit;
    options.maxBodyBytes = modelListLimit;
    return Net::get(surroundings.manager ? *surroundings.manager : Net::sharedManager(), url, options);
}

// Ollama and LM Studio: whatever the status, the body decides.
QCoro::Task<DetectedTool> probeModelServer(Surroundings surroundings, DetectedTool tool, QUrl url, QString member)
{
    auto exchange = getWithin(surroundings, url);
    const Net::Response response = co_await exchange;
    std::optional<qsizetype> count;
    // When the exchange did not finish, count stays empty and the record says not found, whatever
    // else happened.
    if (response.finished()) {
        // A long list parses away from the screen.
        auto parse = QtConcurrent::run([body = response.body, member] { return countOfObjects(body, member); });
        count = co_await parse;
    }
    // Example: a body of {"models":[{},{}]} gives count 2, the status "2 models" and the Manage
    // Models action. An empty array still counts as detected, with "0 models".
    tool.status = count ? Status::detected(modelCountText(*count)) : Status::notFound();
    tool.connectActionTitle = count ? manageModelsAction : installAction;
    co_return tool;
}

} // namespace

// The home path is read at each call, so each run sees the current value.
Surroundings Surroundings::forThisUser()
{
    Surroundings surroundings;
    surroundings.home = QDir::homePath();
    surroundings.manager = &Net::sharedManager();
    surroundings.keyringHasAccount = &KeychainHelper::existsUnderAnyService;
    surroundings.personalVoice = PersonalVoiceProvider::platformDefault();
    return surroundings;
}

std::optional<qsizetype> countOfObjects(const QByteArray &body, const QString &member)
{
    const std::optional<QJsonObject> object = Json::parseObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue value = object->value(member);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    // One element that is not an object rejects the whole list, so [{}, 3] yields nothing rather
    // than 1.
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array.size();
}

QString modelCountText(qsizetype count)
{
    // Only a count of exactly one drops the plural suffix; 0 gets "0 models".
    return QStringLiteral("%1 model%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

bool envFileNamesBotToken(const QString &path)
{
    // Missing, a folder, a pipe or a device: not a file to read.
    const QFileInfo info(path);
    // The size check before opening keeps a large file unread.
    if (!info.isFile() || info.size() > envFileReadLimit)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads one byte past the limit, so a file that grew beyond the limit after the size check is
    // still refused.
    const QByteArray bytes = file.read(envFileReadLimit + 1);
    if (bytes.size() > envFileReadLimit)
        return false;
    // Two substring tests; no line is parsed and no value taken out.
    const std::optional<QString> text = Utf8::strictlyDecoded(bytes);
    // Bytes that are not strict UTF-8 give no text and so false.
    return text && text->contains(botTokenName) && text->contains(QLatin1Char('='));
}

QCoro::Task<DetectedTool> probeOllama(Surroundings surroundings)
{
    return probeModelServer(std::move(surroundings),
                            {QStringLiteral("ollama"), QStringLiteral("Ollama"), Kind::runtime, {}, {},
                             Endpoints::url(Endpoints::ollamaDownloadPage)},
                            endpointPath(Endpoints::ollamaMac, QStringLiteral("api/tags")), QStringLiteral("models"));
}

QCoro::Task<DetectedTool> probeLMStudio(Surroundings surroundings)
{
    return probeModelServer(std::move(surroundings),
                            {QStringLiteral("lmstudio"), QStringLiteral("LM Studio"), Kind::runtime, {}, {},
                             Endpoints::url(Endpoints::lmStudioWebsite)},
                            endpointPath(Endpoints::lmStudio, QStringLiteral("v1/models")), QStringLiteral("data"));
}

QCoro::Task<DetectedTool> probeHermesAgent(Surroundings surroundings)
{
    // Starts with Install and a default status; a found config upgrades both.
    DetectedTool tool{QStringLiteral("hermes"), QStringLiteral("Hermes Agent"), Kind::agent, {}, installAction, {}};
    // The second place is looked at only when the first is missing.
    auto look = QtConcurrent::run([dotted = underHome(surroundings, ".hermes/config.json"),
                                   plain = underHome(surroundings, "hermes/config.json")] {
        return QFileInfo::exists(dotted) || QFileInfo::exists(plain);
    });
    const bool found = co_await look;
    if (found) {
        tool.status = Status::detected(QStringLiteral("config found"));
        tool.connectActionTitle = configureAction;
    }
    co_return tool;
}

// A fixed record that is never probed: its status is always needs-auth, with the Install action.
DetectedTool openClaude()
{
    return {QStringLiteral("openclaude"), QStringLiteral("OpenClaude"), Kind::agent,
            Status::needsAuth(QStringLiteral("Documents access required")), installAction, {}};
}

QCoro::Task<DetectedTool> probeEXO(Surroundings surroundings)
{
    // Starts with Manage; only the final not-found path switches it to Install.
    DetectedTool tool{QStringLiteral("exo"), QStringLiteral("EXO"), Kind::runtime, {}, manageAction, {}};
    // Its folder is enough; the server is not asked then.
    auto look = QtConcurrent::run([folder = underHome(surroundings, ".exo")] { return QFileInfo::exists(folder); });
    const bool configured = co_await look;
    if (configured) {
        tool.status = Status::detected(QStringLiteral("config found"));
        co_return tool;
    }
    auto exchange = getWithin(surroundings, endpointPath(Endpoints::exo, QStringLiteral("v1/models")));
    const Net::Response response = co_await exchange;
    // The status alone decides.
    if (response.finished() && response.status == 200) {
        tool.status = Status::detected(QStringLiteral("running on :8080"));
        co_return tool;
    }
    tool.connectActionTitle = installAction;
    co_return tool;
}

QCoro::Task<DetectedTool> probeIMessage(Surroundings surroundings)
{
    DetectedTool tool{QStringLiteral("imessage"), QStringLiteral("iMessage"), Kind::messaging, {},
                      QStringLiteral("Install macOS"), {}};
    // The path comes from the surroundings, so it can be pointed elsewhere.
    auto look = QtConcurrent::run([app = surroundings.messagesApp] { return QFileInfo::exists(app); });
    const bool installed = co_await look;
    if (installed) {
        tool.status = Status::detected(QStringLiteral("Messages.app installed"));
        tool.connectActionTitle = QStringLiteral("Open Settings");
        tool.connectActionURL = QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preferences.notifications"));
    }
    co_return tool;
}

QCoro::Task<DetectedTool> probeTelegram(Surroundings surroundings)
{
    enum class Found { keyring, envFile, nothing };
    // The keyring is asked only whether such an item exists: no secret is
    // read and nothing is unlocked, so another program's token stays its own.
    auto look = QtConcurrent::run(
        [hasAccount = surroundings.keyringHasAccount, envFile = underHome(surroundings, ".claude/bin/claude-bot.env")] {
            // The keyring takes precedence. The environment file is read only when no keyring
            // check is supplied or no item exists.
            if (hasAccount && hasAccount(telegramAccount))
                return Found::keyring;
            return envFileNamesBotToken(envFile) ? Found::envFile : Found::nothing;
        });
    const Found found = co_await look;
    // The record is built after the worker returns, back on the probe's own thread.
    DetectedTool tool{QStringLiteral("telegram"), QStringLiteral("Telegram"), Kind::messaging, {}, configureAction, {}};
    switch (found) {
    case Found::keyring:
        tool.status = Status::detected(QStringLiteral("bot token in Keychain"));
        break;
    case Found::envFile:
        tool.status = Status::detected(QStringLiteral("bot env file found"));
        break;
    case Found::nothing:
        // Only this case changes the action; both found cases keep Configure.
        tool.connectActionTitle = QStringLiteral("Add API Key");
        break;
    }
    co_return tool;
}

QCoro::Task<DetectedTool> probeApplePersonalVoice(Surroundings surroundings)
{
    DetectedTool tool{QStringLiteral("personalvoice"), QStringLiteral("Apple Personal Voice"), Kind::voice, {},
                      QStringLiteral("Create Voice"),
                      QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.speech"))};
    // This check runs on the probe's thread, not a worker. With no provider, or a provider
    // reporting no voice, the record keeps its default status and the Create Voice action.
    if (surroundings.personalVoice && surroundings.personalVoice->personalVoice()) {
        tool.status = Status::detected(QStringLiteral("voice available"));
        tool.connectActionTitle = QStringLiteral("Manage Voices");
    }
    co_return tool;
}

} // namespace ToolProbes
