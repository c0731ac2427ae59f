/*
 * Chooses the voice the service speaks with and builds the label that names the active voice tier.
 * refreshVoicePick ranks the system's voices: en-GB voices the male matcher accepts come first,
 * then other en-GB voices, then voices sharing the user's two-letter language prefix, each group
 * sorted by quality. It keeps the first as the preferred voice and updates the name and premium
 * flags. computeActiveTierLabel checks the tiers in a fixed order: personal voice, ElevenLabs,
 * OpenAI, local clones, then the system voice. refreshVoicePick and the personal-voice probe
 * coroutine both finish by passing that label to setActiveTierLabel.
 */
#include "VoiceOutputService.h"

#include "Core/ProfileStore.h"

#include <algorithm>

// Built once on first call and returned by reference; elevenLabsVoiceLabel scans it in this order.
const QList<VoiceOutputService::SeededVoice> &VoiceOutputService::elevenLabsSeededVoices()
{
    static const QList<SeededVoice> seeded = {
        {QStringLiteral("JBFqnCBsd6RMkjVDRZzb"), QStringLiteral("George"), QStringLiteral("en-GB")},
        {QStringLiteral("pNInz6obpgDQGcFmaJgB"), QStringLiteral("Adam"), QStringLiteral("en-US")},
        {QStringLiteral("nPczCjzI2devNBz1zQrb"), QStringLiteral("Brian"), QStringLiteral("en-US")},
        {QStringLiteral("21m00Tcm4TlvDq8ikWAM"), QStringLiteral("Rachel"), QStringLiteral("en-US")},
        {QStringLiteral("XB0fDUnXU5powFXDhCwa"), QStringLiteral("Charlotte"), QStringLiteral("en-GB")},
    };
    return seeded;
}

// A linear scan: the id of the Adam entry gives "Adam (en-US)", and any id not in the list gives
// "Custom voice".
QString VoiceOutputService::elevenLabsVoiceLabel(const QString &voiceID)
{
    for (const SeededVoice &voice : elevenLabsSeededVoices()) {
        if (voice.id == voiceID)
            return voice.label + QStringLiteral(" (") + voice.language + QLatin1Char(')');
    }
    return QStringLiteral("Custom voice");
}

QString VoiceOutputService::computeActiveTierLabel() const
{
    // The personal tier needs the flag, the granted authorization and a display name together; a
    // grant with no personal voice found falls through to the next tier.
    if (personalVoiceEnabled() && m_hasPersonalVoiceAuthorized && m_personalVoiceDisplayName)
        return QStringLiteral("Personal Voice · ") + *m_personalVoiceDisplayName;
    // Uses the profile's stored id, or the default when the profile has none; an id outside the
    // seeded list shows as "Custom voice".
    if (m_hasElevenLabsVoice)
        return QStringLiteral("ElevenLabs · ")
               + elevenLabsVoiceLabel(profileElevenLabsVoiceId().value_or(defaultElevenLabsVoiceID));
    if (m_hasFrontierVoice) {
        const QString voice = openAIVoice();
        // For example, the voice "fable" gives "OpenAI tts-1-hd · fable (British)"; any other
        // voice gets no suffix.
        return QStringLiteral("OpenAI tts-1-hd · ") + voice
               + (voice == QLatin1String("fable") ? QStringLiteral(" (British)") : QString());
    }
    if (m_hasLocalCloneVoices)
        return QStringLiteral("F5-TTS cloned · local");
    // No preferred voice exists until refreshVoicePick has found one.
    if (!m_preferredVoice)
        return QStringLiteral("system default");
    const SystemVoice &voice = *m_preferredVoice;
    const QString quality = SystemVoice::qualityWord(voice.quality);
    // Premium en-GB voices drop the bracketed quality word; every other voice shows its language
    // and quality word.
    if (voice.language == QLatin1String("en-GB") && voice.quality == SystemVoice::Quality::Premium)
        return voice.name + QStringLiteral(" Premium · en-GB");
    return voice.name + QStringLiteral(" · ") + voice.language + QStringLiteral(" (") + quality + QLatin1Char(')');
}

QString VoiceOutputService::openAIVoice() const
{
    return profileOpenAIVoiceId().value_or(defaultOpenAIVoice);
}

namespace {

// Premium first, then enhanced, then default; listing order among equals.
void sortByQuality(QList<SystemVoice> &voices)
{
    // Higher integer quality values sort first; stable_sort keeps ties in listing order.
    std::stable_sort(voices.begin(), voices.end(), [](const SystemVoice &a, const SystemVoice &b) {
        return int(a.quality) > int(b.quality);
    });
}

} // namespace

