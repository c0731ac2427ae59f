import QtQuick
import QtQuick.Shapes

// Soft radial glows over the builder's backdrop: each fades from its colour
// to clear between a radius of 8 and its outer radius.
Item {
    id: aurora

    // Maps with colour, opacity, x and y (fractions of the size) and radius.
    property var glows: []

    Repeater {
        model: aurora.glows
        delegate: Shape {
            required property var modelData
            anchors.fill: parent
            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: aurora.width * modelData.x
                    centerY: aurora.height * modelData.y
                    centerRadius: modelData.radius
                    focalX: centerX
                    focalY: centerY
                    GradientStop {
                        position: 8 / modelData.radius
                        color: Qt.rgba(modelData.colour.r, modelData.colour.g, modelData.colour.b, modelData.opacity)
                    }
                    GradientStop {
                        position: 1
                        color: Qt.rgba(modelData.colour.r, modelData.colour.g, modelData.colour.b, 0)
                    }
                }
                startX: 0
                startY: 0
                PathLine { x: aurora.width; y: 0 }
                PathLine { x: aurora.width; y: aurora.height }
                PathLine { x: 0; y: aurora.height }
                PathLine { x: 0; y: 0 }
            }
        }
    }
}
