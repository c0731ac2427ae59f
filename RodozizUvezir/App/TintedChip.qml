import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A tinted status chip of the header: a symbol, a title and a monospaced
// detail on a capsule washed with the chip's tint, plain to click.
DazerorPress {
    id: chip

    property string symbol
    // The symbol's colour, the capsule's tint and how strong its fill is.
    property color symbolColour: Surface.colours.textSecondary
    property color tint: Surface.colours.textSecondary
    property real fillOpacity: 0.10
    property string title
    property string detail
    property int detailSize: 9
    property color detailColour: Surface.colours.textSecondary
    // An optional second symbol after the detail.
    property string trailingSymbol
    property color trailingColour: Surface.colours.textSecondary
    property string tooltip

    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 600
    ToolTip.text: tooltip

    contentItem: Rectangle {
        implicitWidth: chipRow.implicitWidth + 16
        implicitHeight: chipRow.implicitHeight + 8
        radius: height / 2
        color: Surface.colours.alpha(chip.tint, chip.fillOpacity)
        border.width: 0.5
        border.color: Surface.colours.alpha(chip.tint, 0.40)

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 5
            DazerorIcon {
                objectName: chip.objectName + "Symbol"
                anchors.verticalCenter: parent.verticalCenter
                name: chip.symbol
                size: 10
                color: chip.symbolColour
            }
            Text {
                objectName: chip.objectName + "Title"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: chip.objectName + "Detail"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: chip.detail
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: chip.detailSize
                color: chip.detailColour
            }
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.trailingSymbol.length > 0
                name: chip.trailingSymbol
                size: 10
                color: chip.trailingColour
            }
        }
    }
}
