#include "VoiceOutputService.h"

#include "VoiceOutput/AgentVoiceMapping.h"

#include "Core/LocalOnly.h"

#include "Platform/Graphemes.h"

// As speak chooses, without its log line: a cloud key counts only while
// Local only is off.
bool VoiceOutputService::clonedVoiceLeadsFor(const QString &agentID) const
{
    const bool cloud = (m_hasElevenLabsVoice || m_hasFrontierVoice) && !LocalOnly::isOn();
    return !cloud && m_hasLocalCloneVoices && shouldUseLocalCloneForAgent(agentID);
}

// Cloned voice (only without a cloud key), Personal Voice, ElevenLabs,
// OpenAI, the cloned voice in one piece, and the on-device engine last.
void VoiceOutputService::speak(const QString &text, const std::optional<QUuid> &messageID,
                               const std::optional<QString> &agentID, bool fastPath)
{
    m_lastAgentID = agentID;
    const QString cleaned = sanitize(text);
    if (cleaned.isEmpty())
        return;
    stopAll();
    setCurrentMessageID(messageID);
    const QString cloudText = Graphemes::left(cleaned, cloudTextLimit);
    const QString agent = agentID.value_or(QStringLiteral("companion"));
    // The reply's text would go to the cloud voice; with Local only on the
    // keys count for nothing and this machine's voices speak.
    const bool cloud = (m_hasElevenLabsVoice || m_hasFrontierVoice)
                       && !LocalOnly::refusal(QStringLiteral("cloud voice"));

    if (!cloud && m_hasLocalCloneVoices && shouldUseLocalCloneForAgent(agent)) {
        streamSpeakViaF5(cleaned, agent);
        return;
    }
    if (personalVoiceEnabled() && m_hasPersonalVoiceAuthorized) {
        if (const std::optional<SystemVoice> voice = bestPersonalVoice()) {
            setActiveTierLabel(QStringLiteral("Personal Voice · ") + voice->name);
            speakWithVoice(cleaned, *voice);
            return;
        }
    }
    QPointer self(this);
    if (cloud && m_hasElevenLabsVoice) {
        const QString voiceID = agentID && !agentID->isEmpty()
                                    ? AgentVoiceMapping::elevenLabsVoiceID(agentID)
                                    : profileElevenLabsVoiceId().value_or(defaultElevenLabsVoiceID);
        streamSpeakViaCloud(
            cloudText, QStringLiteral("ElevenLabs"),
            [self, voiceID](QString sentence, CancelToken cancel) -> QCoro::Task<std::optional<QString>> {
                if (!self)
                    co_return std::nullopt;
                co_return co_await self->renderElevenLabsAudio(sentence, voiceID, cancel);
            },
            [self, cleaned] {
                if (self)
                    self->fallthroughAfterTier0(cleaned);
            });
        return;
    }
    if (cloud && m_hasFrontierVoice) {
        const QString voice = openAIVoice();
        streamSpeakViaCloud(
            cloudText, QStringLiteral("OpenAI"),
            [self, voice](QString sentence, CancelToken cancel) -> QCoro::Task<std::optional<QString>> {
                if (!self)
                    co_return std::nullopt;
                co_return co_await self->renderOpenAIAudio(sentence, voice, cancel);
            },
            [self, cleaned, agent] {
                if (self)
                    self->speakViaF5TTSOrApple(cleaned, agent);
            });
        return;
    }
    if (!fastPath) {
        speakViaF5TTSOrApple(cleaned, agent);
        return;
    }
    if (!speakWithLocalEngine(cleaned))
        setActiveTierLabel(QStringLiteral("Cloned voice unavailable — text only this turn"));
}
