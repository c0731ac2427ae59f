import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One pill per stored workflow, then New, in a sideways scroller.
Flickable {
    id: row

    required property SkillWorkflowBuilderController controller

    objectName: "workflowPickerRow"
    implicitHeight: pills.implicitHeight + 20
    contentWidth: pills.implicitWidth + 28
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: pills
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Repeater {
            model: row.controller.pills
            delegate: DazerorPress {
                required property var modelData
                objectName: "workflowPill"
                leftPadding: 12
                rightPadding: 12
                topPadding: 5
                bottomPadding: 5
                background: Rectangle {
                    radius: height / 2
                    color: Surface.colours.ink(modelData.selected ? 0.14 : 0.05)
                }
                contentItem: Text {
                    // One line, whatever the name holds.
                    text: modelData.name.replace(/\s+/g, " ")
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, 200)
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: modelData.selected ? Font.DemiBold : Font.Normal
                    color: Surface.colours.ink(modelData.selected ? 1.0 : 0.7)
                }
                onClicked: row.controller.choose(modelData.id)
            }
        }
        DazerorPress {
            objectName: "newWorkflowPill"
            leftPadding: 10
            rightPadding: 12
            topPadding: 5
            bottomPadding: 5
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: Surface.colours.alpha(row.controller.accentTeal, 0.4)
            }
            contentItem: Row {
                spacing: 4
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus"
                    color: row.controller.accentTeal
                    size: 11
                }
                Text {
                    text: qsTr("New")
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: row.controller.accentTeal
                }
            }
            onClicked: row.controller.newWorkflow()
        }
    }
}
