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

    Rectangle {
        id: shadowShape
        width: disc.size
        height: disc.size
        radius: width / 2
        y: measures.shadowOffset
        color: measures.shadowColor
        visible: false
    }
    FastBlur {
        objectName: "shadow"
        anchors.fill: shadowShape
        y: measures.shadowOffset
        source: shadowShape
        radius: measures.shadowBlurRadius * 2
        transparentBorder: true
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
        // The rim highlight fades from the top edge to nothing at the centre.
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: measures.rimWidth
            border.color: measures.rimHighlight
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: body.width
                    height: body.height
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: measures.rimHighlight }
                        GradientStop { position: 0.5; color: "transparent" }
                    }
                }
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
    Glow {
        objectName: "glow"
        anchors.fill: body
        source: body
        visible: disc.active
        radius: measures.glowRadius
        samples: 13
        color: measures.glowColor
        transparentBorder: true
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
