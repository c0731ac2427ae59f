#pragma once

#include "ChatPaneRig.h"

#include "Chat/MeetingRig.h"

#include "Chat/MeetingService.h"
#include "ChatView/ChatPaneState.h"
#include "Models/OllamaCatalogService.h"
#include "VoiceInput/VoiceModeService.h"

#include <QObject>

#include <functional>
#include <utility>

// A voice loop whose continuous flag the pane can write, as the real loop's
// property allows; it counts starts and stops so a test can see none happen.
class WritableVoiceMode : public VoiceModeService
{
    Q_OBJECT
    Q_PROPERTY(bool continuousMode READ continuousMode WRITE setContinuousMode NOTIFY continuousModeChanged)
public:
    bool continuous = true; // the loop's start value
    int toggles = 0;

    State state() const override { return State::idle; }
    bool continuousMode() const override { return continuous; }
    void setContinuousMode(bool on)
    {
        if (continuous == on)
            return;
        continuous = on;
        emit continuousModeChanged();
    }
    QCoro::Task<> toggle() override
    {
        ++toggles;
        co_return;
    }
    QCoro::Task<> interrupt() override { co_return; }
    std::optional<QString> lastError() const override { return std::nullopt; }
    QCoro::Task<> stop() override { co_return; }
};

// The pane's delayed calls, held until the test runs them.
struct ManualTimer
{
    QList<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;

    ManualTimer()
    {
        ChatPaneState::setDelayedCall([this](std::chrono::milliseconds delay, std::function<void()> call) {
            pending.append({delay, std::move(call)});
        });
    }
    ~ManualTimer() { ChatPaneState::setDelayedCall({}); }
    void fireAll()
    {
        const auto due = std::exchange(pending, {});
        for (const auto &[delay, call] : due)
            call();
    }
};

// The chat pane's rig with the real meeting service beside the engine, and
// this machine's Ollama played on loopback so meeting turns get answers.
struct HeaderRig : ChatPaneRig
{
    OllamaPair ollama;
    OllamaCatalogService catalog;
    MeetingService meetingService;

    explicit HeaderRig(const QByteArray &reply = R"({"text": "ok"})") : ChatPaneRig(reply)
    {
        meeting = &meetingService;
        meetingService.attach(chat.get(), &cluster, &catalog, nullptr, nullptr);
        QmlEnvironment::expose(meetingService, "MeetingService");
    }

    // A timed dialogue whose turns this machine's Ollama answers with `line`.
    void startDialogue(const QString &topic, int seconds, const QString &line = QStringLiteral("Agreed."))
    {
        ollama.list(catalog, {{"mac", {"qwen2.5:7b"}}});
        ollama.mac->on("POST", "/api/generate").respond(200, generateReply(line));
        meetingService.startSustained(topic, {"designer", "companion"}, seconds, false);
    }

    // How far a meeting got, for a failure to name.
    QString meetingProgress() const
    {
        return QStringLiteral("messages %1, status \"%2\", last error \"%3\", models listed %4, turns asked %5")
            .arg(chat->messages().size())
            .arg(meetingService.statusLine(), meetingService.lastError().value_or(QStringLiteral("none")))
            .arg(catalog.discoveredLLMs().size())
            .arg(ollama.generated(*ollama.mac).size());
    }
};
