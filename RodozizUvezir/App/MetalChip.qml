import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A metal status chip of the header: a disc with the service's symbol, a
// title and a monospaced status word on a brushed-metal capsule. It keeps its
// own size; a longer status word widens it.
DazerorPress {
    id: chip

    property string symbol
    property color tint: Surface.colours.accent
    property bool active: false
    // The disc may light apart from the capsule.
    property color discTint: tint
    property bool discActive: active
    property string title
    property string status
    property string tooltip

    // The metal is light in either scheme, so its words take the light tone.
    Surface.tone: Surface.Light

    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 600
    ToolTip.text: tooltip

    contentItem: Item {
        implicitWidth: chipRow.implicitWidth + 3 + 10
        implicitHeight: chipRow.implicitHeight + 6

        BrushedMetalCapsule {
            anchors.fill: parent
            active: chip.active
            tint: chip.tint
        }

        Row {
            id: chipRow
            x: 3
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5

            MetalDisc {
                objectName: chip.objectName + "Disc"
                anchors.verticalCenter: parent.verticalCenter
                icon: chip.symbol
                size: 22
                tint: chip.discTint
                active: chip.discActive
            }
            Text {
                objectName: chip.objectName + "Title"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.title
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: chip.objectName + "Status"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.status
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 9
                // The secondary grey does not read on the capsule's lower greys.
                color: Surface.colours.textPrimary
            }
        }
    }
}
