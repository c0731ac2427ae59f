import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One chip under a reply (speak, up, down, star): while active its symbol is
// the filled form, larger and tinted, on a glowing tinted capsule; otherwise
// a small dim symbol on nothing.
AbstractButton {
    id: chip

    property string symbol
    property bool active: false
    property color tint: Surface.colours.cyan
    property string help

    readonly property string shownSymbol: active ? symbol + ".fill" : symbol
    readonly property color idleColor: Surface.colours.alpha(Surface.colours.textSecondary, 0.5)

    hoverEnabled: true
    leftPadding: active ? 6 : 4
    rightPadding: active ? 6 : 4
    topPadding: 4
    bottomPadding: 4
    opacity: enabled ? 1 : 0.4
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 500

    Behavior on leftPadding { NumberAnimation { duration: 140; easing.type: Easing.InOutQuad } }
    Behavior on rightPadding { NumberAnimation { duration: 140; easing.type: Easing.InOutQuad } }

    contentItem: Item {
        implicitWidth: symbolIcon.size
        implicitHeight: symbolIcon.size
        DazerorIcon {
            id: symbolIcon
            objectName: "chipSymbol"
            anchors.centerIn: parent
            name: chip.shownSymbol
            size: chip.active ? 12 : 10
            color: chip.active ? chip.tint : chip.idleColor
        }
    }

    background: Item {
        // The glow: a soft ring of the tint around the capsule.
        Rectangle {
            objectName: "chipGlow"
            anchors.fill: parent
            anchors.margins: -2
            radius: height / 2
            color: "transparent"
            border.width: 4
            border.color: Surface.colours.alpha(chip.tint, 0.35)
            opacity: chip.active ? 0.5 : 0
            Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.InOutQuad } }
        }
        Rectangle {
            objectName: "chipCapsule"
            anchors.fill: parent
            radius: height / 2
            color: chip.active ? Surface.colours.alpha(chip.tint, 0.16) : "transparent"
            border.width: chip.active ? 1 : 0
            border.color: Surface.colours.alpha(chip.tint, 0.45)
            Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.InOutQuad } }
        }
    }
}
