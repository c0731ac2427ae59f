/*
 * Paints the stored frame letterboxed in the item, with rounded corners; each change of image or
 * radius schedules a repaint.
 */
#include "Capture/CameraFrameView.h"

#include <QPainter>
#include <QPainterPath>

CameraFrameView::CameraFrameView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CameraFrameView::setImageValue(const QVariant &image)
{
    // Every set emits and repaints, even for an equal image; a value that cannot convert clears
    // the frame.
    m_image = image.canConvert<QImage>() ? image.value<QImage>() : QImage();
    emit imageChanged();
    update();
}

void CameraFrameView::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void CameraFrameView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 640x480 frame in a 200x100 item scales to 133.3x100 and sits 33.3 from the left.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}
