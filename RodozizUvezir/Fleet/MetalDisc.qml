import QtQuick
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// A round brushed-metal badge with one symbol, lit in `tint` while `active`:
// a soft drop shadow, the grey body with its rim highlight and inner ring,
// the active ring and glow, and the embossed symbol.
Item {
    id: disc

    property string icon
    property real size: 30
    property color tint: Surface.colours.accent
    property bool active: false

    readonly property alias geometry: measures

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    MetalDiscGeometry {
        id: measures
        size: disc.size
        tint: disc.tint
        active: disc.active
    }

    // The blurred shadow as a glow around a slightly smaller disc: drawn
    // directly, with no offscreen copy of the disc to blur.
    RectangularGlow {
        objectName: "shadow"
        readonly property real blur: measures.shadowBlurRadius * 2
        width: disc.size - blur
        height: width
        x: blur / 2
        y: blur / 2 + measures.shadowOffset
        glowRadius: blur
        cornerRadius: width / 2 + glowRadius
        spread: 0
        color: measures.shadowColor
    }

    // The glow of the lit disc, beneath it and drawn directly, as the shadow
    // is: a blur of the disc would copy it offscreen and build its shaders as
    // it is made. Two thirds of the blur's radius at half spread falls off as
    // the blur did. Made only while lit.
    Loader {
        active: disc.active
        sourceComponent: RectangularGlow {
            objectName: "glow"
            width: disc.size
            height: width
            glowRadius: measures.glowRadius * 2 / 3
            cornerRadius: width / 2 + glowRadius
            spread: 0.5
            color: measures.glowColor
        }
    }

    Item {
        id: body
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0.0; color: measures.bodyTop }
                GradientStop { position: 0.5; color: measures.bodyMiddle }
                GradientStop { position: 1.0; color: measures.bodyBottom }
            }
        }
        // The rim highlight fades from the top edge to nothing at the centre,
        // painted once per size and colour rather than masked every frame.
        Canvas {
            objectName: "rimHighlight"
            anchors.fill: parent
            readonly property color highlight: measures.rimHighlight
            readonly property real lineWidth: measures.rimWidth
            onHighlightChanged: requestPaint()
            onLineWidthChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const context = getContext("2d")
                context.reset()
                if (lineWidth <= 0 || width <= 0)
                    return
                // The highlight's own alpha also faded it as the mask, so it counts twice.
                const fade = context.createLinearGradient(0, 0, 0, height)
                fade.addColorStop(0, Qt.rgba(highlight.r, highlight.g, highlight.b, highlight.a * highlight.a))
                fade.addColorStop(0.5, Qt.rgba(highlight.r, highlight.g, highlight.b, 0))
                context.strokeStyle = fade
                context.lineWidth = lineWidth
                context.beginPath()
                context.arc(width / 2, height / 2, (Math.min(width, height) - lineWidth) / 2, 0, 2 * Math.PI)
                context.stroke()
            }
        }
        Rectangle {
            objectName: "innerRing"
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: measures.innerRingWidth
            border.color: measures.innerRingColor
        }
        Rectangle {
            objectName: "activeRing"
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: measures.activeRingWidth
            border.color: measures.ringColor
        }
    }
    DazerorIcon {
        objectName: "emboss"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: measures.embossOffset
        name: disc.icon
        size: measures.iconSize
        color: measures.embossColor
    }
    DazerorIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: disc.icon
        size: measures.iconSize
        color: measures.iconColor
    }
}
