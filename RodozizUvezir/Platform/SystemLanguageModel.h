#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The on-device language model: whether it can answer now, and one-shot
// generations. Where the operating system has none built in (Linux), the
// platform default is one chat model of this machine's local model server;
// tests install an implementation that plays either kind.
class SystemLanguageModel
{
public:
    // The last three are a local model server's: it did not answer, it serves
    // no chat model, or it lacks the model the user named.
    enum class UnavailableReason {
        DeviceNotEligible,
        AppleIntelligenceNotEnabled,
        ModelNotReady,
        Other,
        NoLocalModelServer,
        NoChatModelInstalled,
        NamedModelNotInstalled,
    };

    // One model as this machine's local model server lists it.
    struct ServedModel
    {
        QString name;
        std::optional<qint64> sizeBytes;
        QStringList families; // the model's architectures as the server names them, e.g. "qwen2", "nomic-bert"
    };

    struct Availability
    {
        bool isAvailable = false;
        UnavailableReason reason = UnavailableReason::Other; // meaningful only when unavailable

        static Availability available() { return {true, UnavailableReason::Other}; }
        static Availability unavailable(UnavailableReason why) { return {false, why}; }
    };

    // The outcome of one generation: the model's text, or why it failed.
    struct Reply
    {
        std::optional<QString> content;
        QString errorDescription;

        bool succeeded() const { return content.has_value(); }
        static Reply success(QString text) { return {std::move(text), {}}; }
        static Reply failure(QString description) { return {std::nullopt, std::move(description)}; }
    };

    virtual ~SystemLanguageModel() = default;

    // Empty when this platform has the on-device model framework at all;
    // otherwise why not. Nothing else is asked of a platform without it.
    virtual QString platformUnsupportedReason() const = 0;

    // Whether the default system model can answer now.
    virtual Availability availability() const = 0;

    // One fresh session with no tools, the given instructions when present and
    // the platform's default generation options; nothing carries into the next call.
    virtual QCoro::Task<Reply> respond(QString prompt, std::optional<QString> instructions) = 0;

    // What this machine's local model server listed at its latest look, or
    // nothing when it did not answer. A model built into the system ignores it.
    virtual void localServerListed(const std::optional<QList<ServedModel>> &models) { Q_UNUSED(models) }

    // The model that answers, in the user's words ("qwen2.5:3b via this
    // machine's Ollama"); empty while none can, or when the platform does not say.
    virtual QString modelInUse() const { return {}; }

    // Generations run on this machine's local model server, so they take as
    // long as a local model does rather than a model built into the system.
    virtual bool runsOnLocalModelServer() const { return false; }

    // The server a generation's prompt is sent to; empty for a model built
    // into the system, whose prompts never leave the process.
    virtual QUrl serverAddress() const { return {}; }

    // The implementation for the platform the program runs on.
    static std::shared_ptr<SystemLanguageModel> platformDefault();
};
