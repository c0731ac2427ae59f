import QtQuick
import RodozizUvezir

// A round control face with a symbol in its middle: `icon` at 0.42 × `size`,
// in `tint` while `active` (with a rim and a soft glow in that tint), grey
// otherwise. It has no action of its own; the caller wraps it in a button.
// It stands in for the compute fleet's metal disc and takes the same inputs.
Item {
    id: disc

    property string icon
    property real size: 40
    property color tint: Surface.colours.accent
    property bool active: false

    implicitWidth: size
    implicitHeight: size

    // The glow: a wider ring of the tint that fades outwards.
    Repeater {
        model: disc.active ? 3 : 0
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: disc.size + (index + 1) * 4
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Surface.colours.alpha(disc.tint, 0.5 / (index + 2))
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: Surface.colours.surfaceElevated }
            GradientStop { position: 1; color: Surface.colours.surface }
        }
        border.width: disc.active ? 1.5 : 1
        border.color: disc.active ? Surface.colours.alpha(disc.tint, 0.95) : Surface.colours.ink(0.14)
    }

    DazerorIcon {
        anchors.centerIn: parent
        name: disc.icon
        size: disc.size * 0.42
        color: disc.active ? disc.tint : Surface.colours.textSecondary
    }
}
