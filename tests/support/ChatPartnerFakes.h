/*
 * Each fake subclasses a real service and overrides its virtual calls. Public fields set the
 * answers before the call, and lists or counters hold the arguments for the test to check
 * afterwards. Fakes whose state is observed emit the same change signals as the real service, so
 * code bound to those signals reacts. ScopedStaticFunction installs a static hook for one scope
 * and resets it when the scope ends.
 */
#pragma once

// Recording fakes of the chat engine's partner services: settable facts,
// counted calls, canned answers. Each records what it was asked, in order.

#include "Capture/CameraContextService.h"
#include "Capture/CaptureService.h"
#include "Capture/FlowTelemetryService.h"
#include "Capture/GlassesContextService.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/MemoryBudgetService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/iPhoneComputeService.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/WebSearchService.h"
#include "Skills/SkillInvokerService.h"
#include "Skills/ToolDispatcher.h"
#include "VoiceInput/VoiceModeService.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FakeVoiceModeService : public VoiceModeService
{
public:
    // state() reports this field. Change it through setState so that stateChanged fires.
    State currentState = State::idle;
    bool continuous = false;
    int toggles = 0;
    int interrupts = 0;
    int stops = 0;
    std::optional<QString> error;

    // Emits stateChanged after the write. Assigning currentState directly emits nothing.
    void setState(State state)
    {
        currentState = state;
        emit stateChanged();
    }
    State state() const override { return currentState; }
    bool continuousMode() const override { return continuous; }
    // toggle and interrupt only count their calls and leave the state as it is.
    QCoro::Task<> toggle() override
    {
        ++toggles;
        co_return;
    }
    QCoro::Task<> interrupt() override
    {
        ++interrupts;
        co_return;
    }
    std::optional<QString> lastError() const override { return error; }
    // Emits lastErrorChanged so observers read the new text.
    void setLastError(std::optional<QString> text)
    {
        error = std::move(text);
        emit lastErrorChanged();
    }
    // Counts the call and moves to ended through setState, so a stop also emits stateChanged.
    QCoro::Task<> stop() override
    {
        ++stops;
        setState(State::ended);
        co_return;
    }
};

class FakeGlassesAudioRouter : public GlassesAudioRouter
{
public:
    bool live = false;
    // The live field alone decides whether a glasses session counts as live.
    bool isLiveGlassesSession() const override { return live; }
};

class FakeVoiceOutputService : public VoiceOutputService
{
public:
    // The speaking state, as a spoken reply would publish it.
    using VoiceOutputService::setSpeaking;

    // One speak call's arguments, appended to spoken in call order. Nothing is ever voiced.
    struct Spoken
    {
        QString text;
        std::optional<QUuid> messageID;
        std::optional<QString> agentID;
        bool fastPath = false;
    };
    QList<Spoken> spoken;

    void speak(const QString &text, const std::optional<QUuid> &messageID, const std::optional<QString> &agentID,
               bool fastPath) override
    {
        spoken.append({text, messageID, agentID, fastPath});
    }
};

class FakeGlassesContextService : public GlassesContextService
{
public:
    bool recent = false;
    QString prefix;
    bool isRecent() const override { return recent; }
    QString contextPrefix() const override { return prefix; }
};

class FakeCameraContextService : public CameraContextService
{
public:
    QString prefix;
    QString contextPrefix() const override { return prefix; }
};

class FakeCaptureService : public CaptureService
{
public:
    // Holds each argument of one record call, in the order the call takes them.
    struct Turn
    {
        QString agent, prompt, response;
        bool artifactPresent = false;
        QString conversationID;
        std::optional<QString> feedback;
        QString source;
        double weight = 0;
    };
    struct Gap
    {
        QString agent, prompt, response, conversationID;
    };
    QList<Turn> turns;
    QList<Gap> gaps;

    // Both record calls only append and always return std::nullopt.
    std::optional<QString> record(const QString &agent, const QString &prompt, const QString &response,
                                  bool artifactPresent, const QString &conversationID,
                                  const std::optional<QString> &feedback, const QString &source,
                                  double weight) override
    {
        turns.append({agent, prompt, response, artifactPresent, conversationID, feedback, source, weight});
        return std::nullopt;
    }
    std::optional<QString> recordGap(const QString &agent, const QString &prompt, const QString &response,
                                     const QString &conversationID) override
    {
        gaps.append({agent, prompt, response, conversationID});
        return std::nullopt;
    }
};

class FakeVoiceCaptureTagsService : public VoiceCaptureTagsService
{
public:
    struct Turn
    {
        QString speaker;
        std::optional<QString> agentID;
        QString text, source;
    };
    // The capturing field answers isCapturing. recordTurn records every turn whatever that field
    // says.
    bool capturing = false;
    QList<Turn> turns;

    bool isCapturing() const override { return capturing; }
    void recordTurn(const QString &speaker, const std::optional<QString> &agentID, const QString &text,
                    const QString &source) override
    {
        turns.append({speaker, agentID, text, source});
    }
};

class FakeFlowTelemetryService : public FlowTelemetryService
{
public:
    // The same list records addFlow calls and backs flows(), so an added flow shows up at once.
    QList<ActiveFlow> added;
    QStringList calls; // "progress <tokens>", "complete", "fail"

