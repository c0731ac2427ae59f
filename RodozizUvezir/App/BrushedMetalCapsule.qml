import QtQuick
import RodozizUvezir

// The background of a metal chip, back to front: a soft shadow, a bevel, the
// brushed grey fill and a ring in the chip's tint, strong while `active`.
// Drawn as layered shapes so the software renderer shows it too; the greys
// and the shadow are the chip's own artwork, not palette colours.
Item {
    id: capsule

    property bool active: false
    property color tint: Surface.colours.accent

    // Black at 16 %, 2 pt soft, 1 pt down: three rings that fade outwards.
    Repeater {
        model: 3
        Rectangle {
            required property int index
            x: -index * 0.7
            y: 1 - index * 0.7
            width: capsule.width + index * 1.4
            height: capsule.height + index * 1.4
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.16 / (index + 1.5))
        }
    }

    // The bevel: the outer 0.8 pt, white at the top to a darker grey below.
    Rectangle {
        objectName: "metalBevel"
        anchors.fill: parent
        radius: height / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.95) }
            GradientStop { position: 1; color: Qt.rgba(0.42, 0.42, 0.42, 0.85) }
        }
    }

    Rectangle {
        objectName: "metalFill"
        anchors.fill: parent
        anchors.margins: 0.8
        radius: height / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.94, 0.94, 0.94, 1) }
            GradientStop { position: 0.5; color: Qt.rgba(0.8, 0.8, 0.8, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.63, 0.63, 0.63, 1) }
        }
    }

    Rectangle {
        objectName: "metalTintRing"
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: capsule.active ? 1.2 : 0.6
        border.color: Surface.colours.alpha(capsule.tint, capsule.active ? 0.75 : 0.18)
    }
}
