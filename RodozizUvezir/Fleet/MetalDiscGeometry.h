/*
 * Turns one disc size, tint and active flag into the numbers and colours a view draws with. Some
 * measures scale with size, some widths and every metal colour stay fixed, and the ring, glow and
 * icon colours follow tint and active. A single changed signal serves every writable and derived
 * property, so a change to any setter makes a view re-read all of them.
 */
#pragma once

#include <QColor>
#include <QObject>

// The measures and colours of a metal disc of a given size: what scales with
// the disc, what stays fixed, and how the active state lights it.
class MetalDiscGeometry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)

    Q_PROPERTY(double iconSize READ iconSize NOTIFY changed)
    Q_PROPERTY(double shadowBlurRadius READ shadowBlurRadius NOTIFY changed)
    Q_PROPERTY(double shadowOffset READ shadowOffset NOTIFY changed)
    Q_PROPERTY(double rimWidth READ rimWidth CONSTANT)
    Q_PROPERTY(double innerRingWidth READ innerRingWidth CONSTANT)
    Q_PROPERTY(double activeRingWidth READ activeRingWidth CONSTANT)
    Q_PROPERTY(double glowRadius READ glowRadius CONSTANT)
    Q_PROPERTY(double embossOffset READ embossOffset CONSTANT)
    Q_PROPERTY(QColor ringColor READ ringColor NOTIFY changed)
    Q_PROPERTY(QColor glowColor READ glowColor NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    // The fixed greys of the metal, top to bottom, and its other fixed colours.
    Q_PROPERTY(QColor bodyTop READ bodyTop CONSTANT)
    Q_PROPERTY(QColor bodyMiddle READ bodyMiddle CONSTANT)
    Q_PROPERTY(QColor bodyBottom READ bodyBottom CONSTANT)
    Q_PROPERTY(QColor shadowColor READ shadowColor CONSTANT)
    Q_PROPERTY(QColor rimHighlight READ rimHighlight CONSTANT)
    Q_PROPERTY(QColor innerRingColor READ innerRingColor CONSTANT)
    Q_PROPERTY(QColor embossColor READ embossColor CONSTANT)

public:
    using QObject::QObject;

    double size() const { return m_size; }
    void setSize(double size);
    const QColor &tint() const { return m_tint; }
    void setTint(const QColor &tint);
    bool active() const { return m_active; }
    void setActive(bool active);

    // Proportional to the disc: at the default size of 30 the icon is 12.6, the shadow blur 2.4
    // and the shadow offset 1.05.
    double iconSize() const { return 0.42 * m_size; }
    double shadowBlurRadius() const { return 0.08 * m_size; }
    double shadowOffset() const { return 0.035 * m_size; }
    // Fixed in the same units whatever the size, hence CONSTANT and never notified.
    static constexpr double rimWidth() { return 1; }
    static constexpr double innerRingWidth() { return 0.75; }
    static constexpr double activeRingWidth() { return 1.5; }
    static constexpr double glowRadius() { return 6; }
    static constexpr double embossOffset() { return 1; }

    // Transparent while inactive.
    QColor ringColor() const;
    QColor glowColor() const;
    // The tint while active, else a dark grey whatever the tint.
    QColor iconColor() const;

    // The grey steps down from 0.90 to 0.78 to 0.63, lighter at the top, for a vertical metal
    // gradient.
    static QColor bodyTop() { return QColor::fromRgbF(0.90f, 0.90f, 0.90f); }
    static QColor bodyMiddle() { return QColor::fromRgbF(0.78f, 0.78f, 0.78f); }
    static QColor bodyBottom() { return QColor::fromRgbF(0.63f, 0.63f, 0.63f); }
    static QColor shadowColor() { return QColor::fromRgbF(0, 0, 0, 0.18f); }
    static QColor rimHighlight() { return QColor::fromRgbF(1, 1, 1, 0.95f); }
    static QColor innerRingColor() { return QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.85f); }
    static QColor embossColor() { return QColor::fromRgbF(1, 1, 1, 0.9f); }

signals:
    // Emitted by every setter that changes its value; it also notifies each size- or state-derived
    // property.
    void changed();

private:
    // Defaults: a 30-unit white disc, inactive, so ring and glow start fully transparent and the
    // icon grey.
    double m_size = 30;
    QColor m_tint = Qt::white;
    bool m_active = false;
};
