#pragma once

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Core/QmlEnvironment.h"
#include "Core/AppPaths.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/SecretService.h"
#include "Setup/KeyringQueue.h"
#include "Setup/SetupViewModel.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>

#include <chrono>
#include <memory>
#include <optional>

namespace SetupTesting {

inline const QStringList pageAccounts{"frontier.anthropic", "frontier.openai", "frontier.google",
                                      "frontier.elevenlabs"};

// What happened, in order, across the keyring and the fake servers.
class EventLog
{
public:
    void add(const QString &event)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(event);
    }
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};

// The page's key store over the real keyring, writing down every call ("get
// frontier.openai", "set frontier.openai=k1", "delete frontier.google") into
// the log. Reads may be slowed down and writes made to fail.
class RecordingKeyStore
{
public:
    explicit RecordingKeyStore(std::shared_ptr<EventLog> log = std::make_shared<EventLog>()) : m_state(std::make_shared<State>())
    {
        m_state->log = std::move(log);
    }

    SetupKeyStore store() const
    {
        const std::shared_ptr<State> state = m_state;
        return {
            [state](const QString &account) {
                state->log->add("get " + account);
                if (state->readDelay.count() > 0)
                    QThread::msleep(state->readDelay.count());
                return KeychainHelper::get(account);
            },
            [state](const QString &key, const QString &account) {
                state->log->add("set " + account + "=" + key);
                return !state->failWrites && KeychainHelper::set(key, account);
            },
            [state](const QString &account) {
                state->log->add("delete " + account);
                return !state->failWrites && KeychainHelper::deleteItem(account);
            },
        };
    }

    void setReadDelay(std::chrono::milliseconds delay) { m_state->readDelay = delay; }
    void setFailWrites(bool fail) { m_state->failWrites = fail; }
    QStringList calls() const { return m_state->log->events(); }
    QStringList callsStartingWith(const QString &prefix) const { return calls().filter(QRegularExpression("^" + QRegularExpression::escape(prefix))); }
    QStringList writes(const QString &account) const
    {
        QStringList found;
        for (const QString &call : calls()) {
            if (call.startsWith("set " + account + "=") || call == "delete " + account)
                found.append(call);
        }
        return found;
    }
    std::shared_ptr<EventLog> log() const { return m_state->log; }

private:
    struct State
    {
        std::shared_ptr<EventLog> log;
        std::chrono::milliseconds readDelay{0};
        std::atomic<bool> failWrites = false;
    };
    std::shared_ptr<State> m_state;
};

// A key store that holds nothing and accepts every write, for tests that
// leave the session's keyring to the tests that use it.
inline SetupKeyStore emptyKeyStore()
{
    return {[](const QString &) { return std::optional<QString>(); }, [](const QString &, const QString &) { return true; },
            [](const QString &) { return true; }};
}

// The key writes have all been answered, and their outcomes are back on the
// GUI thread.
inline bool keysSettled()
{
    const bool idle = KeyringQueue::shared().waitForIdle(10000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return idle;
}

// The voice line's hints below the tier, as the page words them.
inline const QString openAIVoiceHint = QStringLiteral(
    "OpenAI tts-1-hd is active. Paste an ElevenLabs key in the Voice Quality section above for the best assistant "
    "voice.");
inline const QString premiumVoiceHint = QStringLiteral(
    "On-device Premium voice active. For richer prosody, paste an ElevenLabs or OpenAI key in the Voice Quality "
    "section above.");
inline const QString noVoiceKeyHint = QStringLiteral(
    "Paste an ElevenLabs key in the Voice Quality section above for a top-grade assistant voice. OpenAI tts-1-hd with "
    "the voice fable is the cheaper path; the free path is the system voice you hear now.");

// The keyring's own copy of an account: its bytes, or nothing without an item.
inline std::optional<QByteArray> storedBytes(const QString &account)
{
    QByteArray bytes;
    const auto status = SecretService::lookup({{"service", KeychainHelper::service()}, {"account", account}}, &bytes);
    return status == SecretService::Status::ok ? std::optional<QByteArray>(bytes) : std::nullopt;
}

inline bool storeBytes(const QString &account, const QByteArray &bytes)
{
    return SecretService::store({{"service", KeychainHelper::service()}, {"account", account}}, account, bytes)
           == SecretService::Status::ok;
}

inline void forgetPageKeys()
{
    KeyringQueue::shared().waitForIdle(10000);
    for (const QString &account : pageAccounts)
        KeychainHelper::deleteItem(account);
}

inline QByteArray ollamaTags(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"model", name}, {"size", 1000000}, {"modified_at", "2025-02-11T09:41:07Z"}});
    return QJsonDocument(QJsonObject{{"models", models}}).toJson();
}

// Profile files as a test writes them.
inline void writeProfileFile(const QJsonObject &object)
{
    AppPaths::ensureAppSupport();
    QFile file(ProfileStore::profilePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(object).toJson());
}

