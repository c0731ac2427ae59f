#pragma once

#include "Core/LLM.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// One host as the hardware diagram draws it.
struct HostNode
{
    LLMHost host;
    QString displayName;
    QString subLabel;
    QString glyph;
    QColor tint;
    QPointF position;
};

// Where everything sits on a hardware-diagram canvas of a given size: the
// cloud at the top, this machine and the three LAN machines along the
// bottom, the studio's own node between them. Rebuilt for every frame.
struct DiagramLayout
{
    static constexpr double centreWidth = 142;
    static constexpr double centreHeight = 50;
    static constexpr int subLabelLimit = 28;

    // `machineCaption` names this machine's GPU or processor; it is cut to
    // `subLabelLimit` characters.
    explicit DiagramLayout(QSizeF size, const QString &machineCaption = {});

    QSizeF size;
    QList<HostNode> hosts;
    QPointF dazerorCenter;
    QRectF dazerorRect;

    // The node standing for `host`: every cloud host shares the cloud's node.
    std::optional<HostNode> hostFor(LLMHost host) const;
};
