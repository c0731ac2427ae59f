import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The orchestration page's first tab: the six orchestrated agents, each with
// how many applied workflow steps it holds. Read-only.
ScrollView {
    id: tab

    readonly property alias model: agents

    Surface.tone: Surface.Dark
    contentWidth: availableWidth
    clip: true

    OrchestrationAgentsModel {
        id: agents
        objectName: "agentsModel"
    }

    ColumnLayout {
        width: tab.availableWidth
        spacing: 10

        Item { implicitHeight: 14 }

        Repeater {
            model: agents.cards

            delegate: Rectangle {
                id: card
                required property var modelData
                required property int index
                objectName: "agentCard" + index
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                implicitHeight: row.implicitHeight + 24
                radius: 10
                color: Surface.colours.ink(0.03)
                border.width: 1
                border.color: modelData.cardBorder

                RowLayout {
                    id: row
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 12

                    Rectangle {
                        objectName: "agentAvatar"
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: card.modelData.avatarFill
                        border.width: 1.5
                        border.color: card.modelData.avatarRing
                        Text {
                            objectName: "agentInitial"
                            anchors.centerIn: parent
                            text: card.modelData.initial
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.weight: Font.Black
                            color: card.modelData.initialInk
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        RowLayout {
                            spacing: 8
                            Text {
                                objectName: "agentName"
                                text: card.modelData.name
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.Black
                                color: Surface.colours.textPrimary
                            }
                            Rectangle {
                                implicitWidth: tierText.implicitWidth + 10
                                implicitHeight: tierText.implicitHeight + 2
                                radius: 4
                                color: "transparent"
                                border.width: 1
                                border.color: Surface.colours.ink(0.2)
                                Text {
                                    id: tierText
                                    objectName: "agentTier"
                                    anchors.centerIn: parent
                                    text: card.modelData.tier
                                    textFormat: Text.PlainText
                                    font.pixelSize: 9
                                    font.weight: Font.Black
                                    color: Surface.colours.textSecondary
                                }
                            }
                        }
                        Text {
                            objectName: "agentSubtitle"
                            Layout.fillWidth: true
                            text: card.modelData.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 11
                            color: Surface.colours.textSecondary
                        }
                    }

                    ColumnLayout {
                        spacing: 2
                        Text {
                            objectName: "agentSteps"
                            Layout.alignment: Qt.AlignRight
                            text: card.modelData.stepText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: card.modelData.stepTextColour
                        }
                        Text {
                            objectName: "agentId"
                            Layout.alignment: Qt.AlignRight
                            text: card.modelData.id
                            textFormat: Text.PlainText
                            font.pixelSize: 9
                            font.family: "monospace"
                            color: Surface.colours.textTertiary
                        }
                    }

                    Item {
                        implicitWidth: 70
                        implicitHeight: statusPill.implicitHeight
                        Rectangle {
                            id: statusPill
                            objectName: "agentStatus"
                            anchors.right: parent.right
                            implicitWidth: statusRow.implicitWidth + 14
                            implicitHeight: statusRow.implicitHeight + 6
                            radius: height / 2
                            color: Surface.colours.ink(0.05)
                            Row {
                                id: statusRow
                                anchors.centerIn: parent
                                spacing: 5
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 6
                                    height: 6
                                    radius: 3
                                    color: Surface.colours.textSecondary
                                }
                                Text {
                                    objectName: "agentStatusText"
                                    text: qsTr("idle")
                                    textFormat: Text.PlainText
                                    font.pixelSize: 9
                                    font.weight: Font.Black
                                    color: Surface.colours.textSecondary
                                }
                            }
                        }
                    }
                }
            }
        }

        Item { implicitHeight: 14 }
    }
}