inline QJsonObject profileFile()
{
    QFile file(ProfileStore::profilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QJsonObject profileWithLanes(const QJsonObject &lanes, const QString &persona = QString())
{
    QJsonObject object{{"email", "ann@example.org"}, {"connectedLanes", lanes}};
    if (!persona.isEmpty())
        object.insert("persona", persona);
    return object;
}

// The services the page reads, real, over fake Ollama and LM Studio servers;
// the other Ollama hosts stay on closed loopback ports. Every request of the
// fakes goes into the log as "ollama <path>" or "lmstudio <path>".
class SetupServices
{
public:
    using RouteScript = std::function<void(FakeHttpServer::Route &)>;

    // `ollamaTagsRoute` scripts this machine's Ollama; two models by default.
    explicit SetupServices(std::shared_ptr<EventLog> log = std::make_shared<EventLog>(),
                           const RouteScript &ollamaTagsRoute = {})
        : log(std::move(log))
    {
        QObject::connect(&ollama, &FakeHttpServer::requestReceived, &ollama,
                         [this](const FakeHttpServer::Request &request) { this->log->add("ollama " + request.path); });
        QObject::connect(&lmStudio, &FakeHttpServer::requestReceived, &lmStudio,
                         [this](const FakeHttpServer::Request &request) { this->log->add("lmstudio " + request.path); });
        if (ollamaTagsRoute)
            ollamaTagsRoute(ollama.on("GET", "/api/tags"));
        else
            ollama.on("GET", "/api/tags").respond(200, ollamaTags({"qwen2.5:7b", "llama3.2:3b"}));
        lmStudio.on("GET", "/v1/models").respond(200, R"({"object":"list","data":[{"id":"qwen-coder"}]})");
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        profiles = std::make_unique<ProfileStore>();
        profiles->load();
        ollamaCatalog = std::make_unique<OllamaCatalogService>();
        lmStudioCatalog = std::make_unique<LMStudioCatalogService>();
        // The on-device model as on Linux: a chat model of this machine's Ollama.
        appleAI = std::make_unique<AppleIntelligenceService>();
        appleAI->attachOllamaCatalog(ollamaCatalog.get());
        appleAI->probeAvailability();
        // LM Studio's own first refresh is not the page's.
        const bool refreshed = QTest::qWaitFor([this] { return lmStudioCatalog->lastRefreshAt().has_value(); }, 10000);
        Q_UNUSED(refreshed);
        this->log->clear();
    }

    ~SetupServices()
    {
        for (const QString &name : {Endpoints::ollamaMac, Endpoints::lmStudio})
            TempHome::overrideEndpoint(name, "http://127.0.0.1:9");
    }

    // A voice output over these layers (the platform's by default) reading
    // this profile store; pages built afterwards find it.
    VoiceOutputService &addVoiceOutput(VoiceOutputService::Layers layers = VoiceOutputService::Layers::platformDefault())
    {
        voiceOutput = std::make_unique<VoiceOutputService>(std::move(layers));
        voiceOutput->setProfileStore(profiles.get());
        QmlEnvironment::expose(*voiceOutput, "VoiceOutputService");
        return *voiceOutput;
    }

    // The services as the page would find them in the application.
    void attach(SetupViewModel &page)
    {
        page.setProfileStore(profiles.get());
        page.setOllamaCatalog(ollamaCatalog.get());
        page.setLMStudioCatalog(lmStudioCatalog.get());
        page.setAppleIntelligence(appleAI.get());
        page.setVoiceOutput(voiceOutput.get());
    }

    // Under their type names, for pages built by QML.
    void expose()
    {
        QmlEnvironment::expose(*profiles, "ProfileStore");
        QmlEnvironment::expose(*ollamaCatalog, "OllamaCatalogService");
        QmlEnvironment::expose(*lmStudioCatalog, "LMStudioCatalogService");
        QmlEnvironment::expose(*appleAI, "AppleIntelligenceService");
    }

    std::shared_ptr<EventLog> log;
    FakeHttpServer ollama;
    FakeHttpServer lmStudio;
    std::unique_ptr<ProfileStore> profiles;
    std::unique_ptr<OllamaCatalogService> ollamaCatalog;
    std::unique_ptr<LMStudioCatalogService> lmStudioCatalog;
    std::unique_ptr<AppleIntelligenceService> appleAI;
    std::unique_ptr<VoiceOutputService> voiceOutput;
};

// Page seams for one test, put back when it ends.
class SeamsScope
{
public:
    SeamsScope() : m_saved(SetupViewModel::seams()) {}
    ~SeamsScope() { SetupViewModel::seams() = m_saved; }
    SetupViewModel::Seams &operator*() { return SetupViewModel::seams(); }
    SetupViewModel::Seams *operator->() { return &SetupViewModel::seams(); }

private:
    SetupViewModel::Seams m_saved;
};

} // namespace SetupTesting
