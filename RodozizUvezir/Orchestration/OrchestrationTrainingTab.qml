import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The orchestration page's second tab: every applied step bound to something
// in the real environment, grouped by kind. Read-only: no card runs, opens or
// reveals what it names.
ScrollView {
    id: tab

    readonly property alias model: training

    Surface.tone: Surface.Dark
    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    OrchestrationTrainingModel {
        id: training
        objectName: "trainingModel"
    }

    ColumnLayout {
        width: tab.availableWidth
        spacing: 16

        Item { implicitHeight: 2 }

        Repeater {
            model: training.sections

            delegate: ColumnLayout {
                id: section
                required property var modelData
                required property int index
                objectName: "bindingSection" + index
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 8

                RowLayout {
                    spacing: 8
                    DazerorIcon {
                        objectName: "sectionIcon"
                        name: section.modelData.symbol
                        size: 11
                        color: Surface.colours.textSecondary
                    }
                    Text {
                        objectName: "sectionHeader"
                        text: section.modelData.header
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Black
                        font.letterSpacing: 0.8
                        color: Surface.colours.textSecondary
                    }
                }

                Repeater {
                    model: section.modelData.rows

                    delegate: Rectangle {
                        id: bindingCard
                        required property var modelData
                        objectName: "bindingCard"
                        Layout.fillWidth: true
                        implicitHeight: cardRow.implicitHeight + 20
                        radius: 8
                        color: Surface.colours.ink(0.03)
                        border.width: 1
                        border.color: Surface.colours.ink(0.08)

                        RowLayout {
                            id: cardRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            anchors.topMargin: 10
                            anchors.bottomMargin: 10
                            spacing: 12

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 3
                                Text {
                                    objectName: "bindingStepTitle"
                                    Layout.fillWidth: true
                                    text: bindingCard.modelData.stepTitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    font.weight: Font.Black
                                    color: Surface.colours.textPrimary
                                }
                                Text {
                                    objectName: "bindingPrimary"
                                    Layout.fillWidth: true
                                    text: bindingCard.modelData.primary
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    font.pixelSize: 10
                                    font.family: "monospace"
                                    color: training.amber
                                }
                                Text {
                                    objectName: "bindingSecondary"
                                    Layout.fillWidth: true
                                    text: bindingCard.modelData.secondary
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 9
                                    color: Surface.colours.textTertiary
                                }
                            }

                            Rectangle {
                                objectName: "bindingAgentChip"
                                Layout.alignment: Qt.AlignTop | Qt.AlignRight
                                implicitWidth: agentText.implicitWidth + 12
                                implicitHeight: Math.max(agentText.implicitHeight + 4, 14)
                                radius: height / 2
                                color: Surface.colours.ink(0.05)
                                border.width: 1
                                border.color: Surface.colours.ink(0.18)
                                Text {
                                    id: agentText
                                    objectName: "bindingAgent"
                                    anchors.centerIn: parent
                                    text: bindingCard.modelData.agent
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

        ColumnLayout {
            objectName: "trainingEmptyState"
            visible: training.isEmpty
            Layout.fillWidth: true
            Layout.minimumHeight: 240
            spacing: 10
            Item { Layout.fillHeight: true }
            DazerorIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "tray"
                size: 38
                color: Surface.colours.textSecondary
            }
            Text {
                objectName: "trainingEmptyTitle"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("No real-environment bindings yet")
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Black
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "trainingEmptyHint"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 360
                text: qsTr("Open the WORKFLOWS tab and bind a step to a launchd agent, daemon config, or soul section.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 11
                color: Surface.colours.textSecondary
            }
            Item { Layout.fillHeight: true }
        }

        Item { implicitHeight: 18 }
    }
}
