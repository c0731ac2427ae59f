#pragma once

#include "SystemLanguageModel.h"

#include <chrono>

// The on-device model where the operating system has none: one chat model of
// this machine's Ollama (the endpoint table's ollamaMac, loopback unless the
// user points it elsewhere), so nothing leaves the machine. The model is the
// one every local feature asks (LocalChatModel: the onDeviceModel entry, else
// the smallest installed chat model); it is chosen again from every listing
// the studio hands in, and availability is read from that choice, never by
// asking the server.
class OllamaOnDeviceModel final : public SystemLanguageModel
{
public:
    // As long as any generation of a local Ollama model may take.
    static constexpr std::chrono::milliseconds defaultDeadline{120'000};
    // The context a whole design, its findings and its revision fit in.
    static constexpr int contextTokens = 8192;

    // `deadline` bounds each generation from request to the last byte.
    explicit OllamaOnDeviceModel(std::chrono::milliseconds deadline = defaultDeadline);

    QString platformUnsupportedReason() const override { return {}; }
    Availability availability() const override { return m_availability; }
    QCoro::Task<Reply> respond(QString prompt, std::optional<QString> instructions) override;
    void localServerListed(const std::optional<QList<ServedModel>> &models) override;
    QString modelInUse() const override;
    bool runsOnLocalModelServer() const override { return true; }
    QUrl serverAddress() const override;

private:
    std::chrono::milliseconds m_deadline;
    Availability m_availability = Availability::unavailable(UnavailableReason::ModelNotReady);
    std::optional<QString> m_chosen;
};
