#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// The face of an agent card without a picture: a tile with rounded corners
// and a diagonal gradient from the accent at 70 % (top-leading corner) to the
// accent (bottom-trailing corner). Painted once per size and colour, so the
// rail needs no offscreen layer for it.
class MonogramTile : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit MonogramTile(QQuickItem *parent = nullptr);

    QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor &colour);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void accentColorChanged();
    void radiusChanged();

private:
    QColor m_accent;
    qreal m_radius = 0;
};
