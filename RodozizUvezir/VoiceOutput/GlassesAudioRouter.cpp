/*
 * Detects smart glasses as the current audio device. A cancellable loop reads the default output's
 * name every pollInterval, matches it against the glasses' name fragments and publishes any change
 * of pairing. publish updates the pairing, name, input and output flags and the detection time
 * together and emits pairingChanged. It emits isLiveGlassesSessionChanged only when the derived
 * live flag flips, then logs the change and posts an app-wide notification. stop cancels the loop
 * and clears the state without logging or posting.
 */
#include "GlassesAudioRouter.h"

#include "Core/NotificationNames.h"
#include "Platform/Diagnostics.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SoundDevices.h"
#include "Platform/TextMatch.h"

#include <QPointer>

const QStringList &GlassesAudioRouter::glassesPatterns()
{
    // Built once on first call. Hyphenated and spaced spellings are both listed because matching
    // works on the lower-cased name as it stands.
    static const QStringList patterns{QStringLiteral("ray-ban meta"), QStringLiteral("ray ban meta"),
                                      QStringLiteral("meta glasses"), QStringLiteral("ray-ban stories"),
                                      QStringLiteral("ray ban stories")};
    return patterns;
}

bool GlassesAudioRouter::matches(const std::optional<QString> &name)
{
    // An absent name, such as a device that could not be read, never matches.
    return name && TextMatch::containsAny(name->toLower(), glassesPatterns());
}

GlassesAudioRouter::GlassesAudioRouter(VoiceWaits waits, QObject *parent)
    : QObject(parent), m_waits(std::move(waits))
{
}

GlassesAudioRouter::~GlassesAudioRouter()
{
    // Cancelling lets the loop stop at its next check instead of continuing after the router is
    // gone.
    if (m_poll)
        m_poll->cancel();
}

void GlassesAudioRouter::start()
{
    // A restart cancels the old loop so only one keeps polling.
    if (m_poll)
        m_poll->cancel();
    const CancelToken token;
    m_poll = token;
    auto loop = poll(token);
    Q_UNUSED(loop) // runs until stopped
}

void GlassesAudioRouter::stop()
{
    // std::exchange empties m_poll, so isPolling() is already false when the cancel fires.
    if (const std::optional<CancelToken> poll = std::exchange(m_poll, std::nullopt))
        poll->cancel();
    // Read before the fields are cleared, to know whether the live-session signal must fire.
    const bool wasLive = isLiveGlassesSession();
    // Signals only if something was set.
    const bool changed = m_isGlassesPaired || m_pairedDeviceName || m_isInputActive || m_isOutputActive;
    m_isGlassesPaired = false;
    m_pairedDeviceName.reset();
    m_isInputActive = false;
    m_isOutputActive = false;
    if (changed)
        emit pairingChanged();
    if (wasLive)
        emit isLiveGlassesSessionChanged();
}

// The periodic probes never look at the input.
QCoro::Task<> GlassesAudioRouter::poll(CancelToken stop)
{
    QPointer self(this);
    const VoiceWaits::Sleep sleep = m_waits.watchSleep;
    do {
        auto probe = probeNow(false);
        co_await probe;
        if (!self || stop.isCancelled())
            co_return;
        auto pause = sleep(pollInterval, stop);
        co_await pause;
    } while (self && !stop.isCancelled());
}

QCoro::Task<> GlassesAudioRouter::probeNow(bool includeInput)
{
    QPointer self(this);
    const VoiceWaits::Sleep sleep = m_waits.watchSleep;
    std::optional<QString> inputName;
    if (includeInput) {
        // Input is read before output. Either read may yield nothing, which counts as no match.
        auto readInput = SoundDevices::defaultDeviceName(SoundDevices::Kind::Input, sleep);
        inputName = co_await readInput;
    }
    auto readOutput = SoundDevices::defaultDeviceName(SoundDevices::Kind::Output, sleep);
    const std::optional<QString> outputName = co_await readOutput;
    if (!self)
        co_return;
    const bool input = matches(inputName);
    const bool output = matches(outputName);
    // The input's name wins when both match. For example, input "Ray-Ban Meta" with output
    // "MacBook Speakers" pairs under the input's name.
    const std::optional<QString> name = input ? inputName : (output ? outputName : std::nullopt);
    const bool paired = input || output;
    // Only pairing and name are compared, so a probe that changes just the input or output flag
    // for the same device publishes nothing.
    if (paired == m_isGlassesPaired && name == m_pairedDeviceName)
        co_return;
    publish(paired, name, input, output);
}

void GlassesAudioRouter::publish(bool paired, const std::optional<QString> &name, bool input, bool output)
{
    const bool wasLive = isLiveGlassesSession();
    m_isGlassesPaired = paired;
    m_pairedDeviceName = name;
    m_isInputActive = input;
    m_isOutputActive = output;
    // Stamped only when something is published, so it marks the last change, not the last probe.
    m_lastDetectionAt = m_waits.clock();
    emit pairingChanged();
    // The live flag is compared with its value from before the update, since pairing and activity
    // both feed it.
    if (wasLive != isLiveGlassesSession())
        emit isLiveGlassesSessionChanged();

    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    if (paired)
        Diagnostics::log(QStringLiteral("GlassesAudio"), QStringLiteral("✓ %1 paired · in=%2 out=%3")
                                                             .arg(name.value_or(QStringLiteral("?")), flag(input),
                                                                  flag(output)));
    else
        Diagnostics::log(QStringLiteral("GlassesAudio"), QStringLiteral("glasses unpaired"));
    QVariantMap info{{QStringLiteral("paired"), paired}};
    if (name)
        info.insert(QStringLiteral("name"), *name);
    // The notification carries "paired" and, when known, "name".
    NotificationCenter::shared().post(NotificationNames::dazerorGlassesAudioPairingChanged, info);
}

bool GlassesAudioRouter::isLiveGlassesSession() const
{
    return m_isGlassesPaired && (m_isInputActive || m_isOutputActive);
}

std::optional<QString> GlassesAudioRouter::captureSource() const
{
    if (!isLiveGlassesSession())
        return std::nullopt;
    return QStringLiteral("glasses-meta");
}

QVariant GlassesAudioRouter::pairedDeviceNameValue() const
{
    // A null QVariant stands for "no value" in this and the other property getters.
    return m_pairedDeviceName ? QVariant(*m_pairedDeviceName) : QVariant();
}

QVariant GlassesAudioRouter::lastDetectionAtValue() const
{
    return m_lastDetectionAt ? QVariant(*m_lastDetectionAt) : QVariant();
}

QVariant GlassesAudioRouter::captureSourceValue() const
{
    const std::optional<QString> source = captureSource();
    return source ? QVariant(*source) : QVariant();
}
