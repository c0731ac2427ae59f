/*
 * Presents VoiceModeService and its partners to QML. Partners left unset are looked up in the QML
 * environment when the component completes, and every partner change goes through partnersChanged
 * to relink, which funnels the partners' notify signals into one `changed` signal. Each view query
 * reads live partner values and passes them to the VoiceModeLook functions. The chat and the voice
 * output are plain QObjects read through their meta properties.
 */
#include "VoiceModeViewState.h"

#include "SpeechService.h"

#include "Core/Colours.h"
#include "Core/Profile.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"

#include <QDateTime>
#include <QMetaProperty>
#include <QTextLayout>

namespace {

QCoro::Task<> launch(QPointer<VoiceModeService> loop, QCoro::Task<> (VoiceModeService::*step)())
{
    // Without a loop this does nothing; otherwise it runs the given step, and the callers below do
    // not keep the returned task.
    if (!loop)
        co_return;
    auto task = (loop->*step)();
    co_await task;
}

} // namespace

VoiceModeViewState::VoiceModeViewState(QObject *parent) : QObject(parent)
{
    // The hues always come from the dark colour group; the thinking hue keeps the default set in
    // Hues.
    const ColourGroup *dark = Colours::shared().dark();
    m_hues.cyan = dark->cyan;
    m_hues.red = dark->error;
    m_hues.orange = dark->warning;
    m_hues.pink = dark->pink;
    m_hues.secondaryText = dark->textSecondary;
    connect(this, &VoiceModeViewState::partnersChanged, this, &VoiceModeViewState::relink);
}

void VoiceModeViewState::componentComplete()
{
    // Only partners not set explicitly are looked up, so any set before completion win.
    if (!m_voiceMode)
        m_voiceMode = QmlEnvironment::lookup<VoiceModeService>(this, "VoiceModeService");
    if (!m_speech)
        m_speech = QmlEnvironment::lookup<SpeechService>(this, "SpeechService");
    if (!m_chat)
        m_chat = QmlEnvironment::lookupObject(this, "ChatViewModel");
    if (!m_voiceOutput)
        m_voiceOutput = QmlEnvironment::lookupObject(this, "VoiceOutputService");
    if (!m_profileStore)
        m_profileStore = QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore");
    // Emitted unconditionally so relink runs once with whatever was found.
    emit partnersChanged();
}

void VoiceModeViewState::relink()
{
    // Old links go first so a repeated relink does not emit `changed` twice per event.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (m_voiceMode) {
        m_links << connect(m_voiceMode, &VoiceModeService::stateChanged, this, &VoiceModeViewState::changed);
        m_links << connect(m_voiceMode, &VoiceModeService::currentTranscriptChanged, this, &VoiceModeViewState::changed);
    }
    if (m_speech)
        m_links << connect(m_speech, &SpeechService::transcriptChanged, this, &VoiceModeViewState::changed);
    if (m_profileStore)
        m_links << connect(m_profileStore, &ProfileStore::profileChanged, this, &VoiceModeViewState::changed);
    // Untyped partners: their notify signals reach `changed` directly.
    for (const auto &[source, property] : {std::pair<QObject *, const char *>{m_chat, "targetAgent"},
                                           std::pair<QObject *, const char *>{m_voiceOutput, "activeTierLabel"}}) {
        if (!source)
            continue;
        const QMetaObject *meta = source->metaObject();
        // A missing property, or one without a notify signal, gets no link: its value is still
        // read on demand, but the views are not told when it changes.
        const int index = meta->indexOfProperty(property);
        if (index >= 0 && meta->property(index).hasNotifySignal())
            m_links << connect(source, meta->property(index).notifySignal(), this,
                               metaObject()->method(metaObject()->indexOfSignal("changed()")));
    }
    // Bindings re-read everything after the partners change.
    emit changed();
}

// Each generated setter stores a new partner and emits partnersChanged, which the constructor
// routes to relink; setting the same pointer again does nothing.
#define SETTER(name, member, type)                                                                                    \
    void VoiceModeViewState::name(type value)                                                                         \
    {                                                                                                                 \
        if (member == value)                                                                                          \
            return;                                                                                                   \
        member = value;                                                                                               \
        emit partnersChanged();                                                                                       \
    }
