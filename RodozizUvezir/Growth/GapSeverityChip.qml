import QtQuick
import RodozizUvezir

// One severity chip of the gap tracker: a disc in the severity's colour, the
// label and the count of gaps of that severity. "All" takes the accent colour.
DazerorPress {
    id: chipButton

    // {label, value, count, selected, colour} from the page model.
    property var chip
    readonly property color tint: chip.colour.valid ? chip.colour : Surface.colours.accent

    objectName: "severityChip_" + (chip.value || "All")

    contentItem: Rectangle {
        implicitWidth: chipRow.implicitWidth + 20
        implicitHeight: chipRow.implicitHeight + 10
        radius: 6
        color: chipButton.chip.selected ? Surface.colours.alpha(chipButton.tint, 0.15) : Surface.colours.ink(0.08)
        border.width: chipButton.chip.selected ? 1 : 0
        border.color: chipButton.tint

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: chipButton.tint
            }
            Text {
                objectName: "chipLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: chipButton.chip.label
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: chipButton.chip.selected ? Font.DemiBold : Font.Normal
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "chipCount"
                anchors.verticalCenter: parent.verticalCenter
                text: chipButton.chip.count
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 10
                // Secondary text does not read on the chip's wash.
                color: Surface.colours.textPrimary
            }
        }
    }
}
