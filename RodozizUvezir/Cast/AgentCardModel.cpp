/*
 * Drives one agent card. It finds the agent's clip and readable still, sets the clip's playback
 * from the state's look, and runs the state's looping animations on this object's own animated
 * properties. No media are loaded and no loops run until appear(), which componentComplete calls.
 * After that, a new agent id redoes setupAvatar, and a new state redoes the playback and the
 * loops. The remaining invokables pass values the view hands in through the AgentCardLook formulas
 * and return them as plain maps or numbers.
 */
#include "AgentCardModel.h"

#include "Cast/CastMedia.h"

#include <QImageReader>
#include <QMetaEnum>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <numbers>

namespace {

// The design's standard curves: ease-in-out and ease-out.
QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    // A single cubic segment from (0,0) to (1,1), bent by the two given control points.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeInOut()
{
    // Built on the first call and then shared by every loop that uses this curve.
    static const QEasingCurve curve = bezier(0.42, 0, 0.58, 1);
    return curve;
}

const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = bezier(0, 0, 0.58, 1);
    return curve;
}

QVariantMap dotMap(const AgentCardLook::Dot &dot)
{
    // The keys the view reads for both particles and typing dots.
    return {{QStringLiteral("x"), dot.offset.x()},
            {QStringLiteral("y"), dot.offset.y()},
            {QStringLiteral("diameter"), dot.diameter},
            {QStringLiteral("scale"), dot.scale},
            {QStringLiteral("opacity"), dot.opacity}};
}

// A still that does not read as an image counts as none.
QUrl loadableStill(const QString &agentID)
{
    const QUrl url = CastMedia::agentResourceURL(agentID, QStringLiteral("avatar"), QStringLiteral("png"));
    if (url.isEmpty())
        return {};
    // The whole image is decoded, so a missing or unreadable png gives a null image and an empty
    // stillURL.
    QImageReader reader(url.toLocalFile());
    return reader.read().isNull() ? QUrl() : url;
}

} // namespace

AgentCardModel::AgentCardModel(QObject *parent)
    : QObject(parent)
{
}

// The loops animate this object's values; they stop before it goes.
AgentCardModel::~AgentCardModel()
{
    // Stopped before clear(), which deletes the animations the group owns.
    m_loops.stop();
    m_loops.clear();
}

void AgentCardModel::appear()
{
    // Set first, so that later setAgentID and setState calls act at once instead of waiting.
    m_appeared = true;
    setupAvatar();
    applyStateToPlayback();
    startStatePulse();
}

void AgentCardModel::setAgentID(const QString &agentID)
{
    // Same id: no signal and no media reload.
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    if (m_appeared)
        setupAvatar();
}

QString AgentCardModel::interactionStateName() const
{
    // The enumerator's key itself, so State::speaking reads as "speaking".
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(m_state)));
}

void AgentCardModel::setInteractionState(const QString &name)
{
    bool known = false;
    // keyToValue is case-sensitive: "thinking" gives thinking, while "Thinking" is unknown and
    // falls to idle, which does nothing if the card is already idle.
    const int value = QMetaEnum::fromType<State>().keyToValue(name.toLatin1().constData(), &known);
    setState(known ? State(value) : State::idle);
}

void AgentCardModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit interactionStateChanged();
    // The look depends on the state, so both signals go out even before appear(); only the
    // playback and the loops wait for it.
    emit lookChanged();
    if (!m_appeared)
        return;
    applyStateToPlayback();
    startStatePulse();
}

void AgentCardModel::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selection feeds look() together with the state, so the look-bound properties re-read; the
    // clip and the loops are left as they are.
    emit lookChanged();
}

