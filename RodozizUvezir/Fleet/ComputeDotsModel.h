#pragma once

#include "Core/Colours.h"
#include "Fleet/ComputeStatusService.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

// What the compute dots strip and its detail popover draw: one row per
// surface, in the surfaces' order, with its texts and colours. The status
// service is taken from the QML environment when the model is built there.
class ComputeDotsModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ComputeStatusService *compute READ compute WRITE setCompute NOTIFY computeChanged)
    // The tone's colours the rows are drawn in (the view's Surface.colours).
    Q_PROPERTY(ColourGroup *colours READ colours WRITE setColours NOTIFY rowsChanged)
    // Each row: id, label, tooltip, dotColor, active, statusText,
    // statusColor, rowColor, hasEngine, engine.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    using Surface = ComputeStatusService::Surface;
    using Snapshot = ComputeStatusService::Snapshot;

    explicit ComputeDotsModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ComputeStatusService *compute() const { return m_compute; }
    void setCompute(ComputeStatusService *compute);
    ColourGroup *colours() const { return m_colours; }
    void setColours(ColourGroup *colours);
    QVariantList rows() const;

    // The dot's hover text: "Zode1 · qwen2.5:14b · routing".
    static QString detailString(Surface surface, const Snapshot &snapshot);
    // The popover's status: "routing", a turn time such as "1.2s", "ready" or "offline".
    static QString statusText(const Snapshot &snapshot);
    static QColor statusColor(const Snapshot &snapshot, const ColourGroup &colours);
    // The strip's dot: the accent while active, else the surface's own colour
    // while reachable, else a faded grey.
    static QColor dotColor(Surface surface, const Snapshot &snapshot, const ColourGroup &colours);
    // Each surface's own tint, for dots, rings and strokes (never text).
    static QColor surfaceColour(Surface surface);
    // The popover row's dot, which tells only active, reachable or neither.
    static QColor rowColor(const Snapshot &snapshot, const ColourGroup &colours);

signals:
    void computeChanged();
    void rowsChanged();

private:
    const ColourGroup &palette() const;

    QPointer<ComputeStatusService> m_compute;
    QPointer<ColourGroup> m_colours;
    QMetaObject::Connection m_link;
};
