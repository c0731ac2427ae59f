/*
 * Pure mapping functions that turn the voice output's three tier flags and the profile into what
 * the privacy card shows. Early returns rank the flags in a fixed order, elevenLabs before openAI
 * before premium, so the highest flag that is set decides the icon, the hint and the picker. The
 * picker value then feeds options, selectedVoice and markedIndex, which the settings model chains
 * to find which menu item to mark. The threshold helpers only format and step a number.
 */
#include "VoiceRows.h"

#include "VoiceOutput/VoiceOutputService.h"

namespace VoiceRows {

// Example: elevenLabs false, openAI true and premium true give sparkles in purple at 0.7; premium
// is never read once a cloud flag is set.
TierLook tierLook(bool elevenLabs, bool openAI, bool premium)
{
    if (elevenLabs)
        return {QStringLiteral("sparkles"), QStringLiteral("purple"), 1.0};
    if (openAI)
        return {QStringLiteral("sparkles"), QStringLiteral("purple"), 0.7};
    if (premium)
        return {QStringLiteral("checkmark.seal.fill"), QStringLiteral("success"), 1.0};
    return {QStringLiteral("info.circle"), QStringLiteral("textSecondary"), 1.0};
}

// Returns nullopt only for the elevenLabs tier; every other combination gets a hint that names a
// step up.
std::optional<QString> hintLine(bool elevenLabs, bool openAI, bool premium)
{
    if (elevenLabs)
        return std::nullopt;
    if (openAI)
        return QStringLiteral("OpenAI tts-1-hd is active. Paste an ElevenLabs key in the Voice Quality section above "
                              "for the best assistant voice.");
    if (premium)
        return QStringLiteral("On-device Premium voice active. For richer prosody, paste an ElevenLabs or OpenAI key "
                              "in the Voice Quality section above.");
    return QStringLiteral("Paste an ElevenLabs key in the Voice Quality section above for a top-grade assistant "
                          "voice. OpenAI tts-1-hd with the voice fable is the cheaper path; the free path is the "
                          "system voice you hear now.");
}

// The premium flag plays no part here: only the two cloud flags give a picker.
Picker pickerFor(bool elevenLabs, bool openAI)
{
    if (elevenLabs)
        return Picker::elevenLabs;
    return openAI ? Picker::openAI : Picker::none;
}

QList<VoiceOption> options(Picker picker)
{
    switch (picker) {
    case Picker::elevenLabs: {
        QList<VoiceOption> voices;
        // Follows the service's seeded voice order, with each label taken from the service by id.
        for (const VoiceOutputService::SeededVoice &voice : VoiceOutputService::elevenLabsSeededVoices())
            voices.append({voice.id, VoiceOutputService::elevenLabsVoiceLabel(voice.id)});
        return voices;
    }
    case Picker::openAI:
        // A fixed list whose ids are what pickVoice stores and what markedIndex compares against.
        return {
            {QStringLiteral("fable"), QStringLiteral("Fable (en-GB)")},
            {QStringLiteral("onyx"), QStringLiteral("Onyx (deep)")},
            {QStringLiteral("alloy"), QStringLiteral("Alloy (neutral)")},
            {QStringLiteral("echo"), QStringLiteral("Echo (warm)")},
            {QStringLiteral("nova"), QStringLiteral("Nova (bright)")},
            {QStringLiteral("shimmer"), QStringLiteral("Shimmer (soft)")},
        };
    case Picker::none:
        break;
    }
    return {};
}

std::optional<QString> selectedVoice(Picker picker, const std::optional<Profile> &profile)
{
    switch (picker) {
    case Picker::elevenLabs:
        // A missing profile, or a profile with no stored id, falls back to the service default, so
        // both cloud pickers always give a value and only none gives nullopt.
        return (profile ? profile->elevenLabsVoiceId : std::nullopt)
            .value_or(VoiceOutputService::defaultElevenLabsVoiceID);
    case Picker::openAI:
        return (profile ? profile->openaiVoiceId : std::nullopt).value_or(VoiceOutputService::defaultOpenAIVoice);
    case Picker::none:
        break;
    }
    return std::nullopt;
}

int markedIndex(Picker picker, const std::optional<QString> &voiceID)
{
    // No selection marks nothing.
    if (!voiceID)
        return -1;
    const QList<VoiceOption> offered = options(picker);
    // Linear search over a freshly built list; e.g. the openAI picker with "onyx" gives 1, while
    // an id that is not in this picker's list gives -1.
    for (qsizetype i = 0; i < offered.size(); ++i) {
        if (offered.at(i).id == *voiceID)
            return int(i);
    }
    return -1;
}

QString thresholdLabel(double seconds)
{
    // Only the text is rounded; e.g. 1.5000000000000002 shows as "1.5" while the stored double
    // keeps its tail.
    return QString::asprintf("%.1fs", seconds);
}

double steppedThreshold(double stored, int direction)
{
    // Any direction of 0 or more raises, so 0 acts like +1; e.g. 1.4 with -1 gives about 1.3, not
    // an exact tenth.
    return direction >= 0 ? stored + 0.1 : stored - 0.1;
}

QString continuousCaption(bool continuous)
{
    if (continuous)
        return QStringLiteral("After each response the mic re-arms automatically. Drains battery faster — flip off "
                              "for one-shot turns.");
    return QStringLiteral("Each turn is one-shot. Tap the mic again (or press Ctrl+Shift+V) for the next utterance.");
}

} // namespace VoiceRows