// Another agent's media never stay on the card: what this agent lacks is
// shown as lacking.
void AgentCardModel::setupAvatar()
{
    // The old clip lives until after mediaChanged, so anything reading clip() has moved to the new
    // pointer, or to null, before the old clip is destroyed.
    std::unique_ptr<LoopingClip> previous = std::move(m_clip);
    const QUrl clipURL = CastMedia::agentResourceURL(m_agentID, QStringLiteral("talking-head"), QStringLiteral("mp4"));
    // Without a clip URL, m_clip stays null after the move, so the card shows no clip rather than
    // the previous agent's.
    if (!clipURL.isEmpty()) {
        m_clip = std::make_unique<LoopingClip>();
        m_clip->setLooping(true);
        m_clip->setSource(clipURL);
        // It starts paused on its first frame; applyStateToPlayback at the end decides whether it
        // plays.
        m_clip->pause();
        m_clip->seekToStart();
    }
    m_stillURL = loadableStill(m_agentID);
    emit mediaChanged();
    previous.reset();
    applyStateToPlayback();
}

void AgentCardModel::applyStateToPlayback()
{
    if (!m_clip)
        return;
    switch (look().playback) {
    case AgentCardLook::Playback::firstFrame:
        m_clip->pause();
        m_clip->seekToStart();
        break;
    case AgentCardLook::Playback::slow:
        // Only the rate changes; whether the clip is playing or paused stays as it was.
        m_clip->setRate(AgentCardLook::playbackRate(AgentCardLook::Playback::slow));
        break;
    case AgentCardLook::Playback::normal:
        m_clip->play();
        m_clip->setRate(AgentCardLook::playbackRate(AgentCardLook::Playback::normal));
        break;
    }
}

void AgentCardModel::resetAnimatedValues()
{
    // Written through the property system, so each MEMBER property's notify signal fires and the
    // view sees the rest value.
    setProperty("pulseScale", 1.0);
    setProperty("particleAngle", 0.0);
    setProperty("typingDotsPhase", 0.0);
    setProperty("cogAngle", 0.0);
    setProperty("speakingBlink", 0.0);
    setProperty("speakingWavePhase", 0.0);
}

void AgentCardModel::startStatePulse()
{
    // Old loops are stopped and deleted before the reset, so none can overwrite a rest value; the
    // reset comes before addLoop, which starts each loop from the current value. Example: leaving
    // listening at pulseScale 1.07, the reset puts it at 1.0, so speaking's pulse runs 1.0 to
    // 1.12.
    m_loops.stop();
    m_loops.clear();
    resetAnimatedValues();
    constexpr bool reverses = true;
    switch (m_state) {
    case State::listening:
        // 1.0 to 1.1 in 700 ms and back again, a 1400 ms cycle.
        addLoop("pulseScale", 1.1, 700, easeInOut(), reverses);
        break;
    case State::thinking:
        // Each of these jumps back to rest at the end of a loop; a full turn (2π radians, 360
        // degrees) makes that jump invisible.
        addLoop("particleAngle", 2 * std::numbers::pi, 2500, QEasingCurve::Linear, !reverses);
        addLoop("typingDotsPhase", 1.0, 900, QEasingCurve::Linear, !reverses);
        addLoop("cogAngle", 360, 3000, QEasingCurve::Linear, !reverses);
        break;
    case State::speaking:
        // It grows from 1.0 to 1.12 over 1200 ms, then snaps back to 1.0.
        addLoop("pulseScale", 1.12, 1200, easeOut(), !reverses);
        addLoop("speakingBlink", 1.0, 340, easeInOut(), reverses);
        addLoop("speakingWavePhase", 1.0, 850, QEasingCurve::Linear, !reverses);
        break;
    case State::idle:
    case State::wakingUp:
        break;
    }
    // Idle and wakingUp add no loops, so the group is not started and runningLoops stays empty.
    if (m_loops.animationCount() > 0)
        m_loops.start();
}

