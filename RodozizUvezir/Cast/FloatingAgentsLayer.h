#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>

// The arithmetic of the layer in which every agent of a list floats as a small
// sprite: idle ones rest in a column near the leading edge and bob gently; the
// selected or speaking one rises to a spot in the upper part of the area,
// grows, glows and bobs wider. The view, FloatingAgentsLayer.qml, binds these.
namespace FloatingAgentsLayer {

// One agent of the layer, identified by its id.
struct Agent
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QColor accent MEMBER accent)
public:
    QString id;
    QString name;
    QColor accent;

    friend bool operator==(const Agent &, const Agent &) = default;

    // From what a QML host hands over: an Agent, or an object with the same keys.
    static Agent fromVariant(const QVariant &value);
};

// Where a sprite rests, where it rises to, and how far its bobbing is out of step.
struct Placement
{
    Q_GADGET
    Q_PROPERTY(QPointF home MEMBER home CONSTANT)
    Q_PROPERTY(QPointF hover MEMBER hover CONSTANT)
    Q_PROPERTY(double phase MEMBER phase CONSTANT)
public:
    QPointF home;
    QPointF hover;
    double phase = 0;
};

// A sprite's offset from its place at one moment: `drift` sideways, `bob`
// down when positive.
struct Motion
{
    Q_GADGET
    Q_PROPERTY(double bob MEMBER bob CONSTANT)
    Q_PROPERTY(double drift MEMBER drift CONSTANT)
public:
    double bob = 0;
    double drift = 0;
};

// A sprite's look at rest or raised (selected or speaking), in points.
struct SpriteMeasures
{
    Q_GADGET
    Q_PROPERTY(QSizeF card MEMBER card CONSTANT)
    Q_PROPERTY(double shadowOpacity MEMBER shadowOpacity CONSTANT)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius CONSTANT)
    Q_PROPERTY(double shadowOffset MEMBER shadowOffset CONSTANT)
    Q_PROPERTY(QSizeF glow MEMBER glow CONSTANT)
    Q_PROPERTY(double glowOpacity MEMBER glowOpacity CONSTANT)
    Q_PROPERTY(double glowBlur MEMBER glowBlur CONSTANT)
    Q_PROPERTY(double glowDrop MEMBER glowDrop CONSTANT)
    Q_PROPERTY(int nameSize MEMBER nameSize CONSTANT)
    Q_PROPERTY(double opacity MEMBER opacity CONSTANT)
public:
    QSizeF card;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffset = 0;
    // Empty at rest: no glow.
    QSizeF glow;
    double glowOpacity = 0;
    double glowBlur = 0;
    double glowDrop = 0;
    int nameSize = 0;
    double opacity = 0;
};

// The rest column stands at this x and from this far below the top to
// `bottomClearance` above the bottom.
inline constexpr double restX = 66;
inline constexpr double topClearance = 100;
inline constexpr double bottomClearance = 156;

Placement floatingPlacement(double width, double height, int index, int count);
// `t` in seconds on the cast timeline; `active` is the selected sprite.
Motion spriteMotion(double t, double phase, bool active);
SpriteMeasures spriteMeasures(bool raised);

// The same for QML, as the singleton FloatingAgents.
class QmlForm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE FloatingAgentsLayer::Placement placement(double width, double height, int index, int count) const
    {
        return floatingPlacement(width, height, index, count);
    }
    Q_INVOKABLE FloatingAgentsLayer::Motion motion(double t, double phase, bool active) const
    {
        return spriteMotion(t, phase, active);
    }
    Q_INVOKABLE FloatingAgentsLayer::SpriteMeasures measures(bool raised) const { return spriteMeasures(raised); }
    // A record for hosts that build their list in QML.
    Q_INVOKABLE FloatingAgentsLayer::Agent agent(const QString &id, const QString &name, const QColor &accent) const
    {
        return {id, name, accent};
    }
};

} // namespace FloatingAgentsLayer
