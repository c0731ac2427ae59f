#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>

// One camera frame drawn whole, scaled to fit and centred, inside a rounded
// clip of `radius`.
class CameraFrameView : public QQuickPaintedItem
{
    Q_OBJECT
    // A QImage; anything else (null included) draws nothing.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit CameraFrameView(QQuickItem *parent = nullptr);

    QVariant imageValue() const { return m_image; }
    void setImageValue(const QVariant &image);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void imageChanged();
    void radiusChanged();

private:
    QImage m_image;
    qreal m_radius = 8;
};
