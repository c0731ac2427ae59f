/*
 * Exposes to QML everything a voice button, pill and transcript card draw, derived from the
 * voice-mode loop's current state. Nearly every read-only property is a pure function of state(),
 * the accent colour, m_hues and m_compact passed through VoiceModeLook, so the single changed
 * signal refreshes them all, while the partner setters signal partnersChanged. Implementing
 * QQmlParserStatus lets componentComplete run after QML has assigned the declared properties, so
 * partner lookup can wait until the view has had its chance to set them. The invokables compute
 * drawing helpers on demand and keep no state of their own.
 */
#pragma once

#include "SpeechService.h"
#include "VoiceModeLook.h"

#include "Core/ProfileStore.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>

// What one voice view shows, bound to the loop and its partners. A view that
// sets no partner finds the application's by type name; the chat engine and
// the voice output are read through their published properties
// ("targetAgent", "activeTierLabel"). Taps start the loop's work and never
// wait for it.
class VoiceModeViewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY partnersChanged)
    Q_PROPERTY(SpeechService *speech READ speech WRITE setSpeech NOTIFY partnersChanged)
    Q_PROPERTY(QObject *chat READ chat WRITE setChat NOTIFY partnersChanged)
    Q_PROPERTY(QObject *voiceOutput READ voiceOutput WRITE setVoiceOutput NOTIFY partnersChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY partnersChanged)
    // An accent given by the caller; unset, the addressed agent's.
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY changed)
    Q_PROPERTY(bool compact MEMBER m_compact NOTIFY changed)

    Q_PROPERTY(VoiceModeService::State state READ state NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool thinking READ thinking NOTIFY changed)
    Q_PROPERTY(bool intense READ intense NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QColor rim READ rim NOTIFY changed)
    Q_PROPERTY(QColor glow READ glow NOTIFY changed)
    Q_PROPERTY(double glowRadius READ glowRadius NOTIFY changed)
    Q_PROPERTY(double pillFillOpacity READ pillFillOpacity NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString agentDisplay READ agentDisplay NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed)
    Q_PROPERTY(bool showsInterrupt READ showsInterrupt NOTIFY changed)
    Q_PROPERTY(QString chipSymbol READ chipSymbol NOTIFY changed)
    Q_PROPERTY(QString chipWord READ chipWord NOTIFY changed)
    Q_PROPERTY(QColor chipColour READ chipColour NOTIFY changed)
    Q_PROPERTY(QString displayText READ displayText NOTIFY changed)
    Q_PROPERTY(bool transcriptCardVisible READ transcriptCardVisible NOTIFY changed)
public:
    explicit VoiceModeViewState(QObject *parent = nullptr);

    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);
    SpeechService *speech() const { return m_speech; }
    void setSpeech(SpeechService *speech);
    QObject *chat() const { return m_chat; }
    void setChat(QObject *chat);
    QObject *voiceOutput() const { return m_voiceOutput; }
    void setVoiceOutput(QObject *voiceOutput);
    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    QColor accentColor() const;
    void setAccentColor(const QColor &colour);

    VoiceModeService::State state() const;
    // Which states count as active is decided by VoiceModeService::isActive, not here.
    bool active() const { return VoiceModeService::isActive(state()); }
    bool listening() const { return state() == VoiceModeService::State::listening; }
    bool thinking() const { return state() == VoiceModeService::State::thinking; }
    // Drives the stronger animation: true while listening or speaking, false in every other state,
    // thinking included.
    bool intense() const { return listening() || state() == VoiceModeService::State::speaking; }
    QString symbol() const { return VoiceModeLook::buttonSymbol(state()); }
    // The three colour properties take accentColor(), so with no accent set by the caller they
    // follow the addressed agent.
    QColor tint() const { return VoiceModeLook::buttonTint(state(), accentColor(), m_hues); }
    QColor rim() const { return VoiceModeLook::pillRim(state(), accentColor(), m_hues); }
    QColor glow() const { return VoiceModeLook::glowColour(state(), accentColor(), m_hues); }
    // The only look value that depends on m_compact, which QML can write directly through the
    // compact property.
    double glowRadius() const { return VoiceModeLook::glowRadius(state(), m_compact); }
    double pillFillOpacity() const { return VoiceModeLook::pillFillOpacity(state()); }
    // Carries the voice output's tier label, so it can change while the state stays the same.
    QString tooltip() const { return VoiceModeLook::tooltip(state(), tierLabel()); }
    QString agentDisplay() const { return VoiceModeLook::agentDisplay(targetAgent()); }
    // Built from agentDisplay(), which in turn comes from the chat partner's target agent.
    QString headline() const { return VoiceModeLook::headline(state(), agentDisplay()); }
    QString detailLine() const;
    bool showsInterrupt() const { return VoiceModeLook::showsInterrupt(state()); }
    QString chipSymbol() const { return VoiceModeLook::chipSymbol(state()); }
    QString chipWord() const { return VoiceModeLook::chipWord(state()); }
    QColor chipColour() const { return VoiceModeLook::chipColour(state(), m_hues); }
    QString displayText() const;
    bool transcriptCardVisible() const;

    // The pill's text for an optional label (undefined or null: none).
    Q_INVOKABLE QVariant pillWord(const QVariant &label) const;
    // The waveform's nine bars for a W × H canvas now, as rects.
    Q_INVOKABLE QVariantList waveBars(double width, double height, bool barsActive, bool barsIntense) const;

    // The text shortened in the middle to at most `lines` lines of `width` in `font`.
    Q_INVOKABLE QString shortenMiddle(const QString &text, const QFont &font, double width, int lines) const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void interrupt();

    void classBegin() override {}
    // Runs once after QML has set the declared properties; classBegin has nothing to do because
    // partners are not known before then.
    void componentComplete() override;

signals:
    void partnersChanged();
    void changed();

private:
    void relink();
    QString targetAgent() const;
    QString tierLabel() const;

    // QPointer fields turn null when their partner is destroyed, so the getters may return null at
    // any time and every read must allow for it.
    QPointer<VoiceModeService> m_voiceMode;
    QPointer<SpeechService> m_speech;
    QPointer<QObject> m_chat;
    QPointer<QObject> m_voiceOutput;
    QPointer<ProfileStore> m_profileStore;
    // Default-constructed, and so invalid, until setAccentColor is called.
    QColor m_accentColor;
    // Starts true; a view that sets compact to false gets VoiceModeLook's non-compact glow radius.
    bool m_compact = true;
    // Palette handed to every VoiceModeLook colour function alongside the state.
    VoiceModeLook::Hues m_hues;
    // Disconnect handles for signal connections to partners; a QMetaObject::Connection is what
    // QObject::disconnect takes to undo one.
    QList<QMetaObject::Connection> m_links;
};
