import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The goal the run works toward; Return runs the workflow.
RowLayout {
    id: row

    required property SkillWorkflowBuilderController controller

    objectName: "workflowGoalRow"
    spacing: 8

    DazerorIcon {
        Layout.leftMargin: 14
        name: "target"
        color: Surface.colours.ink(0.5)
        size: 13
    }
    TextField {
        objectName: "workflowGoalField"
        Layout.fillWidth: true
        Layout.rightMargin: 14
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        placeholderText: qsTr("What should this workflow produce? (e.g. a pricing page for a SaaS app)")
        placeholderTextColor: Surface.colours.ink(0.5)
        text: row.controller.goal
        font.pixelSize: 13
        color: Surface.colours.textPrimary
        background: null
        onTextEdited: row.controller.goal = text
        onAccepted: row.controller.runWorkflow()
    }
}
