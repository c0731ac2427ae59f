#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

// Draws the QR code of `text` over its whole size with hard module edges.
// `valid` is false while the text has no code (empty, or too long for any
// QR version).
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    bool valid() const { return !m_modules.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    QImage m_modules;
};
