import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The orchestration page's second tab: every applied step bound to something
// in the real environment, grouped by kind. Read-only: no card runs, opens or
// reveals what it names.
Item {
    id: tab

    readonly property alias model: training

    Surface.tone: Surface.Dark

    OrchestrationTrainingModel {
        id: training
        objectName: "trainingModel"
    }

    // One flat list of section headings and cards, so only the cards in
    // sight are made: a document with thousands of bound steps still opens
    // at once.
    ListView {
        id: list
        objectName: "bindingList"
        anchors.fill: parent
        clip: true
        focus: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        Keys.onUpPressed: scrollBy(-40)
        Keys.onDownPressed: scrollBy(40)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp)
                scrollBy(-height * 0.9)
            else if (event.key === Qt.Key_PageDown)
                scrollBy(height * 0.9)
            else if (event.key === Qt.Key_Home)
                positionViewAtBeginning()
            else if (event.key === Qt.Key_End)
                positionViewAtEnd()
            else
                return
            event.accepted = true
        }

        function scrollBy(delta) {
            contentY = Math.max(originY, Math.min(contentY + delta, originY + contentHeight - height))
        }

        model: training.items
        header: Item { width: list.width; height: 18 }
        footer: Item { width: list.width; height: training.isEmpty ? 0 : 34 }

        delegate: Item {
            id: entry
            required property var modelData
            readonly property bool isCard: modelData.kind === "card"
            // A heading keeps 16 from the section above; a card 8 from what
            // is above it.
            readonly property real gapAbove: isCard ? 8 : (modelData.section > 0 ? 16 : 0)
            objectName: isCard ? "bindingEntry" : "bindingSection" + modelData.section
            x: 24
            width: list.width - 48
            height: gapAbove + (isCard ? bindingCard.height : sectionHeading.implicitHeight)

            RowLayout {
                id: sectionHeading
                visible: !entry.isCard
                y: entry.gapAbove
                spacing: 8
                DazerorIcon {
                    objectName: "sectionIcon"
                    name: entry.isCard ? "" : entry.modelData.symbol
                    size: 11
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "sectionHeader"
                    text: entry.isCard ? "" : entry.modelData.header
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Black
                    font.letterSpacing: 0.8
                    color: Surface.colours.textSecondary
                }
            }

            Rectangle {
                id: bindingCard
                objectName: "bindingCard"
                visible: entry.isCard
                y: entry.gapAbove
                width: parent.width
                height: visible ? implicitHeight : 0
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
                            text: entry.modelData.stepTitle ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            font.weight: Font.Black
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            objectName: "bindingPrimary"
                            Layout.fillWidth: true
                            text: entry.modelData.primary ?? ""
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
                            text: entry.modelData.secondary ?? ""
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
                            text: entry.modelData.agent ?? ""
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

    ColumnLayout {
        objectName: "trainingEmptyState"
        visible: training.isEmpty
        x: 0
        y: 18
        width: tab.width
        height: 240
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
}
