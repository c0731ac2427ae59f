#pragma once

#include "CastRoots.h"

#include "Core/QmlScene.h"

#include "Cast/LoopingClip.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoSink>

// The one-second face clip kept with the tests: 64 × 32, red with a yellow
// band at each side; from its middle on a blue stripe runs down the centre.
// The green clip is 32 × 32 and green throughout.
namespace ClipColours {
inline const QColor red(0xd0, 0x28, 0x28);
inline const QColor yellow(0xe0, 0xe0, 0x20);
inline const QColor blue(0x28, 0x40, 0xd0);
inline const QColor green(0x28, 0xb0, 0x40);
inline const QColor backdrop(128, 128, 128);
} // namespace ClipColours

// Near enough after the clip's lossy coding and the scaling.
inline bool looksLike(const QColor &seen, const QColor &expected, int tolerance = 40)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance
           && std::abs(seen.blue() - expected.blue()) <= tolerance;
}

inline QString colourText(const QColor &colour)
{
    return colour.name();
}

// The colour the window shows at a point of `item`.
inline QColor shownAt(QQuickWindow &window, const QQuickItem *item, qreal x, qreal y)
{
    const QImage frame = window.grabWindow();
    const QPointF at = item->mapToScene(QPointF(x, y)) * window.effectiveDevicePixelRatio();
    return frame.pixelColor(at.toPoint());
}

// How many frames a VideoOutput's sink has received since it was counted from.
class FrameCounter : public QObject
{
public:
    explicit FrameCounter(QQuickItem *videoOutput)
    {
        auto *sink = videoOutput->property("videoSink").value<QVideoSink *>();
        if (sink)
            connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
                if (frame.isValid())
                    ++frames;
            });
    }
    int frames = 0;
};
