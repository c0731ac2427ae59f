#pragma once

#include "Cast/AgentCardLook.h"
#include "Cast/LoopingClip.h"

#include <QObject>
#include <QParallelAnimationGroup>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// What one agent card does: finds the agent's clip and still in its cast
// folder, sets the clip's playback for the card's interaction state, and runs
// that state's looping animations on the values the overlays are drawn from.
// AgentCardView.qml draws from it and forwards the card's facts to it.
class AgentCardModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    // The state's name, as the rail hands it ("idle" … "speaking"); an unknown name reads as idle.
    Q_PROPERTY(QString interactionState READ interactionStateName WRITE setInteractionState
                   NOTIFY interactionStateChanged)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setSelected NOTIFY lookChanged)

    Q_PROPERTY(LoopingClip *clip READ clip NOTIFY mediaChanged)
    Q_PROPERTY(QUrl stillURL READ stillURL NOTIFY mediaChanged)

    Q_PROPERTY(bool glow READ glow NOTIFY lookChanged)
    Q_PROPERTY(double glowOpacity READ glowOpacity NOTIFY lookChanged)
    Q_PROPERTY(bool borderInAccent READ borderInAccent NOTIFY lookChanged)
    Q_PROPERTY(double borderOpacity READ borderOpacity NOTIFY lookChanged)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY lookChanged)
    Q_PROPERTY(double cardOpacity READ cardOpacity NOTIFY lookChanged)
    Q_PROPERTY(QString overlay READ overlay NOTIFY lookChanged)

    // Animated values, at rest 1, 0 or off.
    Q_PROPERTY(double wakeUpScale MEMBER m_wakeUpScale NOTIFY wakeUpScaleChanged)
    Q_PROPERTY(double pulseScale MEMBER m_pulseScale NOTIFY pulseScaleChanged)
    Q_PROPERTY(double particleAngle MEMBER m_particleAngle NOTIFY particleAngleChanged)
    Q_PROPERTY(double typingDotsPhase MEMBER m_typingDotsPhase NOTIFY typingDotsPhaseChanged)
    Q_PROPERTY(double cogAngle MEMBER m_cogAngle NOTIFY cogAngleChanged)
    // The live dot's blink from off (0) to on (1).
    Q_PROPERTY(double speakingBlink MEMBER m_speakingBlink NOTIFY speakingBlinkChanged)
    Q_PROPERTY(double speakingWavePhase MEMBER m_speakingWavePhase NOTIFY speakingWavePhaseChanged)

    Q_PROPERTY(double cardWidth READ cardWidth CONSTANT)
    Q_PROPERTY(double portraitHeight READ portraitHeight CONSTANT)
    // The card's artwork colours that no palette tone changes: its drop
    // shadow and the sound bars' backdrop are black at some opacity.
    Q_PROPERTY(QColor shade READ shade CONSTANT)
    // The accent of an agent without one: a mid grey.
    Q_PROPERTY(QColor neutralAccent READ neutralAccent CONSTANT)

public:
    using State = AgentCardLook::State;

    explicit AgentCardModel(QObject *parent = nullptr);
    ~AgentCardModel() override;

    void classBegin() override {}
    void componentComplete() override { appear(); }
    // The card comes on screen: its media, their playback, its animations.
    void appear();

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    State interactionState() const { return m_state; }
    QString interactionStateName() const;
    void setInteractionState(const QString &name);
    void setState(State state);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    LoopingClip *clip() const { return m_clip.get(); }
    QUrl stillURL() const { return m_stillURL; }

    AgentCardLook::StateLook look() const { return AgentCardLook::forState(m_state, m_selected); }
    bool glow() const { return look().glow; }
    double glowOpacity() const { return look().glowOpacity; }
    bool borderInAccent() const { return look().borderInAccent; }
    double borderOpacity() const { return look().borderOpacity; }
    double borderWidth() const { return look().borderWidth; }
    double cardOpacity() const { return look().cardOpacity; }
    QString overlay() const { return AgentCardLook::overlayName(look().overlay); }

    double cardWidth() const { return AgentCardLook::cardWidth; }
    double portraitHeight() const { return AgentCardLook::portraitHeight; }
    QColor shade() const { return QColor(Qt::black); }
    QColor neutralAccent() const { return QColor::fromRgbF(0.5f, 0.5f, 0.5f); }

    // Looks up the clip ("talking-head.mp4") and the still ("avatar.png") again.
    Q_INVOKABLE void setupAvatar();
    // Sets the clip's playback for the state; nothing without a clip.
    Q_INVOKABLE void applyStateToPlayback();
    // Puts every animated value back at rest, outside any animation, then
    // starts the state's loops.
    Q_INVOKABLE void startStatePulse();
    // The names of the values whose loops run now.
    Q_INVOKABLE QStringList runningLoops() const;

    // The overlay formulas for the view, from the animated values it passes.
    Q_INVOKABLE QVariantMap particle(int index, double particleAngle) const;
    Q_INVOKABLE QVariantMap typingDot(int index, double typingDotsPhase) const;
    Q_INVOKABLE QVariantMap ripple(int index, double pulseScale) const;
    Q_INVOKABLE QVariantMap liveDot(double blink) const;
    Q_INVOKABLE double soundBarHeight(int index, double speakingWavePhase) const;
    Q_INVOKABLE QPointF offsetOf(const QString &part) const;
    Q_INVOKABLE QString monogram(const QString &displayName) const;
    Q_INVOKABLE QColor monogramInk(const QColor &accent, const QColor &behind) const;

signals:
    void agentIDChanged();
    void interactionStateChanged();
    void lookChanged();
    void mediaChanged();
    void wakeUpScaleChanged();
    void pulseScaleChanged();
    void particleAngleChanged();
    void typingDotsPhaseChanged();
    void cogAngleChanged();
    void speakingBlinkChanged();
    void speakingWavePhaseChanged();

private:
    void resetAnimatedValues();
    void addLoop(const char *property, double target, int milliseconds, const QEasingCurve &curve, bool reverses);

    QString m_agentID;
    State m_state = State::idle;
    bool m_selected = false;
    bool m_appeared = false;
    std::unique_ptr<LoopingClip> m_clip;
    QUrl m_stillURL;
    QParallelAnimationGroup m_loops;

    double m_wakeUpScale = 1.0;
    double m_pulseScale = 1.0;
    double m_particleAngle = 0;
    double m_typingDotsPhase = 0;
    double m_cogAngle = 0;
    double m_speakingBlink = 0;
    double m_speakingWavePhase = 0;
};
