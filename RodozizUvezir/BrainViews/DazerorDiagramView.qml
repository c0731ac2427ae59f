import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The live topology: the user at the top, a curve to each compute surface,
// a dot running down the curve of every surface at work, the legend and the
// last turn. Everything shown is the model's; the compute status and the
// chat engine come from the environment. The drawer's own controls keep the
// band at the top.
Item {
    id: view
    objectName: "dazerorDiagramView"

    readonly property alias model: topology
    readonly property alias connectors: connectorLines
    readonly property real topBand: 44
    readonly property real sidePadding: 28
    readonly property real endPadding: 32
    // A node never overflows its slot, so it sits under its curve's end.
    readonly property real nodeFrameWidth: Math.max(0, Math.min(topology.nodeWidth,
                                                               topology.slotWidth(stack.width)))

    implicitWidth: 460
    implicitHeight: 560

    TopologyModel {
        id: topology
        colours: view.Surface.colours
    }

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.window
    }

    Item {
        id: area
        anchors.fill: parent
        anchors.topMargin: view.topBand + view.endPadding
        anchors.bottomMargin: view.endPadding
        anchors.leftMargin: view.sidePadding
        anchors.rightMargin: view.sidePadding

        ColumnLayout {
            id: stack
            width: area.width
            y: Math.max(0, (area.height - height) / 2)
            spacing: 28

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "diagramTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "DAZEROR · live topology"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.4
                    color: Surface.colours.textTertiary
                }
                Text {
                    objectName: "diagramSubline"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Per-turn routing across all available compute. Lit = working now."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 20

                Item {
                    objectName: "diagramUserNode"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: topology.userBubbleSize
                    Layout.preferredHeight: topology.userBubbleSize
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Surface.colours.alpha(Surface.colours.textPrimary, 0.08)
                        border.width: 1
                        border.color: Surface.colours.alpha(Surface.colours.textPrimary, 0.25)
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 2
                        DazerorIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "person.fill"
                            size: 20
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            objectName: "diagramUserLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "You"
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: Surface.colours.textSecondary
                        }
                    }
                }

                TopologyConnectors {
                    id: connectorLines
                    objectName: "diagramConnectors"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    model: topology
                }

                Item {
                    id: nodeRow
                    objectName: "diagramNodeRow"
                    Layout.fillWidth: true
                    Layout.preferredHeight: topology.nodeHeight

                    Repeater {
                        model: topology.nodes.length
                        delegate: SurfaceNode {
                            required property int index
                            entry: topology.nodes[index]
                            x: topology.endX(index, nodeRow.width) - width / 2
                            width: view.nodeFrameWidth
                            height: nodeRow.height
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Row {
                    objectName: "diagramLegend"
                    spacing: 16
                    LegendItem { dot: Surface.colours.accent; label: "thinking now" }
                    LegendItem { dot: Surface.colours.green; label: "available" }
                    LegendItem { dot: Surface.colours.alpha(Surface.colours.textSecondary, 0.5); label: "not connected" }
                }
                Text {
                    objectName: "diagramLastTurn"
                    Layout.fillWidth: true
                    visible: topology.lastTurnLine.length > 0
                    horizontalAlignment: Text.AlignRight
                    text: topology.lastTurnLine
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 10
                    color: Surface.colours.textTertiary
                }
            }
        }
    }

    // A "thinking now" style dot and its word.
    component LegendItem: Row {
        property color dot
        property string label
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: parent.dot
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Surface.colours.textSecondary
        }
    }

    // One compute surface: its disc and symbol, its name, what it runs and
    // its state.
    component SurfaceNode: Rectangle {
        id: node
        property var entry: ({})
        objectName: "topologyNode_" + entry.id
        radius: 12
        color: Surface.colours.surface
        border.width: entry.outlineWidth
        border.color: entry.outlineColor

        Column {
            anchors.fill: parent
            topPadding: 8
            bottomPadding: 8
            leftPadding: 6
            rightPadding: 6
            spacing: 6

            Rectangle {
                objectName: "nodeDisc"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 44
                radius: 22
                color: node.entry.discColor
                border.width: node.entry.ringWidth
                border.color: node.entry.ringColor
                DazerorIcon {
                    anchors.centerIn: parent
                    name: node.entry.symbol
                    size: 18
                    color: node.entry.symbolColor
                }
            }
            // A name wider than the narrowest slot ("This machine") may use
            // the padding and then takes a smaller size, rather than losing letters.
            Text {
                objectName: "nodeLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: node.width - 4
                horizontalAlignment: Text.AlignHCenter
                text: node.entry.label
                textFormat: Text.PlainText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "nodeStatus"
                width: node.width - 12
                horizontalAlignment: Text.AlignHCenter
                text: node.entry.statusLine
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 9
                font.weight: node.entry.statusIsEngine ? Font.Medium : Font.Normal
                color: node.entry.statusColor
            }
            Text {
                objectName: "nodeBadge"
                width: node.width - 12
                horizontalAlignment: Text.AlignHCenter
                text: node.entry.badge
                textFormat: Text.PlainText
                font.pixelSize: 8
                font.weight: Font.Bold
                font.letterSpacing: 0.8
                color: node.entry.badgeColor
            }
        }
    }

    // Dots move only while a surface works, and then at most 20 times a second.
    FrameAnimation {
        objectName: "diagramFrames"
        running: view.visible && connectorLines.animating
        onTriggered: connectorLines.frame()
    }
}
