#pragma once

#include "Onboarding/DetectedTool.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PersonalVoiceProvider;
class QNetworkAccessManager;

// The eight looks for tools that may already be on this machine, each ending
// in exactly one record; none fails or retries. Blocking work (file tests,
// the keyring search, the environment file) runs on a worker thread inside
// the probe; the records come back on the caller's thread. The HTTP probes
// use the endpoint table's addresses.
namespace ToolProbes {

// The limit of each HTTP request.
inline constexpr std::chrono::milliseconds requestTimeout{1500};
// A model list above this is no model server's: refused unread, not parsed.
inline constexpr qint64 modelListLimit = 4 * 1024 * 1024;
// An environment file above this is not one; it is never read in full.
inline constexpr qint64 envFileReadLimit = 1024 * 1024;

// What the probes look at; the user's own by default.
struct Surroundings
{
    QString home;
    QNetworkAccessManager *manager = nullptr;
    QString messagesApp = QStringLiteral("/System/Applications/Messages.app");
    // Whether the keyring holds an item of this account under any service,
    // without reading or unlocking anything.
    std::function<bool(const QString &account)> keyringHasAccount;
    std::shared_ptr<PersonalVoiceProvider> personalVoice;
    // The limit of each HTTP request of these surroundings.
    std::chrono::milliseconds requestLimit = requestTimeout;

    // This user's home folder (read now), the shared network manager, the
    // keyring and the platform's Personal Voice.
    static Surroundings forThisUser();
};

QCoro::Task<DetectedTool> probeOllama(Surroundings surroundings);
QCoro::Task<DetectedTool> probeLMStudio(Surroundings surroundings);
QCoro::Task<DetectedTool> probeHermesAgent(Surroundings surroundings);
// No probe: nothing can confirm it without access to the user's documents.
DetectedTool openClaude();
QCoro::Task<DetectedTool> probeEXO(Surroundings surroundings);
QCoro::Task<DetectedTool> probeIMessage(Surroundings surroundings);
QCoro::Task<DetectedTool> probeTelegram(Surroundings surroundings);
QCoro::Task<DetectedTool> probeApplePersonalVoice(Surroundings surroundings);

// The length of `member` when the body is a JSON object whose `member` is
// an array of objects; nothing otherwise.
std::optional<qsizetype> countOfObjects(const QByteArray &body, const QString &member);
// "0 models", "1 model", "2 models".
QString modelCountText(qsizetype count);
// Whether the file at `path` is a small regular file of UTF-8 text that
// names the bot token and holds an "=" somewhere. Blocks; bounded.
bool envFileNamesBotToken(const QString &path);

} // namespace ToolProbes
