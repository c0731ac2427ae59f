#pragma once

#include "Onboarding/ConnectionDiagramModel.h"

#include <QPointer>
#include <QQuickPaintedItem>

class QPainter;

// Paints the diagram model's frame for the item's size and the model's
// clock; whoever drives the animation calls update() once per frame.
class ConnectionDiagramCanvas : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(ConnectionDiagramModel *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit ConnectionDiagramCanvas(QQuickItem *parent = nullptr);

    ConnectionDiagramModel *model() const { return m_model; }
    void setModel(ConnectionDiagramModel *model);

    void paint(QPainter *painter) override;

    // Draws one frame, clipped to the frame's size.
    static void paintFrame(QPainter &painter, const DiagramFrame &frame);

signals:
    void modelChanged();

private:
    QPointer<ConnectionDiagramModel> m_model;
};
