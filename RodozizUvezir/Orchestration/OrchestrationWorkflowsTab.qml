import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The orchestration page's third tab: the applied workflows with their
// progress beside the chosen one's lanes of step cards. Choosing a workflow
// is the one thing it does; the choice starts afresh with each new tab.
Item {
    id: tab

    readonly property alias model: workflows

    Surface.tone: Surface.Dark

    OrchestrationWorkflowsModel {
        id: workflows
        objectName: "workflowsModel"
    }

    Component.onCompleted: workflows.selectFirstIfEmpty()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "workflowSidebar"
            Layout.preferredWidth: 220
            Layout.fillHeight: true
            color: workflows.black(0.15)

            ScrollView {
                anchors.fill: parent
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: 220
                    spacing: 4

                    Text {
                        objectName: "workflowListHeader"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 18
                        Layout.bottomMargin: 8
                        text: qsTr("WORKFLOWS")
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.weight: Font.Black
                        font.letterSpacing: 0.6
                        color: Surface.colours.textSecondary
                    }

                    Repeater {
                        model: workflows.rows

                        delegate: Rectangle {
                            id: row
                            required property var modelData
                            required property int index
                            objectName: "workflowRow" + index
                            readonly property bool selected: modelData.selected
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            implicitHeight: rowContent.implicitHeight + 20
                            radius: 8
                            color: selected ? Surface.colours.alpha(workflows.amber, 0.08) : "transparent"
                            border.width: 1
                            border.color: selected ? Surface.colours.alpha(workflows.amber, 0.45) : Surface.colours.ink(0.08)

                            ColumnLayout {
                                id: rowContent
                                x: 14
                                y: 10
                                width: parent.width - 28
                                spacing: 4
                                Text {
                                    objectName: "workflowName"
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    font.weight: Font.Black
                                    color: row.selected ? workflows.amber : Surface.colours.textPrimary
                                }
                                Text {
                                    objectName: "workflowSubtitle"
                                    Layout.fillWidth: true
                                    text: row.modelData.subtitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font.pixelSize: 9
                                    color: Surface.colours.textSecondary
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Text {
                                        objectName: "workflowCount"
                                        text: row.modelData.countText
                                        textFormat: Text.PlainText
                                        font.pixelSize: 8
                                        font.weight: Font.Black
                                        color: Surface.colours.textTertiary
                                    }
                                    Rectangle {
                                        objectName: "workflowTrack"
                                        Layout.fillWidth: true
                                        implicitHeight: 4
                                        radius: 2
                                        color: Surface.colours.ink(0.05)
                                        Rectangle {
                                            objectName: "workflowBar"
                                            width: parent.width * row.modelData.fraction
                                            height: parent.height
                                            radius: 2
                                            color: Surface.colours.alpha(Surface.colours.green, 0.8)
                                        }
                                    }
                                }
                            }

                            TapHandler {
                                onTapped: workflows.select(row.modelData.id)
                            }
                        }
                    }

                    Item { implicitHeight: 12 }
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Surface.colours.ink(0.08)
        }

        Item {
            objectName: "canvasArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "workflowEmptyState"
                visible: !workflows.detail.found
                anchors.centerIn: parent
                spacing: 10
                DazerorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "rectangle.connected.to.line.below"
                    size: 38
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "workflowEmptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Pick a workflow")
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.Black
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "workflowEmptyHint"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Choose a workflow from the left to see its lanes and steps.")
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }

            ScrollView {
                id: detailScroll
                objectName: "workflowDetail"
                visible: workflows.detail.found
                anchors.fill: parent
                contentWidth: availableWidth
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                ColumnLayout {
                    x: 24
                    width: detailScroll.availableWidth - 48
                    spacing: 16

                    Item { implicitHeight: 8 }
                    Text {
                        objectName: "detailName"
                        Layout.fillWidth: true
                        text: workflows.detail.found ? workflows.detail.name : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 22
                        font.weight: Font.Black
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        objectName: "detailSubtitle"
                        Layout.fillWidth: true
                        text: workflows.detail.found ? workflows.detail.subtitle : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Surface.colours.textSecondary
                    }

                    Repeater {
                        model: workflows.detail.found ? workflows.detail.lanes : []

                        delegate: ColumnLayout {
                            id: lane
                            required property var modelData
                            required property int index
                            objectName: "laneBlock" + index
                            Layout.fillWidth: true
                            spacing: 8

                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Text {
                                    objectName: "laneTitle"
                                    text: lane.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.Black
                                    font.letterSpacing: 0.6
                                    color: Surface.colours.textSecondary
                                }
                                Rectangle {
                                    Layout.fillWidth: true
                                    implicitHeight: 1
                                    color: Surface.colours.ink(0.08)
                                }
                                Text {
                                    objectName: "laneCount"
                                    text: lane.modelData.countText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 9
                                    font.weight: Font.Black
                                    color: Surface.colours.textTertiary
                                }
                            }

                            // Sideways and never wrapping; only the cards in
                            // sight are made, so a long lane stays quick.
                            ListView {
                                id: strip
                                objectName: "laneStrip"
                                Layout.fillWidth: true
                                Layout.preferredHeight: Math.max(1, strip.contentItem.childrenRect.height)
                                orientation: ListView.Horizontal
                                clip: true
                                leftMargin: 2
                                rightMargin: 2
                                spacing: 8
                                boundsBehavior: Flickable.StopAtBounds
                                model: lane.modelData.steps
                                delegate: Row {
                                    required property var modelData
                                    required property int index
                                    objectName: "stepCell" + index
                                    spacing: 8
                                    DazerorIcon {
                                        objectName: "stepArrow"
                                        visible: index > 0
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "arrow.right"
                                        size: 12
                                        color: Surface.colours.textTertiary
                                    }
                                    StepCard {
                                        objectName: "stepCard"
                                        step: modelData
                                    }
                                }
                            }
                        }
                    }
                    Item { implicitHeight: 16 }
                }
            }
        }
    }
}
