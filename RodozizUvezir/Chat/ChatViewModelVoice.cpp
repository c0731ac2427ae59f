// How voice mode and the glasses shape a turn: latency options, thinking and the capture source's weight.

#include "ChatViewModel.h"

// Voice and glasses facts read from partners that may be missing or gone:
// a missing voice loop is inactive, missing glasses facts are false.

bool ChatViewModel::isVoiceModeActive() const
{
    return m_voiceMode && VoiceModeService::isActive(m_voiceMode->state());
}

std::optional<ChatViewModel::LatencyOptions> ChatViewModel::voiceLatencyOpts() const
{
    return isVoiceModeActive() ? std::optional<LatencyOptions>(voiceLatency) : std::nullopt;
}

std::optional<bool> ChatViewModel::voiceThink() const
{
    return isVoiceModeActive() ? std::optional<bool>(false) : std::nullopt;
}

ChatViewModel::CaptureSource ChatViewModel::captureSourceWeight() const
{
    const bool voice = isVoiceModeActive();
    const bool glassesRecent = m_glassesContext && m_glassesContext->isRecent();
    const bool liveGlasses = m_glassesAudio && m_glassesAudio->isLiveGlassesSession();
    if (liveGlasses)
        return {QStringLiteral("glasses-live"), 3.5};
    if (voice && glassesRecent)
        return {QStringLiteral("voice-mode+glasses"), 3.0};
    if (voice)
        return {QStringLiteral("voice-mode"), 2.5};
    if (glassesRecent)
        return {QStringLiteral("glasses-meta"), 3.0};
    return {QStringLiteral("dazeror-design-app"), 1.0};
}
