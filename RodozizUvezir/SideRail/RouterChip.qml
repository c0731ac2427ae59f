import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The router chip at the top of the rail: which brain the bundled tier runs
// and how large the knowledge library is. A click refreshes all three.
AbstractButton {
    id: chip

    required property LeftRailModel rail
    readonly property color chipColour: rail.chipLit ? Surface.colours.green : Surface.colours.purple

    objectName: "routerChip"
    hoverEnabled: true
    implicitHeight: content.implicitHeight + 16
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: rail.chipTooltip
    onClicked: rail.refreshFromChip()

    background: Rectangle {
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(chip.chipColour.r, chip.chipColour.g, chip.chipColour.b, 0.10) }
            GradientStop { position: 1; color: Qt.rgba(chip.chipColour.r, chip.chipColour.g, chip.chipColour.b, 0) }
        }
    }

    contentItem: Item {}

    Row {
        id: content
        x: 12
        y: 8
        width: chip.width - 24
        spacing: 6

        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.rail.chipLit ? "rays.inverse" : "rays"
            size: 11
            color: chip.chipColour
        }

        Column {
            spacing: 1
            width: parent.width - 11 - 9 - 12
            // The label wraps within the rail rather than running past its edge.
            Flow {
                width: parent.width
                spacing: 4
                Text {
                    objectName: "routerChipLabel"
                    width: Math.min(implicitWidth, parent.width)
                    text: chip.rail.chipLabel
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "routerChipOverlay"
                    visible: text.length > 0
                    text: chip.rail.chipOverlayText
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Surface.colours.success
                }
            }
            Text {
                objectName: "routerChipCounts"
                text: chip.rail.chipSecondLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: parent.width
                font.pixelSize: 9
                // Tertiary grey does not read on the chip's tint.
                color: Surface.colours.textSecondary
            }
        }

        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.clockwise"
            size: 9
            color: Surface.colours.textTertiary
        }
    }
}
