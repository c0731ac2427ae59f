import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The working copy's name with the Saved badge and Save, Run and Delete.
RowLayout {
    id: row

    required property SkillWorkflowBuilderController controller

    objectName: "workflowNameRow"
    spacing: 10

    TextField {
        objectName: "workflowNameField"
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        placeholderText: qsTr("Workflow name")
        placeholderTextColor: Surface.colours.ink(0.5)
        text: row.controller.name
        readOnly: !row.controller.hasEditing
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Surface.colours.textPrimary
        background: null
        onTextEdited: row.controller.rename(text)
        onAccepted: row.controller.persist()
    }
    Row {
        objectName: "savedBadge"
        spacing: 4
        opacity: row.controller.savedFlash ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            color: Surface.colours.alpha(Surface.colours.green, 0.9)
            size: 12
        }
        Text {
            text: qsTr("Saved")
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Surface.colours.alpha(Surface.colours.green, 0.9)
        }
    }
    DazerorPress {
        objectName: "saveButton"
        enabled: row.controller.canSave
        opacity: enabled ? 1 : 0.4
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Save this workflow")
        contentItem: Row {
            spacing: 4
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "tray.and.arrow.down"
                color: Surface.colours.ink(0.7)
                size: 12
            }
            Text {
                text: qsTr("Save")
                font.pixelSize: 12
                color: Surface.colours.ink(0.75)
            }
        }
        onClicked: row.controller.persist()
    }
    DazerorPress {
        objectName: "runButton"
        enabled: row.controller.canRun
        leftPadding: 12
        rightPadding: 12
        topPadding: 5
        bottomPadding: 5
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Run this workflow — each agent produces its part in order")
        background: Rectangle {
            radius: height / 2
            color: row.controller.accentTeal
            opacity: row.controller.chainHasSteps ? 1 : 0.3
        }
        contentItem: Row {
            spacing: 5
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.controller.running
                running: visible
                width: 14
                height: 14
                padding: 0
            }
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.controller.running
                name: "play.fill"
                // Dark on the teal capsule: white on it does not read.
                color: row.controller.backdrop
                size: 11
            }
            Text {
                objectName: "runButtonText"
                text: row.controller.running ? qsTr("Running…") : qsTr("Run")
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: row.controller.backdrop
            }
        }
        onClicked: row.controller.runWorkflow()
    }
    DazerorPress {
        objectName: "deleteButton"
        Layout.rightMargin: 14
        visible: row.controller.canDelete
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Delete this workflow")
        contentItem: DazerorIcon { name: "trash"; color: Surface.colours.ink(0.5); size: 14 }
        onClicked: row.controller.deleteCurrent()
    }
}
