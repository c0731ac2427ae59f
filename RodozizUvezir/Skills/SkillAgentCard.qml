import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One agent of the palette: header row (dot, title, role line, Add and the
// chevron) and, when open, its skills as chips. The whole card drags as
// "agent:<id>"; the chips carry nothing.
Rectangle {
    id: agentCard

    // A map of the palette model's cards.
    required property var card
    // What a drop receives.
    readonly property var dragData: Drag.mimeData

    signal addRequested()
    signal toggleRequested()

    objectName: "agentCard_" + card.id
    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: card.active ? Surface.colours.alpha(card.accent, 0.10) : Surface.colours.ink(0.04)
    border.width: card.active ? 1.5 : 1
    border.color: card.active ? Surface.colours.alpha(card.accent, 0.55) : Surface.colours.ink(0.08)

    Drag.active: dragHandler.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/plain": "agent:" + card.id })

    Column {
        id: content
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 8

            // Drags start on the header row only: the chips carry nothing.
            DragHandler {
                id: dragHandler
                target: null
            }

            Item {
                objectName: "cardHeaderTapArea"
                Layout.fillWidth: true
                implicitHeight: titles.implicitHeight
                Row {
                    id: titles
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: agentCard.card.accent
                    }
                    Column {
                        width: parent.width - 16
                        spacing: 1
                        Text {
                            objectName: "agentTitle"
                            width: parent.width
                            text: agentCard.card.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Surface.colours.ink(0.92)
                        }
                        Text {
                            objectName: "roleLine"
                            width: parent.width
                            text: agentCard.card.roleLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 10
                            color: Surface.colours.ink(0.6)
                        }
                    }
                }
                TapHandler { onTapped: agentCard.addRequested() }
            }
            DazerorPress {
                objectName: "addButton"
                leftPadding: 8
                rightPadding: 9
                topPadding: 3
                bottomPadding: 3
                ToolTip.visible: hovered
                ToolTip.text: agentCard.card.addTooltip
                background: Rectangle {
                    radius: height / 2
                    color: Surface.colours.alpha(agentCard.card.accent, 0.18)
                }
                contentItem: Row {
                    spacing: 3
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "plus"
                        color: agentCard.card.accent
                        size: 10
                    }
                    Text {
                        text: qsTr("Add")
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: agentCard.card.accent
                    }
                }
                onClicked: agentCard.addRequested()
            }
            DazerorPress {
                objectName: "chevronButton"
                padding: 4
                contentItem: DazerorIcon {
                    name: agentCard.card.open ? "chevron.up" : "chevron.down"
                    color: Surface.colours.ink(0.5)
                    size: 10
                }
                onClicked: agentCard.toggleRequested()
            }
        }

        Column {
            objectName: "chipRows"
            visible: agentCard.card.open && agentCard.card.chipRows.length > 0
            width: parent.width
            spacing: 5
            Repeater {
                model: agentCard.card.open ? agentCard.card.chipRows : []
                delegate: Row {
                    required property var modelData
                    width: parent.width
                    spacing: 5
                    Repeater {
                        model: modelData
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "skillChip"
                            width: Math.min(chipText.implicitWidth + 14, agentCard.width - 20)
                            height: chipText.implicitHeight + 6
                            radius: height / 2
                            color: Surface.colours.alpha(agentCard.card.accent, 0.16)
                            ToolTip.visible: chipHover.hovered
                            ToolTip.text: modelData.tooltip
                            HoverHandler { id: chipHover }
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 14)
                                text: modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 10
                                color: Surface.colours.ink(0.85)
                            }
                        }
                    }
                }
            }
        }
    }
}
