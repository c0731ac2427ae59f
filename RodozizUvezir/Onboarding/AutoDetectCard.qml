import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The card "Detected on this machine": what the app's tool detector found,
// two rows to a line in the detector's order, with a scan on first sight and
// two ways to scan again. The rows only inform; nothing here acts on a tool.
Item {
    id: card
    objectName: "autoDetectCard"

    readonly property alias model: detection

    implicitHeight: body.implicitHeight + 2 * body.y

    AutoDetectCardModel {
        id: detection
        shown: card.visible
    }

    Rectangle {
        objectName: "autoDetectPlate"
        anchors.fill: parent
        radius: 12
        color: Surface.colours.surface
        border.width: 1
        border.color: Surface.colours.border
    }

    Column {
        id: body
        x: 16
        y: 16
        width: card.width - 2 * x
        spacing: 14

        // Header: on a narrow page the title and subtitle wrap rather than
        // run under the trailing control.
        Item {
            id: header
            width: parent.width
            height: Math.max(heading.implicitHeight, trailingSize)

            readonly property real trailingSize: 22

            DazerorIcon {
                id: symbol
                objectName: "autoDetectSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: "sparkle.magnifyingglass"
                size: 18
                color: Surface.colours.cyan
            }
            Column {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                x: symbol.width + 10
                width: header.width - x - header.trailingSize - 10
                spacing: 1

                Text {
                    objectName: "autoDetectTitle"
                    width: parent.width
                    text: detection.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "autoDetectSubtitle"
                    width: parent.width
                    text: detection.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }

            BusyIndicator {
                objectName: "autoDetectSpinner"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: header.trailingSize
                height: header.trailingSize
                padding: 0
                scale: 0.7
                visible: detection.probing
                running: visible
            }

            DazerorPress {
                objectName: "autoDetectHeaderReprobe"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !detection.probing
                width: header.trailingSize
                height: header.trailingSize
                onClicked: detection.reprobe()
                ToolTip.visible: hovered
                ToolTip.text: "Re-probe"
                ToolTip.delay: 500
                contentItem: Item {
                    DazerorIcon {
                        anchors.centerIn: parent
                        name: "arrow.clockwise"
                        size: 12
                        color: Surface.colours.textSecondary
                    }
                }
            }
        }

        // The rows, or the line that stands in for them.
        Grid {
            id: grid
            objectName: "autoDetectGrid"
            visible: detection.rows.length > 0
            width: parent.width
            columns: 2
            rowSpacing: 8
            columnSpacing: 8

            readonly property real cellWidth: (width - columnSpacing) / 2

            Repeater {
                model: detection.rows

                Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "autoDetectRow" + index
                    width: grid.cellWidth
                    implicitHeight: rowContent.implicitHeight + 16
                    radius: 8
                    color: modelData.ready ? Surface.colours.alpha(Surface.colours.success, 0.06)
                                           : Surface.colours.ink(0.04)
                    border.width: 1
                    border.color: modelData.ready ? Surface.colours.alpha(Surface.colours.success, 0.25)
                                                  : Surface.colours.ink(0.12)

                    Row {
                        id: rowContent
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 8

                        StatusDot {
                            objectName: "toolDot"
                            anchors.verticalCenter: parent.verticalCenter
                            role: modelData.dot
                        }
                        Column {
                            width: rowContent.width - 16
                            spacing: 1

                            Text {
                                objectName: "toolName"
                                width: parent.width
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: Surface.colours.textPrimary
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "toolStatus"
                                width: parent.width
                                text: modelData.statusText
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: Surface.colours.textSecondary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "autoDetectEmpty"
            visible: !grid.visible
            width: parent.width
            topPadding: 18
            bottomPadding: 18
            horizontalAlignment: Text.AlignHCenter
            text: detection.emptyText
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Surface.colours.textTertiary
        }

        // The divider and the action row, with rows only.
        Rectangle {
            objectName: "autoDetectDivider"
            visible: grid.visible
            width: parent.width
            height: 1
            color: Surface.colours.border
            opacity: 0.4
        }

        Item {
            objectName: "autoDetectActions"
            visible: grid.visible
            width: parent.width
            height: Math.max(readyLabel.implicitHeight, footerReprobe.implicitHeight)

            Text {
                id: readyLabel
                objectName: "autoDetectReady"
                anchors.verticalCenter: parent.verticalCenter
                text: detection.readyText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.textSecondary
            }

            DazerorPress {
                id: footerReprobe
                objectName: "autoDetectFooterReprobe"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onClicked: detection.reprobe()
                contentItem: Text {
                    objectName: "autoDetectFooterReprobeLabel"
                    text: "Re-probe"
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }
        }
    }
}
