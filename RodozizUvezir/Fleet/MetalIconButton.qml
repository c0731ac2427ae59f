import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A round button whose face is a metal disc, with a hover help text.
Item {
    id: button

    property string icon
    property real size: 30
    property color tint: Surface.colours.accent
    property bool active: false
    property string help
    property var action: null

    signal clicked()

    implicitWidth: size
    implicitHeight: size
    opacity: enabled ? 1 : 0.4

    DazerorPress {
        id: press
        objectName: "press"
        anchors.fill: parent
        enabled: button.enabled
        ToolTip.visible: hovered && button.help.length > 0
        ToolTip.text: button.help
        ToolTip.delay: 500
        contentItem: MetalDisc {
            icon: button.icon
            size: button.size
            tint: button.tint
            active: button.active
        }
        onClicked: {
            if (button.action)
                button.action()
            button.clicked()
        }
    }
}
