/*
 * Turns the text into a module image once per change and stretches it over the whole item with
 * smoothing off, so each module keeps hard edges at any size.
 */
#include "QrCodeItem.h"

#include "Platform/QrCode.h"

#include <QPainter>

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_modules = QrCode::render(text);
    update();
    emit textChanged();
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_modules.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawImage(QRectF(0, 0, width(), height()), m_modules);
}
