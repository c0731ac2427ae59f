#pragma once

#include "Platform/TransportError.h"

#include "Core/Agent.h"
#include "Core/LLM.h"
#include "DazerorRuntime/Expected.h"
#include "Lanes/KeyPresenceCache.h"
#include "Models/DirectOllamaClient.h"
#include "Platform/Network.h"
#include "Souls/Soul.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class LMStudioCatalogService;
class OllamaCatalogService;

// The studio's one holder of the agent cast and of the merged model list, and
// the maker of the direct model calls that bypass any router. It also declares
// the JSON records every Ollama and LM Studio exchange in the studio uses, so
// there is one shape on the wire. Created once by the application object;
// main thread only.
//
// The studio has no cluster router: the router operations either fail at once
// (callAgent) or only reset local state (fetchCast, fetchAvailability).
class ClusterClient : public DirectOllamaClient
{
    Q_OBJECT
    // Agent values, in the built-in order
    Q_PROPERTY(QVariantList agents READ agentsForScreens NOTIFY agentsChanged)
    Q_PROPERTY(QVariantMap availability READ availabilityForScreens NOTIFY availabilityChanged)
    // LLM values: Ollama, then LM Studio, then the five frontier models
    Q_PROPERTY(QVariantList llms READ llmsForScreens NOTIFY llmsChanged)
    Q_PROPERTY(bool isReachable READ isReachable WRITE setIsReachable NOTIFY isReachableChanged)
    // empty when absent
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QUrl baseURL READ baseURL CONSTANT)