void VoiceOutputService::refreshVoicePick()
{
    readKeys();
    // Without a system-voice layer, the preferred voice, name and premium flag stay as they were,
    // but the tier label is still recomputed.
    if (m_layers.systemVoices) {
        SystemVoices &system = *m_layers.systemVoices;
        const QList<SystemVoice> all = system.voices();
        const QString language = system.userLanguage();
        // "en-US" gives "en", so an "en-AU" voice lands in local. If the user language is empty,
        // the prefix is empty and every non-en-GB voice matches.
        const QString prefix = language.left(2);
        const QString british = QStringLiteral("en-GB");
        QList<SystemVoice> male, otherBritish, local;
        for (const SystemVoice &voice : all) {
            if (voice.language == british) {
                // The matcher runs on identifier and name joined together; with no matcher, every
                // en-GB voice goes to otherBritish.
                const bool matches =
                    m_maleVoiceMatcher && m_maleVoiceMatcher->match(voice.identifier + voice.name).hasMatch();
                (matches ? male : otherBritish).append(voice);
            } else if (voice.language.startsWith(prefix)) {
                local.append(voice);
            }
        }
        sortByQuality(male);
        sortByQuality(otherBritish);
        sortByQuality(local);
        // Group order outranks quality, so any en-GB voice beats a premium local one.
        const QList<SystemVoice> pick = male + otherBritish + local;
        std::optional<SystemVoice> chosen;
        bool premium = false;
        if (!pick.isEmpty()) {
            chosen = pick.first();
            // The premium flag looks at the whole pick list, so it can be true while the chosen
            // voice is not premium.
            premium = std::any_of(pick.begin(), pick.end(), [](const SystemVoice &voice) {
                return voice.quality == SystemVoice::Quality::Premium;
            });
        } else if (std::optional<SystemVoice> fallback = system.voiceForLanguage(language)) {
            chosen = fallback;
            chosen->quality = SystemVoice::Quality::Default;
        }
        // If neither path yields a voice, the previous choice and flags are kept.
        if (chosen) {
            m_preferredVoice = chosen;
            const QString name =
                chosen->name + QStringLiteral(" (") + SystemVoice::qualityWord(chosen->quality) + QLatin1Char(')');
            if (m_activeVoiceName != name) {
                m_activeVoiceName = name;
                emit activeVoiceNameChanged();
            }
            if (m_hasPremiumVoice != premium) {
                m_hasPremiumVoice = premium;
                emit hasPremiumVoiceChanged();
            }
        }
    }
    setActiveTierLabel(computeActiveTierLabel());
}

QCoro::Task<bool> VoiceOutputService::requestPersonalVoiceAuthorization()
{
    // The shared pointer is copied so the provider stays alive across the co_await.
    const std::shared_ptr<PersonalVoiceProvider> provider = m_layers.personalVoice;
    if (!provider)
        co_return false;
    const PersonalVoiceProvider::Authorization answer = co_await provider->requestAuthorization();
    // Any answer other than Authorized yields false.
    co_return answer == PersonalVoiceProvider::Authorization::Authorized;
}

std::optional<SystemVoice> VoiceOutputService::bestPersonalVoice()
{
    return m_layers.personalVoice ? m_layers.personalVoice->personalVoice() : std::nullopt;
}

QCoro::Task<> VoiceOutputService::probePersonalVoice()
{
    // The service may be destroyed while the authorization request is pending; after resuming, no
    // member is touched if it is gone.
    QPointer self(this);
    const bool granted = co_await requestPersonalVoiceAuthorization();
    if (!self)
        co_return;
    std::optional<QString> name;
    // A denial leaves name empty, which clears any earlier display name.
    if (granted) {
        if (const std::optional<SystemVoice> voice = bestPersonalVoice())
            name = voice->name;
    }
    if (m_hasPersonalVoiceAuthorized != granted) {
        m_hasPersonalVoiceAuthorized = granted;
        emit hasPersonalVoiceAuthorizedChanged();
    }
    if (m_personalVoiceDisplayName != name) {
        m_personalVoiceDisplayName = name;
        emit personalVoiceDisplayNameChanged();
    }
    setActiveTierLabel(computeActiveTierLabel());
}

void VoiceOutputService::startPersonalVoiceProbe()
{
    // The task is not awaited: the coroutine carries on past each co_await on its own.
    auto probe = probePersonalVoice();
    Q_UNUSED(probe) // runs on by itself
}
