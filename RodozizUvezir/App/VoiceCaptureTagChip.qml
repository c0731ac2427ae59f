import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The header's voice-capture chip: a tinted pill, purple while tagged capture
// is on and grey otherwise, whose click opens the tag sheet. Its texts and
// actions live in `chipState`.
DazerorPress {
    id: chip
    objectName: "voiceCaptureTagChip"

    required property VoiceCaptureChip chipState

    readonly property color tint: chipState.capturing ? Surface.colours.purple : Surface.colours.textSecondary

    onClicked: chipState.open()

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: chipState.tooltip

    contentItem: Rectangle {
        implicitWidth: chipRow.implicitWidth + 16
        implicitHeight: chipRow.implicitHeight + 8
        radius: height / 2
        color: Surface.colours.alpha(chip.tint, 0.10)
        border.width: 0.5
        border.color: Surface.colours.alpha(chip.tint, 0.40)

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 5
            DazerorIcon {
                objectName: "tagChipSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: chip.chipState.symbol
                size: 10
                color: chip.chipState.capturing ? Surface.colours.purple : Surface.colours.textSecondary
            }
            Text {
                objectName: "tagChipTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.chipState.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "tagChipDetail"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: chip.chipState.detail
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 9
                color: Surface.colours.textSecondary
            }
        }
    }
}
