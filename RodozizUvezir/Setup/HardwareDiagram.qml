import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// Where inference runs, live: the hardware canvas and, while model calls are
// in flight, a strip naming each with its host and rate. It finds its
// services in the environment; everything it shows is the canvas item's.
ColumnLayout {
    id: diagram
    objectName: "hardwareDiagram"
    spacing: 8

    readonly property alias canvas: canvasItem

    Surface.tone: Surface.Dark

    Rectangle {
        Layout.fillWidth: true
        // Taller by what a narrow card's wrapped legend needs.
        Layout.preferredHeight: 320 + canvasItem.legendRoom
        radius: 10
        color: Surface.colours.surface

        HardwareDiagramItem {
            id: canvasItem
            objectName: "hardwareDiagramCanvas"
            anchors.fill: parent
            ink: Surface.colours.textPrimary
            mutedInk: Surface.colours.textSecondary
            accentInk: Surface.colours.onAccent
        }
    }

    Rectangle {
        id: strip
        objectName: "liveFlowsStrip"
        visible: canvasItem.flowCount > 0
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 12
        radius: 8
        color: Surface.colours.surface
        border.color: Surface.colours.border
        border.width: 0.5

        Column {
            id: rows
            x: 6
            y: 6
            width: parent.width - 12
            spacing: 4

            Text {
                objectName: "liveFlowsCaption"
                text: "LIVE FLOWS"
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.letterSpacing: 1.4
                color: Surface.colours.textSecondary
            }

            Repeater {
                model: canvasItem.flowRows
                delegate: RowLayout {
                    required property var modelData
                    width: rows.width
                    spacing: 8

                    Rectangle {
                        Layout.preferredWidth: 6
                        Layout.preferredHeight: 6
                        radius: 3
                        color: modelData.failed ? Surface.colours.error : modelData.accent
                    }
                    Text {
                        objectName: "flowName"
                        text: modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.maximumWidth: rows.width / 2
                    }
                    Text {
                        objectName: "flowHost"
                        text: modelData.host
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.family: "DejaVu Sans Mono"
                        color: Surface.colours.textSecondary
                    }
                    Rectangle {
                        objectName: "splitChip"
                        visible: modelData.split
                        implicitWidth: splitText.implicitWidth + 8
                        implicitHeight: splitText.implicitHeight + 2
                        radius: 3
                        color: Surface.colours.alpha(Surface.colours.warning, 0.15)
                        Text {
                            id: splitText
                            anchors.centerIn: parent
                            text: "split"
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            color: Surface.colours.warning
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "flowRate"
                        text: modelData.rate
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.family: "DejaVu Sans Mono"
                        color: Surface.colours.textSecondary
                    }
                }
            }
        }
    }
}
