/*
 * Paints the diagram frames that the model computes. paint asks the model for a frame at the
 * item's current size and the model's clock, then hands it to paintFrame, which draws the shapes
 * in list order so that later shapes cover earlier ones. Each shape kind maps to one drawing form:
 * a radial-filled circle, a line, a flat dot, a ring or centred text. Replacing the model
 * schedules a repaint.
 */
#include "ConnectionDiagramCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

namespace {

// The gradient centres on gradientCentre and reaches out to the shape's radius, while the ellipse
// itself is drawn around centre; each stop pairs a position from 0 to 1 with a colour.
QBrush radialFill(const DiagramShape &shape)
{
    QRadialGradient gradient(shape.gradientCentre, shape.radius);
    for (const auto &[at, colour] : shape.stops)
        gradient.setColorAt(at, colour);
    return QBrush(gradient);
}

// Centres the text on shape.centre by measuring its advance width and the font's height and
// building a box around that point; a 60-wide text at (100, 50) gets a box starting at x = 70.
void drawText(QPainter &painter, const DiagramShape &shape)
{
    // The style hint lets Qt fall back to some monospaced font when no family is named
    // "monospace".
    QFont font = shape.monospaced ? QFont(QStringLiteral("monospace")) : painter.font();
    if (shape.monospaced)
        font.setStyleHint(QFont::Monospace);
    // Sizes are the screens' points, which the views draw as pixels.
    font.setPixelSize(qMax(1, qRound(shape.pointSize)));
    // fontWeight holds a QFont::Weight value stored as a number.
    font.setWeight(QFont::Weight(shape.fontWeight));
    painter.setFont(font);
    painter.setPen(shape.colour);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(shape.text);
    const QRectF box(shape.centre.x() - width / 2, shape.centre.y() - metrics.height() / 2, width, metrics.height());
    painter.drawText(box, Qt::AlignCenter, shape.text);
}

} // namespace

ConnectionDiagramCanvas::ConnectionDiagramCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Smooths the painted item's edges when it is scaled or transformed.
    setAntialiasing(true);
}

void ConnectionDiagramCanvas::setModel(ConnectionDiagramModel *model)
{
    // Setting the same model again neither signals nor repaints.
    if (m_model == model)
        return;
    m_model = model;
    emit modelChanged();
    update();
}

void ConnectionDiagramCanvas::paint(QPainter *painter)
{
    // Without a model the item stays blank.
    if (!m_model || !painter)
        return;
    paintFrame(*painter, m_model->frame(size(), m_model->now()));
}

void ConnectionDiagramCanvas::paintFrame(QPainter &painter, const DiagramFrame &frame)
{
    using Kind = DiagramShape::Kind;
    // A zero width or height draws nothing; the model has already turned negative or non-finite
    // sizes into zero.
    if (frame.size.isEmpty())
        return;
    // save and restore keep this pen, brush and clip from leaking into whatever the caller paints
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(QPointF(0, 0), frame.size));
    for (const DiagramShape &shape : frame.shapes) {
        switch (shape.kind) {
        // The halo, the discs and the hub all share the radial fill and have no outline.
        case Kind::Halo:
        case Kind::Disc:
        case Kind::Hub:
            painter.setPen(Qt::NoPen);
            painter.setBrush(radialFill(shape));
            painter.drawEllipse(shape.centre, shape.radius, shape.radius);
            break;
        case Kind::Spoke:
            // Round caps soften the spoke's ends where they meet the hub and the disc.
            painter.setPen(QPen(shape.colour, shape.width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(shape.centre, shape.end);
            break;
        case Kind::Dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.colour);
            painter.drawEllipse(shape.centre, shape.radius, shape.radius);
            break;
        // The ring drawn over a disc, with no fill, so the disc's gradient shows through.
        case Kind::Outline:
            painter.setPen(QPen(shape.colour, shape.width));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(shape.centre, shape.radius, shape.radius);
            break;
        case Kind::Label:
        case Kind::Detail:
        case Kind::HubText:
            drawText(painter, shape);
            break;
        }
    }
    painter.restore();
}
