#pragma once

#include "BrainViews/TopologyModel.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>

#include <functional>

// The curves from the user to each surface, and a dot running down the
// curve of every surface that works right now. Each rebuild of the model
// restarts the dots at the user end. The view's frame animation calls
// `frame()` on every frame; the item repaints at most every 50 ms.
class TopologyConnectors : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(TopologyModel *model READ model WRITE setModel NOTIFY modelChanged)
    // True while some surface is active: only then do the dots need frames.
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    // Repaints asked for by frames since the item was made.
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)
public:
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;
    static constexpr qint64 minimumFrameIntervalMs = 50;
    static constexpr qreal dotDiameter = 6;

    explicit TopologyConnectors(QQuickItem *parent = nullptr);

    TopologyModel *model() const { return m_model; }
    void setModel(TopologyModel *model);
    bool animating() const { return m_model && m_model->anyActive(); }
    int framesDrawn() const { return m_framesDrawn; }

    // Tests run the dots on their own clock.
    void setClock(Clock clock);
    // The dots' centres now, in the order of the active surfaces.
    QList<QPointF> dotCentres() const;

    Q_INVOKABLE void frame();
    void paint(QPainter *painter) override;

signals:
    void modelChanged();
    void animatingChanged();
    void framesDrawnChanged();

private:
    void restartDots();

    QPointer<TopologyModel> m_model;
    QMetaObject::Connection m_link;
    Clock m_clock;
    qint64 m_dotsBase = 0;
    qint64 m_lastFrame = 0;
    bool m_framed = false;
    bool m_wasAnimating = false;
    int m_framesDrawn = 0;
};