public:
    // ---- Wire records ------------------------------------------------------
    // Requests only encode, replies only decode. Request encoders leave absent
    // optionals out (never null). Reply decoders are strict about JSON types:
    // a listed key of the wrong type fails the whole reply; a missing or null
    // optional is simply absent; unlisted keys are ignored. Member names are
    // the JSON keys.

    struct OllamaOptions
    {
        std::optional<qint64> num_ctx;
        std::optional<qint64> num_predict;

        QJsonObject toJson() const;
        friend bool operator==(const OllamaOptions &, const OllamaOptions &) = default;
    };

    // Body of POST "api/generate".
    struct OllamaTextRequest
    {
        QString model;
        QString prompt;
        bool stream = false;
        std::optional<OllamaOptions> options;
        std::optional<bool> think;
        std::optional<QString> keep_alive;

        QJsonObject toJson() const;
        QByteArray encode() const;
        friend bool operator==(const OllamaTextRequest &, const OllamaTextRequest &) = default;
    };

    // Reply of "api/generate". Callers read `response.value_or("")`.
    struct OllamaTextResponse
    {
        std::optional<QString> response;
        std::optional<QString> model;

        static std::optional<OllamaTextResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
        // The body must be one JSON object.
        static std::optional<OllamaTextResponse> decode(const QByteArray &body, QString *error = nullptr);
        friend bool operator==(const OllamaTextResponse &, const OllamaTextResponse &) = default;
    };

    // Body of POST "api/generate" with images (Base64, no line breaks).
    struct OllamaImageRequest
    {
        QString model;
        QString prompt;
        QStringList images;
        bool stream = false;

        QJsonObject toJson() const;
        QByteArray encode() const;
    };

    struct OllamaImageResponse
    {
        std::optional<QString> response;
        std::optional<QString> model;

        static std::optional<OllamaImageResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
        static std::optional<OllamaImageResponse> decode(const QByteArray &body, QString *error = nullptr);
        friend bool operator==(const OllamaImageResponse &, const OllamaImageResponse &) = default;
    };

    // One chat message sent to LM Studio: role "system" or "user".
    struct LMStudioMessage
    {
        QString role;
        QString content;

        QJsonObject toJson() const;
        friend bool operator==(const LMStudioMessage &, const LMStudioMessage &) = default;
    };

    // Body of POST "v1/chat/completions".
    struct LMStudioChatRequest
    {
        QString model;
        QList<LMStudioMessage> messages;
        bool stream = false;
        double temperature = 0;

        QJsonObject toJson() const;
        QByteArray encode() const;
    };

    // Reply of "v1/chat/completions"; every level may be absent.
    struct LMStudioChatResponse
    {
        struct Choice
        {
            struct Msg
            {
                std::optional<QString> role;
                std::optional<QString> content;
                friend bool operator==(const Msg &, const Msg &) = default;
            };
            std::optional<Msg> message;
            friend bool operator==(const Choice &, const Choice &) = default;
        };
        std::optional<QList<Choice>> choices;

        // The first choice's message content; absent at any missing level.
        std::optional<QString> firstContent() const;

        static std::optional<LMStudioChatResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
        static std::optional<LMStudioChatResponse> decode(const QByteArray &body, QString *error = nullptr);
        friend bool operator==(const LMStudioChatResponse &, const LMStudioChatResponse &) = default;
    };

    // Body of an agent-to-agent call through a cluster router (never sent here).
    struct AgentCallRequest
    {
        QString from_agent;
        QString to_agent;
        QString prompt;

        QJsonObject toJson() const;
    };

    struct AgentCallResponse
    {
        bool ok = false; // required
        std::optional<QString> from;
        std::optional<QString> to;
        std::optional<QString> content;
        std::optional<QString> error;
        std::optional<double> elapsed_sec; // an integer reads as a fraction

        static std::optional<AgentCallResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
        static std::optional<AgentCallResponse> decode(const QByteArray &body, QString *error = nullptr);
        friend bool operator==(const AgentCallResponse &, const AgentCallResponse &) = default;
    };

    // The one failure of the router operations this studio does not have.
    struct EncapsulatedError
    {
        enum class Case { clusterRouteUnavailable };
        Case value = Case::clusterRouteUnavailable;

        static inline const QString domain = QStringLiteral("ClusterClient.EncapsulatedError");
        static EncapsulatedError clusterRouteUnavailable() { return {}; }

        QString description() const;
        // As an error value: this domain, code 0, the description.
        Dazeror::LaneError toError() const;
        friend bool operator==(const EncapsulatedError &, const EncapsulatedError &) = default;
        friend size_t qHash(const EncapsulatedError &error, size_t seed = 0) noexcept
        {
            return qHash(static_cast<int>(error.value), seed);
        }
    };

    // ---- Errors of the direct calls ---------------------------------------
    // An HTTP status outside 2xx: the server's domain, the status, "HTTP <status>".
    static inline const QString lmStudioDomain = QStringLiteral("LMStudio");
    static inline const QString ollamaDomain = QStringLiteral("Ollama");
    // No answer: the transport's description ("timed out", "Connection refused", ...).
    static inline const QString networkDomain = TransportError::domain;
    static constexpr int timedOutCode = TransportError::timedOutCode;
    static constexpr int cancelledCode = TransportError::cancelledCode;
    static constexpr int transportFailedCode = TransportError::failedCode;
    // A body that is not the expected record: the decoder's description.
    static inline const QString decodingDomain = QStringLiteral("Decoding");
    static constexpr int decodingCode = 4864;

    static inline const QString placeholderBaseURL = QStringLiteral("local://dazeror-design");
    static constexpr double visionTimeoutSeconds = 60;
    static constexpr double lmStudioTemperature = 0.7;

    // ---- The holder --------------------------------------------------------
    // `session` carries every request (the shared manager when null). Fills
    // the cast from the souls at once; attaches nothing and sends nothing.
    explicit ClusterClient(QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~ClusterClient() override;

    // The one manager through which the studio's Ollama and LM Studio calls go.
    QNetworkAccessManager &session() const { return *m_session; }

    const QList<Agent> &agents() const { return m_agents; }
    void setAgents(const QList<Agent> &agents);
    const QMap<QString, bool> &availability() const { return m_availability; }
    void setAvailability(const QMap<QString, bool> &availability);
    const QList<LLM> &llms() const { return m_llms; }
    void setLlms(const QList<LLM> &llms);
    bool isReachable() const { return m_isReachable; }
    void setIsReachable(bool reachable);
    const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &error);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    QUrl baseURL() const { return QUrl(placeholderBaseURL); }

    QVariantList agentsForScreens() const;
    QVariantMap availabilityForScreens() const;
    QVariantList llmsForScreens() const;
    QString lastErrorText() const { return m_lastError.value_or(QString()); }

    // Non-owning: a catalog destroyed later simply contributes nothing.
    void attachOllamaCatalog(OllamaCatalogService *catalog);
    void attachLMStudioCatalog(LMStudioCatalogService *catalog);

    // Reloads the cast; then, with an Ollama catalog attached, waits for its
    // refresh and rebuilds the model list (left as it is otherwise).
    QCoro::Task<> bootstrap();
    // With an Ollama catalog attached: its refresh, then rebuildLLMs.
    QCoro::Task<> refreshOllamaCatalog();
    // Ollama models, then LM Studio models, then FrontierLLMs::all; no
    // de-duplication, no re-sorting.
    Q_INVOKABLE void rebuildLLMs();

    // ---- Keyed lanes -------------------------------------------------------
    // How long a lane choice waits for the keyring; keys it has not heard of
    // by then count as missing for that choice.
    static constexpr std::chrono::milliseconds keyringWait{1000};

    // Whether the model's lane is usable now, from what the keyring last
    // said (learnKeys): local and studio-free lanes always; keyed hosts when
    // their account holds a key that is not blank; other hosts always. Asks
    // the keyring nothing itself.
    bool isAvailable(const LLM &model) const;
    // Asks the keyring, off the GUI thread, about each account the model list
    // needs whose answer is not known yet; resumes once they are answered or
    // after `wait`. An account is read once until a key is written or deleted.
    QCoro::Task<> learnKeys(std::chrono::milliseconds wait = keyringWait);
    KeyPresenceCache &keyPresence() { return m_keyPresence; }

    // The first agent whose id is exactly `id`.
    std::optional<Agent> agent(const QString &id) const;

    // The built-in cast with charter, charter snippet and backing model taken
    // from `soulsByID` (all three absent for an agent without a soul).
    static QList<Agent> castWithSouls(const QMap<QString, Soul> &soulsByID);

    // The generation request the direct Ollama call sends: loopback hosts
    // ("localhost", "127.0.0.1") get 4096/768 and keep-alive "0"; any other
    // host, or none, 24576/2048 and the caller's keep-alive.
    static OllamaTextRequest ollamaGenerationRequest(const QUrl &baseURL, const QString &model, const QString &prompt,
                                                     std::optional<qint64> numCtx, std::optional<qint64> numPredict,
                                                     std::optional<bool> think, std::optional<QString> keepAlive);
    // Messages of an LM Studio turn: the system text first when not empty.
    static QList<LMStudioMessage> lmStudioMessages(const QString &prompt, const std::optional<QString> &system);

    // `timeout` is the whole exchange in seconds. Results are the reply text
    // ("" when the reply carries none) or an error value; nothing is published.
    // A cancelled token closes the LM Studio request at once.
    QCoro::Task<Dazeror::Expected<QString>> directLMStudioCall(QUrl baseURL, QString model, QString prompt,
                                                               std::optional<QString> system, double timeout,
                                                               CancelToken cancel = {});
    QCoro::Task<Dazeror::Expected<QString>> directOllamaCall(QUrl baseURL, QString model, QString prompt,
                                                             double timeout, std::optional<qint64> numCtx = {},
                                                             std::optional<qint64> numPredict = {},
                                                             std::optional<bool> think = {},
                                                             std::optional<QString> keepAlive = {}) override;
    // One question about one image to this machine's Ollama, 60 s. The HTTP
    // status is not looked at: a JSON error page without "response" gives "".
    QCoro::Task<Dazeror::Expected<QString>> visionCall(QString prompt, QString base64Image, QString model);
    // Tests shorten the vision call's limit; visionTimeoutSeconds otherwise.
    void setVisionTimeout(double seconds) { m_visionTimeout = seconds; }
    double visionTimeout() const { return m_visionTimeout; }
    // Always EncapsulatedError; sends nothing.
    QCoro::Task<Dazeror::Expected<AgentCallResponse>> callAgent(QString from, QString to, QString prompt,
                                                                double timeout);

    // Reload the cast, mark reachable, clear lastError.
    QCoro::Task<> fetchCast();
    // Empties availability.
    QCoro::Task<> fetchAvailability();

signals:
    void agentsChanged();
    void availabilityChanged();
    void llmsChanged();
    void isReachableChanged();
    void lastErrorChanged();
    void isLoadingChanged();

private:
    static QList<Agent> loadBundledAgents();
    QCoro::Task<Net::Response> postJson(QUrl url, QByteArray body, double timeoutSeconds, CancelToken cancel = {});

    QNetworkAccessManager *m_session = nullptr;
    QList<Agent> m_agents;
    QMap<QString, bool> m_availability;
    QList<LLM> m_llms;
    bool m_isReachable = true;
    std::optional<QString> m_lastError;
    bool m_isLoading = false;
    double m_visionTimeout = visionTimeoutSeconds;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QPointer<LMStudioCatalogService> m_lmStudioCatalog;
    KeyPresenceCache m_keyPresence;
};
