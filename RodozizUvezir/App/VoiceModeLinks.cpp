/*
 * Builds the voice loop's link structs from concrete chat, voice-output, router and profile
 * services. Each link holds its service through a guarded pointer. A call made after that service
 * is gone then does nothing, or returns an empty answer, instead of reaching it.
 * followVoiceSettings instead wires the profile store to the loop and passes on only values that
 * moved.
 */
#include "VoiceModeLinks.h"

#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "Lanes/DazerorRouterClient.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <memory>
#include <optional>

namespace {

// A free coroutine: its frame keeps its own copies, whatever becomes of the link.
QCoro::Task<> sendThrough(QPointer<ChatViewModel> engine, QString text)
{
    // A vanished engine ends the task at once without sending anything.
    if (!engine)
        co_return;
    auto turn = engine->sendAndWait(std::move(text));
    co_await turn;
}

} // namespace

namespace VoiceModeLinks {

VoiceLoopOutput output(VoiceOutputService *voiceOutput)
{
    // A null service yields a default-constructed link set.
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
    // Returns an invalid connection when the service is gone. Otherwise the connection is tied to
    // the caller's context object and ends with it.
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
        // Each message is copied out as author, body and error flag; a gone engine gives an empty
        // list.
        for (const ChatViewModel::Message &message : engine->messages())
            messages.append({message.author(), message.body(), message.isError()});
        return messages;
    };
    links.targetAgent = [engine] { return engine ? engine->targetAgent() : QString(); };
    links.setTargetAgent = [engine](const QString &agent) {
        if (engine)
            engine->setTargetAgent(agent);
    };
    // The returned task owns its own copies of the pointer and text, so it outlives this link
    // safely from the caller's side.
    links.sendAndWait = [engine](QString text) { return sendThrough(engine, std::move(text)); };
    return links;
}

VoiceModeService::Classify routerClassify()
{
    return [](QString text, QString current) { return DazerorRouterClient::classify(std::move(text), std::move(current)); };
}

void followVoiceSettings(VoiceModeService *voiceMode, ProfileStore *profileStore)
{
    if (!voiceMode || !profileStore)
        return;
    struct Seen
    {
        std::optional<bool> continuous;
        std::optional<double> threshold;
    };
    // Seen starts empty, so the first call pushes both values. The shared record lets the
    // connected copy and the immediate call below agree on what was last applied.
    auto seen = std::make_shared<Seen>();
    QPointer<VoiceModeService> loop(voiceMode);
    QPointer<ProfileStore> store(profileStore);
    const auto follow = [loop, store, seen] {
        // Without a profile, nothing is applied or recorded, so both values go out once a profile
        // arrives.
        if (!loop || !store || !store->profile())
            return;
        const Profile &profile = *store->profile();
        if (seen->continuous != profile.voiceModeContinuous) {
            seen->continuous = profile.voiceModeContinuous;
            loop->setContinuousMode(profile.voiceModeContinuous);
        }
        if (seen->threshold != profile.voiceModeSilenceThreshold) {
            seen->threshold = profile.voiceModeSilenceThreshold;
            loop->setSilenceThreshold(profile.voiceModeSilenceThreshold);
        }
    };
    // The context is the loop, so the connection ends when the loop is destroyed.
    QObject::connect(profileStore, &ProfileStore::profileChanged, voiceMode, follow);
    follow();
}

} // namespace VoiceModeLinks