    QList<ActiveFlow> flows() const override { return added; }
    // Appends first, then emits flowsChanged, so a listener already sees the new flow.
    void addFlow(const ActiveFlow &flow) override
    {
        added.append(flow);
        emit flowsChanged();
    }
    // Only the token count is kept. For example, updateProgress(id, 120, 0.5) records "progress
    // 120".
    void updateProgress(const QUuid &, qint64 tokens, double) override
    {
        calls << QStringLiteral("progress %1").arg(tokens);
    }
    void complete(const QUuid &, std::optional<qint64>) override { calls << QStringLiteral("complete"); }
    void fail(const QUuid &) override { calls << QStringLiteral("fail"); }
};

class FakeMemoryPressureGuard : public MemoryPressureGuard
{
public:
    // The defaults are 64 GB free and 4 GB per model. Every makeRoomFor yields roomAnswer, and
    // every model gets blockAnswer as its reason.
    double free = 64;
    double cost = 4;
    bool roomAnswer = true;
    std::optional<QString> blockAnswer;
    QStringList roomRequests;

    double freeGB() const override { return free; }
    double estimateCostGB(const QString &) const override { return cost; }
    // Records each model name it is asked to make room for. The cancel token is ignored.
    QCoro::Task<bool> makeRoomFor(QString modelName, CancelToken) override
    {
        roomRequests << modelName;
        co_return roomAnswer;
    }
    std::optional<QString> blockReason(const QString &) const override { return blockAnswer; }
};

class FakeiPhoneComputeService : public iPhoneComputeService
{
public:
    bool canHandle = false;
    // Returned by every quickInfer call.
    Dazeror::Expected<QuickInferReply> answer;
    QStringList prompts;

    // Answers true only when canHandle is set and the prompt has at most 200 characters: a length
    // of 200 passes, 201 fails.
    bool canHandleQuickInfer(qsizetype promptLength) const override { return canHandle && promptLength <= 200; }
    QCoro::Task<Dazeror::Expected<QuickInferReply>> quickInfer(QString prompt, std::optional<QString>) override
    {
        prompts << prompt;
        co_return answer;
    }
};

class FakeHardwareProfiler : public HardwareProfiler
{
public:
    Budgets current;
    Budgets budgets() const override { return current; }
};

class FakeMemoryBudgetService : public MemoryBudgetService
{
public:
    FitPlan answer;
    // Mutable so the const plan() can still count its calls.
    mutable int plans = 0;
    FitPlan plan(const QList<LLM> &, const HardwareProfiler::Budgets &, bool) const override
    {
        ++plans;
        return answer;
    }
};

class FakeBundledKnowledgeService : public BundledKnowledgeService
{
public:
    bool ready = true;
    QList<Hit> hits;
    // Mutable so the const search() can record each query.
    mutable QStringList queries;

    bool indexReady() const override { return ready; }
    // Returns the first k hits, or all of them when fewer exist. The kind set is ignored.
    QList<Hit> search(const QString &query, int k, const KindSet &) const override
    {
        queries << query;
        return hits.mid(0, k);
    }
};

class FakeWebSearchService : public WebSearchService
{
public:
    // Defaults to a successful, empty result list.
    Dazeror::Expected<QList<Result>> answer = QList<Result>();
    QStringList queries;

    QCoro::Task<Dazeror::Expected<QList<Result>>> search(QString query, int) override
    {
        queries << query;
        co_return answer;
    }
};

class FakeDesignLoop : public DesignLoop
{
public:
    LoopResult answer;
    QStringList briefs;

    // Records the brief and ignores the second argument.
    QCoro::Task<LoopResult> runLoop(QString brief, QString) override
    {
        briefs << brief;
        co_return answer;
    }
};

class FakeDesignCritic : public DesignCritic
{
public:
    QStringList designs;
    // Records every html it is handed, in order.
    void onDesignChanged(const QString &html) override { designs << html; }
};

class FakeSkillInvokerService : public SkillInvokerService
{
public:
    std::optional<SkillArtifact> answer;
    QStringList invocations; // "<cast> <skill> <args>"

    // Joins the three arguments with single spaces: invoke("a", "b", "c") records "a b c".
    QCoro::Task<std::optional<SkillArtifact>> invoke(QString castAgentID, QString skill, QString args) override
    {
        invocations << castAgentID + ' ' + skill + ' ' + args;
        co_return answer;
    }
};

class FakeToolDispatcher : public ToolDispatcher
{
public:
    QMap<QString, ToolResult> results;
    QStringList calls;

    // Records every tool name. "paletteInsert" always answers std::nullopt. Any other tool gets
    // its entry from results, or else a ToolResult built from the tool name, false and "Unknown
    // tool: " plus the name.
    std::optional<ToolResult> dispatch(const QString &tool, const QJsonObject &, const std::optional<QString> &) override
    {
        calls << tool;
        if (tool == QLatin1String("paletteInsert"))
            return std::nullopt;
        return results.value(tool, ToolResult{tool, false, QStringLiteral("Unknown tool: ") + tool, {}});
    }
};

// Installs a replaceable static function for one test and restores the empty
// answer when it goes out of scope.
template<typename Setter, typename Function>
class ScopedStaticFunction
{
public:
    // Hands the function to the setter at once, so the hook is live for the rest of the scope.
    ScopedStaticFunction(Setter setter, Function function) : m_setter(setter) { m_setter(std::move(function)); }
    // Passes a default-constructed Function to the setter, which restores the empty hook.
    ~ScopedStaticFunction() { m_setter(Function()); }
    // Copying is deleted so only one object resets the hook, and only once.
    ScopedStaticFunction(const ScopedStaticFunction &) = delete;
    ScopedStaticFunction &operator=(const ScopedStaticFunction &) = delete;

private:
    Setter m_setter;
};
