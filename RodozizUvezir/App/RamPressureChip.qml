import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The memory chip: free and total memory washed in the pressure level's
// tint, with the guard's advice in its tooltip. It takes no clicks.
Rectangle {
    id: chip

    required property DeviceChips devices
    readonly property string tooltip: devices.memoryTooltip

    visible: devices.memoryShown
    implicitWidth: chipRow.implicitWidth + 14
    implicitHeight: chipRow.implicitHeight + 6
    radius: height / 2
    color: Surface.colours.alpha(devices.memoryTint, 0.08)
    border.width: 0.5
    border.color: Surface.colours.alpha(devices.memoryTint, 0.40)

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && tooltip.length > 0
    ToolTip.delay: 600
    ToolTip.text: tooltip

    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 4
        DazerorIcon {
            objectName: chip.objectName + "Symbol"
            anchors.verticalCenter: parent.verticalCenter
            name: chip.devices.memorySymbol
            size: 9
            color: chip.devices.memoryTint
        }
        Text {
            objectName: chip.objectName + "Figures"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.devices.memoryFigures
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: 10
            color: Surface.colours.textPrimary
        }
        Text {
            objectName: chip.objectName + "Note"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.devices.memoryCloudOnly
            text: "\u00b7 cloud"
            textFormat: Text.PlainText
            font.pixelSize: 9
            color: Surface.colours.textSecondary
        }
    }
}
