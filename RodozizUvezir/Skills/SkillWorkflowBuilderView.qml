import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The skill workflow builder: the palette of agents at the left, and the
// picker, name and goal rows over the chain canvas at the right. All state
// and actions are the controller's; leaving the screen drops it.
Rectangle {
    id: builder

    // The chat pane binds `agent` to the chat's target agent.
    property string agent: ""
    property bool embedded: true
    property bool isOpen: true
    readonly property string activeAgent: agent
    readonly property alias controller: controller

    objectName: "skillWorkflowBuilder"
    Surface.tone: Surface.Dark
    color: controller.backdrop
    clip: true
    focus: true
    Keys.onEscapePressed: event => {
        if (!builder.embedded) {
            builder.isOpen = false
            event.accepted = true
        }
    }

    SkillWorkflowBuilderController {
        id: controller
        activeAgent: builder.activeAgent
    }

    AuroraGlows {
        anchors.fill: parent
        glows: controller.glows
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "builderHeader"
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 8

            DazerorIcon {
                name: "point.3.connected.trianglepath.dotted"
                color: controller.accentTeal
                size: 15
            }
            Text {
                objectName: "builderTitle"
                text: qsTr("Workflow")
                font.pixelSize: 15
                font.bold: true
                color: Surface.colours.textPrimary
            }
            Rectangle {
                visible: builder.activeAgent.length > 0
                width: 7
                height: 7
                radius: 3.5
                color: controller.headerAccent
            }
            Text {
                objectName: "builderHeaderText"
                Layout.fillWidth: true
                text: controller.headerText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Surface.colours.ink(0.65)
            }
            DazerorPress {
                objectName: "builderCloseButton"
                visible: !builder.embedded
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Close")
                contentItem: DazerorIcon { name: "xmark.circle.fill"; color: Surface.colours.ink(0.45); size: 16 }
                onClicked: builder.isOpen = false
            }
        }
        WorkflowHairline { Layout.fillWidth: true; opacity: 0.08 }
        Text {
            objectName: "builderStoreNotice"
            Layout.fillWidth: true
            Layout.margins: 10
            visible: text.length > 0
            text: controller.storeNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Surface.colours.warning
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            SkillPaletteSidebar {
                Layout.fillHeight: true
                Layout.preferredWidth: 280
                activeAgent: builder.activeAgent
                registry: controller.registry
                onAddAgent: agentID => controller.appendAgent(agentID)
            }
            WorkflowHairline { Layout.fillHeight: true; vertical: true; opacity: 0.08 }

            ColumnLayout {
                objectName: "canvasColumn"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                WorkflowPickerRow { Layout.fillWidth: true; controller: controller }
                WorkflowHairline { Layout.fillWidth: true; opacity: 0.06 }
                WorkflowNameRow { Layout.fillWidth: true; controller: controller }
                WorkflowHairline { Layout.fillWidth: true; opacity: 0.06 }
                WorkflowGoalRow { Layout.fillWidth: true; controller: controller }
                WorkflowHairline { Layout.fillWidth: true; opacity: 0.06 }
                SkillChainCanvas {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    controller: controller
                }
            }
        }
    }

    onVisibleChanged: if (visible) controller.appear()
}
