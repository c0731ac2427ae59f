// Sending a turn, waiting for it and cancelling it.

#include "ChatViewModel.h"

#include "Chat/ChatRecords.h"
#include "Core/LocalOnly.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "HTMLCodeExtractor.h"
#include "Lanes/DazerorRouterClient.h"
#include "Platform/NotificationCenter.h"

#include <QPointer>
#include <QVariantMap>

// The send pipeline: one chat turn, from the accepted text to its reply in the
// conversation. The routing daemon answers first; without it a model lane is
// chosen and called, and without a lane the companion's keyword responder or a
// how-to-connect note answers. Every reply takes the same completion steps,
// every failure becomes a message, and every turn ends the same way.

namespace {

const QString &systemAuthor = ChatAuthors::system;
const QString companionFallbackAuthor = QStringLiteral("Companion · this machine");
const QString lmStudioProviderKey = QStringLiteral("lmstudio");
const QString noWorkingLane = QStringLiteral("no working lane");
constexpr qsizetype companionSystemPromptLimit = 12000;

QColor userAccent()
{
    return QColor::fromRgbF(0.7f, 0.7f, 0.78f, 1.0f);
}

QString providerName(LLMHost host)
{
    switch (host.value()) {
    case LLMHost::Value::anthropic:
        return QStringLiteral("Anthropic");
    case LLMHost::Value::openai:
        return QStringLiteral("OpenAI");
    case LLMHost::Value::google:
        return QStringLiteral("Google");
    case LLMHost::Value::groq:
        return QStringLiteral("Groq");
    case LLMHost::Value::xai:
        return QStringLiteral("xAI");
    case LLMHost::Value::ollamaCloud:
        return QStringLiteral("Ollama Cloud");
    default:
        return QStringLiteral("this lane");
    }
}

QString blockedManualText(const QString &displayName, const LLM &manual)
{
    const QString provider = providerName(manual.host);
    return QStringLiteral("[") + displayName + QStringLiteral("] I'd love to use **") + manual.name
        + QStringLiteral("** but its ") + provider + QStringLiteral(" key isn't connected yet. Open Setup → the ")
        + provider
        + QStringLiteral(" card and paste your key, OR pick a free lane on the left (Ollama Cloud signin is free + "
                         "takes about 30 seconds).");
}

QString noLaneText(const QString &displayName)
{
    return QStringLiteral("[") + displayName
        + QStringLiteral("] I need a connected LLM lane to actually design. Open Setup (at the foot of the agent rail) and "
                         "connect any lane — Ollama Cloud signin is free and takes about 30 seconds. Then pick a "
                         "model in the LLM list on the left and I'll get to work.");
}

QString unreachableLaneText(const QString &displayName)
{
    return QStringLiteral("[") + displayName
        + QStringLiteral("] I couldn't reach a working LLM lane for that. Open Setup (at the foot of the agent rail) and "
                         "connect a Frontier key OR sign in to Ollama Cloud (free, ~30 seconds). Once a lane is "
                         "connected, pick a model in the LLM list on the left and I'll be back.");
}

QString localOnlyNoLaneText(const QString &displayName)
{
    return QStringLiteral("[") + displayName + QStringLiteral("] ") + LocalOnly::skippedLine(QStringLiteral("cloud lanes"))
        + QStringLiteral(". Start a model on this machine or on your own LAN hosts, or turn Local only off in Setup.");
}

QString laneAuthor(const LLM &lane)
{
    return lane.providerKey == lmStudioProviderKey ? QStringLiteral("LM Studio · ") + lane.name : lane.name;
}

QVariantMap routeUserInfo(const DazerorRouterClient::RouteReply &reply)
{
    return {
        {QStringLiteral("agent"), reply.agent},
        {QStringLiteral("tierPath"), reply.tierPath.value_or(QStringList{QStringLiteral("local")})},
        {QStringLiteral("backstop"), reply.backstop.value_or(QString())},
    };
}

ModelCallError clusterRouteUnavailable()
{
    return ModelCallError::fromLaneError(ClusterClient::EncapsulatedError::clusterRouteUnavailable().toError());
}

} // namespace

// The steps of one turn. It lives in the turn's own coroutine frame and holds
// the engine weakly: an engine gone mid-turn ends the turn without a trace.
class SendTurn
{
public:
    SendTurn(ChatViewModel &chat, QString prompt, CancelToken cancel)
        : m_chat(&chat), m_prompt(std::move(prompt)), m_cancel(std::move(cancel))
    {
    }

