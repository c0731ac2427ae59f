import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A round icon button with the metal icon button's properties; it stands in
// until the compute fleet's shared control exists.
Item {
    id: button

    property string icon
    property real size: 34
    property color tint: Surface.colours.accent
    property bool active: false
    property string help
    property var action: null

    implicitWidth: size
    implicitHeight: size
    opacity: enabled ? 1 : 0.4

    DazerorPress {
        id: press
        anchors.fill: parent
        enabled: button.enabled
        ToolTip.visible: hovered && button.help.length > 0
        ToolTip.text: button.help
        ToolTip.delay: 500
        background: Rectangle {
            radius: width / 2
            color: button.active ? Surface.colours.alpha(button.tint, 0.25) : Surface.colours.surfaceElevated
            border.width: 1
            border.color: Surface.colours.ink(button.active ? 0.25 : 0.12)
        }
        contentItem: Item {
            DazerorIcon {
                anchors.centerIn: parent
                name: button.icon
                size: button.size * 0.45
                color: button.tint
            }
        }
        onClicked: if (button.action) button.action()
    }
}
