import QtQuick
import QtQuick.Controls

// A provider or capability chip: accent colours when the row is enabled,
// grey otherwise.
Label {
    id: chip

    required property var sheet
    property color accent
    property bool chipEnabled: true
    readonly property color tone: chipEnabled ? accent : sheet.standardGray

    textFormat: Text.PlainText
    color: chipEnabled ? accent : sheet.secondaryColour
    font.pixelSize: 9
    font.weight: Font.DemiBold
    leftPadding: 5
    rightPadding: 5
    topPadding: 1
    bottomPadding: 1
    background: Rectangle {
        radius: 4
        color: chip.sheet.withOpacity(chip.tone, 0.1)
        border.width: 0.5
        border.color: chip.sheet.withOpacity(chip.tone, 0.35)
    }
}