    QCoro::Task<> run()
    {
        open();
        if (m_chat->isMultiSelect()) {
            // Several hand-picked models answer together; the daemon is not asked.
            auto multi = m_chat->performMultiModelSend(m_prompt, m_cancel);
            co_await multi;
        } else {
            auto routing = DazerorRouterClient::route(m_prompt, m_addressed);
            const std::optional<DazerorRouterClient::RouteReply> reply = co_await routing;
            if (!m_chat)
                co_return;
            if (stopped()) {
                fail(ModelCallError::cancellation());
            } else if (reply) {
                completeRouted(*reply);
            } else {
                auto lane = lanePath();
                co_await lane;
            }
        }
        if (m_chat)
            end();
    }

private:
    using Message = ChatViewModel::Message;

    void open()
    {
        m_addressed = m_chat->targetAgent();
        m_chat->appendAndPersist(m_chat->makeMessage(ChatAuthors::user, userAccent(), m_prompt));
        m_chat->setIsSending(true);
        m_chat->setLastError(std::nullopt);
        m_chat->startElapsedTimer();
    }

    // The stop control has no hold on a call already under way (the daemon,
    // the keyword responder), so whatever such a call returns for a stopped
    // turn is dropped here instead.
    bool stopped() const { return m_cancel.isCancelled(); }

    // The daemon's agent names who answered, but it is outside input: only an
    // agent of the cast may become the target, so a made-up id can neither
    // head the chat nor reach the log.
    std::optional<QString> castAgent(const DazerorRouterClient::RouteReply &reply) const
    {
        const QString named = reply.agent.trimmed();
        return m_chat->isKnownAgent(named) ? std::optional<QString>(named) : std::nullopt;
    }

    void completeRouted(const DazerorRouterClient::RouteReply &reply)
    {
        NotificationCenter::shared().post(NotificationNames::dazerorRouteDidResolve, routeUserInfo(reply));
        const std::optional<QString> named = castAgent(reply);
        if (named)
            m_chat->setTargetAgent(*named);
        const QString agent = named.value_or(m_addressed);
        m_chat->updateStage(agent, reply.tierPath);
        m_chat->setEffectiveLLMName(reply.source);
        m_chat->setEffectiveLLMReason(QStringLiteral("specialist"));
        m_chat->setLastDispatchHost(reply.source);
        m_chat->setLastDispatchEngine(QStringLiteral("trained-brain · ") + agent);

        const std::optional<QString> breakdown =
            reply.usedSecureCloud() ? std::optional<QString>(QStringLiteral("secure cloud")) : std::nullopt;
        const Message message(m_chat->agentDisplayName(agent), m_chat->agentAccent(agent), enforced(reply.text),
                              false, m_chat->now(), breakdown);
        complete(message, QStringLiteral(":") + reply.source);
    }

    QCoro::Task<> lanePath()
    {
        auto choosing = m_chat->chooseLaneForTurn(m_prompt);
        const ChatViewModel::LaneChoice choice = co_await choosing;
        if (!m_chat)
            co_return;
        if (choice.model) {
            m_chat->setEffectiveLLMName(choice.model->name);
            m_chat->setEffectiveLLMReason(choice.reason);
        }
        if (stopped()) {
            fail(ModelCallError::cancellation());
            co_return;
        }
        if (choice.model) {
            auto dispatch = m_chat->dispatchSingleModel(*choice.model, m_prompt, std::nullopt, m_cancel);
            const ModelCallResult result = co_await dispatch;
            if (!m_chat)
                co_return;
            if (stopped() || !result) {
                fail(result ? ModelCallError::cancellation() : result.error());
                co_return;
            }
            complete(m_chat->makeMessage(laneAuthor(*choice.model), choice.model->accentColor(),
                                         enforced(result.value())));
        } else if (m_chat->targetAgent() == StandardAgents::companionID) {
            auto fallback = companionFallback();
            co_await fallback;
        } else {
            const QString name = m_chat->agentDisplayName(m_chat->targetAgent());
            const QString text = choice.blockedManual ? blockedManualText(name, *choice.blockedManual)
                                 : choice.localOnly   ? localOnlyNoLaneText(name)
                                                      : noLaneText(name);
            complete(m_chat->makeMessage(name, m_chat->agentAccent(m_chat->targetAgent()), enforced(text)));
        }
    }

