import QtQuick
import QtQuick.Shapes

// A gentle S from the middle of the top edge to the middle of the bottom edge.
Shape {
    id: connector

    property color strokeColour
    readonly property real midX: width / 2

    ShapePath {
        strokeWidth: 1.6
        strokeColor: connector.strokeColour
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        startX: connector.midX
        startY: 0
        PathCubic {
            x: connector.midX
            y: connector.height
            control1X: connector.midX - 16
            control1Y: 0.42 * connector.height
            control2X: connector.midX + 16
            control2Y: 0.58 * connector.height
        }
    }
}
