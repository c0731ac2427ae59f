import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One filter chip of the market radar: a tinted fill and outline while active.
AbstractButton {
    id: chip

    property bool active: false
    property color tint: Surface.colours.accent

    leftPadding: 9
    rightPadding: 9
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true

    contentItem: Text {
        objectName: "chipLabel"
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: chip.active ? Font.DemiBold : Font.Normal
        color: chip.active ? Surface.colours.textPrimary : Surface.colours.textSecondary
    }

    background: Rectangle {
        radius: 5
        color: chip.active ? Surface.colours.alpha(chip.tint, 0.18) : Surface.colours.ink(0.06)
        border.width: 1
        border.color: chip.active ? chip.tint : "transparent"
    }
}
