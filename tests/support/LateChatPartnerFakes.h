#pragma once

// Recording fakes of the chat engine's partners that finish only when the test
// opens their gate, so a test decides when (and in which order) they land.

#include "support/ChatPartnerFakes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

// Holds waiting coroutines until opened; once open, waiting returns at once.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen = false;

    void open()
    {
        isOpen = true;
        emit opened();
    }
    QCoro::Task<> wait()
    {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }

signals:
    void opened();
};

class LateWebSearchService : public WebSearchService
{
public:
    Dazeror::Expected<QList<Result>> answer = QList<Result>();
    Gate gate;
    QStringList queries;

    QCoro::Task<Dazeror::Expected<QList<Result>>> search(QString query, int) override
    {
        queries << query;
        co_await gate.wait();
        co_return answer;
    }
};

class LateDesignLoop : public DesignLoop
{
public:
    LoopResult answer;
    Gate gate;
    QStringList briefs;
    QStringList htmls;

    QCoro::Task<LoopResult> runLoop(QString brief, QString initialHTML) override
    {
        briefs << brief;
        htmls << initialHTML;
        co_await gate.wait();
        co_return answer;
    }
};

// Answers by skill name (nothing for a skill it was not given).
class LateSkillInvoker : public SkillInvokerService
{
public:
    QMap<QString, SkillArtifact> answers;
    Gate gate;
    QStringList invocations; // "<cast> <skill> <args>", in the order started

    QCoro::Task<std::optional<SkillArtifact>> invoke(QString castAgentID, QString skill, QString args) override
    {
        invocations << castAgentID + ' ' + skill + ' ' + args;
        co_await gate.wait();
        if (!answers.contains(skill))
            co_return std::nullopt;
        co_return answers.value(skill);
    }
};

// Records each call's tool, arguments (compact JSON) and agent; gives no
// result at all when `silent`.
class RecordingToolDispatcher : public FakeToolDispatcher
{
public:
    bool silent = false;
    QStringList callsWithArgs; // "<tool> <args JSON>"
    QList<std::optional<QString>> agents;

    std::optional<ToolResult> dispatch(const QString &tool, const QJsonObject &args,
                                       const std::optional<QString> &agentID) override
    {
        callsWithArgs << tool + ' ' + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        agents << agentID;
        const std::optional<ToolResult> result = FakeToolDispatcher::dispatch(tool, args, agentID);
        return silent ? std::nullopt : result;
    }
};
