#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>

struct ActivityBarGeometry
{
    QList<QRectF> bars;
    qreal cornerRadius = 0;
    qreal opacity = 0;
};

// Seven bars swinging with the frame time: fast and full while the brain
// thinks, livelier while it speaks, slow and low at rest.
ActivityBarGeometry barGeometry(double t, qreal width, qreal height, bool active, bool intense);

// Redrawn by the view's frame animation from the time alone; `time` may be
// fixed from outside, else the current time is used.
class ActivityBars : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool intense READ intense WRITE setIntense NOTIFY intenseChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    // Seconds since 1 January 2001 UTC; negative follows the clock.
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)

public:
    explicit ActivityBars(QQuickItem *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    bool intense() const { return m_intense; }
    void setIntense(bool intense);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    double time() const { return m_time; }
    void setTime(double time);

    static double secondsSinceReferenceDate();

    void paint(QPainter *painter) override;

signals:
    void activeChanged();
    void intenseChanged();
    void tintChanged();
    void timeChanged();

private:
    bool m_active = false;
    bool m_intense = false;
    QColor m_tint = Qt::white;
    double m_time = -1;
};
