#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The operating system's on-device language model: whether it can answer now,
// and one-shot generations. Linux offers no such model, so the platform default
// reports it unsupported; tests install an implementation that plays one.
class SystemLanguageModel
{
public:
    enum class UnavailableReason { DeviceNotEligible, AppleIntelligenceNotEnabled, ModelNotReady, Other };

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

    // The implementation for the platform the program runs on.
    static std::shared_ptr<SystemLanguageModel> platformDefault();
};
