#include "VoiceModeLinks.h"

#include "Chat/ChatViewModel.h"
#include "Lanes/DazerorRouterClient.h"
#include "VoiceOutput/VoiceOutputService.h"

namespace {

// A free coroutine: its frame keeps its own copies, whatever becomes of the link.
QCoro::Task<> sendThrough(QPointer<ChatViewModel> engine, QString text)
{
    if (!engine)
        co_return;
    auto turn = engine->sendAndWait(std::move(text));
    co_await turn;
}

} // namespace

namespace VoiceModeLinks {

VoiceLoopOutput output(VoiceOutputService *voiceOutput)
{
    if (!voiceOutput)
        return {};
    QPointer<VoiceOutputService> service(voiceOutput);
    VoiceLoopOutput links;
    links.service = voiceOutput;
    links.isSpeaking = [service] { return service && service->isSpeaking(); };
    links.speak = [service](const QString &text, const QString &agentID, bool fastPath) {
        if (service)
            service->speak(text, std::nullopt, agentID, fastPath);
    };
    links.stopAll = [service] {
        if (service)
            service->stopAll();
    };
    links.watchSpeaking = [service](QObject *context, std::function<void()> changed) {
        if (!service)
            return QMetaObject::Connection();
        return QObject::connect(service, &VoiceOutputService::isSpeakingChanged, context, std::move(changed));
    };
    return links;
}

VoiceLoopChat chat(ChatViewModel *chat)
{
    if (!chat)
        return {};
    QPointer<ChatViewModel> engine(chat);
    VoiceLoopChat links;
    links.service = chat;
    links.messages = [engine] {
        QList<VoiceLoopMessage> messages;
        if (!engine)
            return messages;
        for (const ChatViewModel::Message &message : engine->messages())
            messages.append({message.author(), message.body(), message.isError()});
        return messages;
    };
    links.targetAgent = [engine] { return engine ? engine->targetAgent() : QString(); };
    links.setTargetAgent = [engine](const QString &agent) {
        if (engine)
            engine->setTargetAgent(agent);
    };
    links.sendAndWait = [engine](QString text) { return sendThrough(engine, std::move(text)); };
    return links;
}

VoiceModeService::Classify routerClassify()
{
    return [](QString text, QString current) { return DazerorRouterClient::classify(std::move(text), std::move(current)); };
}

} // namespace VoiceModeLinks