SETTER(setVoiceMode, m_voiceMode, VoiceModeService *)
SETTER(setSpeech, m_speech, SpeechService *)
SETTER(setChat, m_chat, QObject *)
SETTER(setVoiceOutput, m_voiceOutput, QObject *)
SETTER(setProfileStore, m_profileStore, ProfileStore *)
#undef SETTER

QColor VoiceModeViewState::accentColor() const
{
    // An explicitly set valid colour wins; the default invalid QColor falls back to the agent's
    // accent.
    return m_accentColor.isValid() ? m_accentColor : VoiceModeLook::agentAccent(targetAgent());
}

void VoiceModeViewState::setAccentColor(const QColor &colour)
{
    if (m_accentColor == colour)
        return;
    m_accentColor = colour;
    // Only `changed` is emitted, because no partner link is affected.
    emit changed();
}

VoiceModeService::State VoiceModeViewState::state() const
{
    // With no loop the views show idle.
    return m_voiceMode ? m_voiceMode->state() : VoiceModeService::State::idle;
}

QString VoiceModeViewState::detailLine() const
{
    // The detail line reads the recogniser's live transcript, while displayText reads the loop's
    // own transcript.
    const QString transcript = m_speech ? m_speech->transcript() : QString();
    return VoiceModeLook::detailLine(state(), transcript, agentDisplay());
}

QString VoiceModeViewState::displayText() const
{
    const QString transcript = m_voiceMode ? m_voiceMode->currentTranscript() : QString();
    return VoiceModeLook::displayText(state(), transcript, tierLabel());
}

bool VoiceModeViewState::transcriptCardVisible() const
{
    const bool hasProfile = m_profileStore && m_profileStore->profile();
    // voiceModeEnabled is read only when a profile exists.
    return VoiceModeLook::transcriptCardVisible(hasProfile, hasProfile && m_profileStore->profile()->voiceModeEnabled,
                                                state());
}

QVariant VoiceModeViewState::pillWord(const QVariant &label) const
{
    // An invalid or null QVariant means no label, and an empty result is returned as an invalid
    // QVariant.
    const std::optional<QString> given =
        label.isValid() && !label.isNull() ? std::optional<QString>(label.toString()) : std::nullopt;
    const std::optional<QString> word = VoiceModeLook::pillWord(state(), given);
    return word ? QVariant(*word) : QVariant();
}

QVariantList VoiceModeViewState::waveBars(double width, double height, bool barsActive, bool barsIntense) const
{
    QVariantList bars;
    // Time comes from the current UTC clock, so each call returns the bars for that moment, and
    // repeated calls animate them.
    const double t = VoiceModeLook::waveTime(QDateTime::currentDateTimeUtc());
    for (const QRectF &bar : VoiceModeLook::waveBars(width, height, t, VoiceModeLook::waveMotion(barsActive, barsIntense)))
        bars << bar;
    return bars;
}

QString VoiceModeViewState::shortenMiddle(const QString &text, const QFont &font, double width, int lines) const
{
    // Non-positive widths and empty text come back unchanged.
    if (width <= 0 || text.isEmpty())
        return text;
    return VoiceModeLook::shortenMiddle(text, [&](const QString &candidate) {
        QTextLayout layout(candidate, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (++count > lines)
                break;
        }
        layout.endLayout();
        return count <= lines;
    });
}

void VoiceModeViewState::toggle()
{
    launch(m_voiceMode, &VoiceModeService::toggle);
}

void VoiceModeViewState::stop()
{
    launch(m_voiceMode, &VoiceModeService::stop);
}

void VoiceModeViewState::interrupt()
{
    launch(m_voiceMode, &VoiceModeService::interrupt);
}

QString VoiceModeViewState::targetAgent() const
{
    // Empty when there is no chat.
    return m_chat ? m_chat->property("targetAgent").toString() : QString();
}

QString VoiceModeViewState::tierLabel() const
{
    return m_voiceOutput ? m_voiceOutput->property("activeTierLabel").toString() : QString();
}