    // The keyword responder always answers, so the companion is never mute.
    QCoro::Task<> companionFallback()
    {
        QPointer<BundledLLMService> responder = m_chat->bundledLLM();
        if (!responder) {
            fail(clusterRouteUnavailable());
            co_return;
        }
        const std::optional<QString> system =
            m_chat->soulLoader().fullSystemPrompt(StandardAgents::companionID, companionSystemPromptLimit);
        auto answer = responder->respond(m_prompt, system);
        const QString reply = co_await answer;
        if (!m_chat)
            co_return;
        if (stopped()) {
            fail(ModelCallError::cancellation());
            co_return;
        }
        const QColor accent = StandardAgents::accentColor(StandardAgents::companionID).value_or(ChatColors::purple());
        complete(m_chat->makeMessage(companionFallbackAuthor, accent, enforced(reply)));
    }

    QString enforced(const QString &reply) const { return m_chat->enforceDesignerArtifactIfNeeded(reply, m_prompt); }

    // `sourceSuffix` follows the capture source: the routed path names what served it.
    void complete(const Message &message, const QString &sourceSuffix = QString())
    {
        m_chat->appendAndPersist(message);
        // Each decides at once and works on after the turn; none is awaited.
        m_chat->runQualityLoopIfApplicable(message, m_prompt, message.body());
        m_chat->runSkillInvokerIfApplicable(message, m_prompt, message.body());
        m_chat->runImageGenIfApplicable(message, m_prompt, message.body());
        if (m_chat)
            capture(message, sourceSuffix);
    }

    void capture(const Message &message, const QString &sourceSuffix)
    {
        const bool artifactPresent = HTMLCodeExtractor::firstHTMLBlock(message.body()).has_value();
        const ChatViewModel::CaptureSource source = m_chat->captureSourceWeight();
        if (CaptureService *service = m_chat->captureService())
            service->record(m_chat->targetAgent(), m_prompt, message.body(), artifactPresent,
                            m_chat->captureConversationID(), QStringLiteral("none"), source.source + sourceSuffix,
                            source.weight);
    }

    void fail(const ModelCallError &error)
    {
        if (error.cancelled) {
            if (ownsTurnState())
                m_chat->setLastError(std::nullopt);
            return;
        }
        if (error.domain == ClusterClient::EncapsulatedError::domain) {
            const QString agent = m_chat->targetAgent();
            m_chat->appendAndPersist(m_chat->makeMessage(m_chat->agentDisplayName(agent), m_chat->agentAccent(agent),
                                                         unreachableLaneText(m_chat->agentDisplayName(agent)), true));
            m_chat->setLastError(noWorkingLane);
            return;
        }
        m_chat->appendAndPersist(
            m_chat->makeMessage(systemAuthor, ChatColors::orange(), ChatViewModel::failureLine(error), true));
        m_chat->setLastError(error.description);
    }

    // A turn cancelled by the stop control may outlive it while a newer turn
    // already runs; the busy state, the clock and the stop handle are then
    // the newer turn's, and this one must leave them alone.
    bool ownsTurnState() const
    {
        return !m_chat->m_sendTask || m_chat->m_sendTask->signal() == m_cancel.signal();
    }

    void end()
    {
        if (!ownsTurnState())
            return;
        m_chat->stopElapsedTimer();
        m_chat->setIsSending(false);
        m_chat->m_sendTask.reset();
        m_chat->setMultiModelStatus(std::nullopt);
    }

    QPointer<ChatViewModel> m_chat;
    QString m_prompt;
    // The target when the turn opened: the daemon is asked on its behalf, and
    // a reply by no agent of the cast is shown as its.
    QString m_addressed;
    CancelToken m_cancel;
};

void ChatViewModel::send(const QString &text)
{
    // Nobody waits here; the turn still runs to its end.
    sendAndWait(text);
}

QCoro::Task<> ChatViewModel::sendAndWait(QString text)
{
    QString prompt = text.trimmed();
    if (prompt.isEmpty() || m_isSending)
        co_return;
    if (m_sendTask)
        m_sendTask->cancel();
    const CancelToken cancel;
    m_sendTask = cancel;
    auto turn = performSend(std::move(prompt), cancel);
    co_await turn;
}

QCoro::Task<> ChatViewModel::performSend(QString prompt, CancelToken cancel)
{
    SendTurn turn(*this, std::move(prompt), std::move(cancel));
    auto run = turn.run();
    co_await run;
}

void ChatViewModel::cancelRequest()
{
    // With only a reply's skills running, their own lines say they stopped.
    const bool onlySkills = !m_isSending && m_skillPasses > 0;
    stopSkills();
    if (onlySkills)
        return;
    if (m_sendTask)
        m_sendTask->cancel();
    m_sendTask.reset();
    setIsSending(false);
    stopElapsedTimer();
    appendAndPersist(makeMessage(systemAuthor, ChatColors::orange(), QStringLiteral("request cancelled by user")));
}