// From the value at rest to `target` and, when it reverses, back, forever.
void AgentCardModel::addLoop(const char *property, double target, int milliseconds, const QEasingCurve &curve,
                             bool reverses)
{
    // The rest value is whatever the property holds now, which startStatePulse has just reset.
    const double rest = this->property(property).toDouble();
    const auto leg = [&](double from, double to) {
        // The animation targets this object's property; m_loops, or the swing group, owns it once
        // added.
        auto *animation = new QPropertyAnimation(this, property);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->setDuration(milliseconds);
        animation->setEasingCurve(curve);
        return animation;
    };
    if (!reverses) {
        QPropertyAnimation *forward = leg(rest, target);
        // A loop count of -1 repeats forever.
        forward->setLoopCount(-1);
        m_loops.addAnimation(forward);
        return;
    }
    // The two legs run in sequence and the pair repeats; m_loops takes ownership of the group.
    auto *swing = new QSequentialAnimationGroup;
    swing->addAnimation(leg(rest, target));
    swing->addAnimation(leg(target, rest));
    swing->setLoopCount(-1);
    m_loops.addAnimation(swing);
}

QStringList AgentCardModel::runningLoops() const
{
    QStringList names;
    // Empty while the group is stopped, as in idle.
    if (m_loops.state() != QAbstractAnimation::Running)
        return names;
    for (int i = 0; i < m_loops.animationCount(); ++i) {
        QAbstractAnimation *loop = m_loops.animationAt(i);
        // Reversing loops are groups, so the name comes from their first leg. Example: listening
        // gives ["pulseScale"].
        if (auto *group = qobject_cast<QAnimationGroup *>(loop); group && group->animationCount() > 0)
            loop = group->animationAt(0);
        if (auto *animation = qobject_cast<QPropertyAnimation *>(loop))
            names << QString::fromLatin1(animation->propertyName());
    }
    return names;
}

QVariantMap AgentCardModel::particle(int index, double particleAngle) const
{
    return dotMap(AgentCardLook::particle(index, particleAngle));
}

QVariantMap AgentCardModel::typingDot(int index, double typingDotsPhase) const
{
    return dotMap(AgentCardLook::typingDot(index, typingDotsPhase));
}

QVariantMap AgentCardModel::ripple(int index, double pulseScale) const
{
    const AgentCardLook::Ring ring = AgentCardLook::ripple(index, pulseScale);
    return {{QStringLiteral("side"), ring.side},
            {QStringLiteral("strokeOpacity"), ring.strokeOpacity},
            {QStringLiteral("scale"), ring.scale},
            {QStringLiteral("opacity"), ring.opacity}};
}

QVariantMap AgentCardModel::liveDot(double blink) const
{
    const AgentCardLook::LiveDot dot = AgentCardLook::liveDot(blink);
    return {{QStringLiteral("scale"), dot.scale},
            {QStringLiteral("opacity"), dot.opacity},
            {QStringLiteral("shadowOpacity"), dot.shadowOpacity},
            {QStringLiteral("shadowRadius"), dot.shadowRadius}};
}

double AgentCardModel::soundBarHeight(int index, double speakingWavePhase) const
{
    return AgentCardLook::soundBarHeight(index, speakingWavePhase);
}

QPointF AgentCardModel::offsetOf(const QString &part) const
{
    using namespace AgentCardLook;
    if (part == QLatin1String("listeningBadge"))
        return listeningBadgeOffset();
    if (part == QLatin1String("typingDots"))
        return typingDotsOffset();
    if (part == QLatin1String("cog"))
        return cogOffset();
    if (part == QLatin1String("ripples"))
        return ripplesOffset();
    if (part == QLatin1String("liveDot"))
        return liveDotOffset();
    if (part == QLatin1String("soundBars"))
        return soundBarsOffset();
    // An unknown part name gives the offset (0,0).
    return {};
}

QString AgentCardModel::monogram(const QString &displayName) const
{
    return AgentCardLook::monogram(displayName);
}

QColor AgentCardModel::monogramInk(const QColor &accent, const QColor &behind) const
{
    return AgentCardLook::monogramInk(accent, behind);
}
