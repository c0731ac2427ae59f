/*
 * Paints one connector per model node and a moving dot for each active one. Time comes from a
 * replaceable clock, dot positions are measured from m_dotsBase, and frame() throttles repaints.
 */
#include "BrainViews/TopologyConnectors.h"

#include "BrainViews/TopologyGeometry.h"

#include <QElapsedTimer>
#include <QPainter>

namespace {

qint64 steadyNow()
{
    // Started once on first use and shared by every item, so the default clock reads milliseconds
    // since that first call.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

TopologyConnectors::TopologyConnectors(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_clock(steadyNow)
{
    setAntialiasing(true);
    setImplicitHeight(40);
    m_dotsBase = m_clock();
}

void TopologyConnectors::setModel(TopologyModel *model)
{
    if (m_model == model)
        return;
    // Dropping the old link keeps a previous model's rebuilds from restarting these dots.
    disconnect(m_link);
    m_model = model;
    if (m_model)
        m_link = connect(m_model, &TopologyModel::rebuilt, this, &TopologyConnectors::restartDots);
    emit modelChanged();
    restartDots();
}

void TopologyConnectors::setClock(Clock clock)
{
    // An empty clock falls back to the steady one. The base is reset because a time read from the
    // old clock means nothing on the new one.
    m_clock = clock ? std::move(clock) : Clock(steadyNow);
    restartDots();
}

void TopologyConnectors::restartDots()
{
    m_dotsBase = m_clock();
    // The signal fires only when the value flips, not on every rebuild.
    if (animating() != m_wasAnimating) {
        m_wasAnimating = animating();
        emit animatingChanged();
    }
    // While dots run, the next frame draws the change, so a burst of
    // rebuilds never repaints faster than the frames do.
    if (!animating())
        update();
}

void TopologyConnectors::frame()
{
    const qint64 now = m_clock();
    // The first frame always draws. After it, with frames at 100, 116 and 150 ms, only 100 and 150
    // repaint.
    if (m_framed && now - m_lastFrame < minimumFrameIntervalMs)
        return;
    m_framed = true;
    m_lastFrame = now;
    ++m_framesDrawn;
    emit framesDrawnChanged();
    update();
}

QList<QPointF> TopologyConnectors::dotCentres() const
{
    QList<QPointF> centres;
    if (!m_model)
        return centres;
    // One progress value serves all dots, so active dots move in step. i is the node's place among
    // all nodes, so each dot follows its own slot's curve.
    const double t = TopologyGeometry::dotProgress(m_clock() - m_dotsBase);
    const QSizeF area = size();
    const QList<TopologyNode> &nodes = m_model->nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i).active)
            centres.append(TopologyGeometry::curvePoint(t, i, area, int(nodes.size()), m_model->nodeSpacing()));
    }
    return centres;
}

void TopologyConnectors::paint(QPainter *painter)
{
    if (!m_model || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QList<TopologyNode> &nodes = m_model->nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        const TopologyNode &node = nodes.at(i);
        QPen pen(node.connectorColour, node.connectorWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // The pattern counts in pen widths, which are 1 point for the dashed kind.
        if (node.dashed())
            pen.setDashPattern({4, 4});
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(
            TopologyGeometry::connectorPath(i, size(), int(nodes.size()), m_model->nodeSpacing()));
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_model->palette().accent);
    // Dots are drawn after the connectors so they sit on top.
    for (const QPointF &centre : dotCentres())
        painter->drawEllipse(centre, dotDiameter / 2, dotDiameter / 2);
}
