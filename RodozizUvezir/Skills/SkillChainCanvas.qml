import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The chain being built: step cards joined by connectors, a drop hint, and
// the run's results below. Plain text dropped here becomes a step.
Item {
    id: canvas

    required property SkillWorkflowBuilderController controller
    readonly property var steps: controller.steps

    objectName: "chainCanvas"

    Rectangle {
        objectName: "dropTint"
        anchors.fill: parent
        color: Surface.colours.alpha(canvas.controller.accentTeal, 0.08)
        visible: canvas.controller.dropTargeted
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: chain.implicitHeight + 40
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Column {
            id: chain
            x: 20
            y: 20
            width: scroller.availableWidth - 40
            spacing: 0

            Repeater {
                model: canvas.steps
                delegate: Column {
                    required property var modelData
                    required property int index
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 0
                    SkillStepCard {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(520, chain.width)
                        step: modelData
                        onMoveRequested: offset => canvas.controller.move(modelData.id, offset)
                        onRemoveRequested: canvas.controller.remove(modelData.id)
                    }
                    Item {
                        visible: index < canvas.steps.length - 1
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 60
                        height: 30
                        FlowConnector {
                            anchors.fill: parent
                            strokeColour: Surface.colours.ink(0.2)
                        }
                        DazerorIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.verticalCenter: parent.bottom
                            name: "chevron.down"
                            color: Surface.colours.ink(0.32)
                            size: 8
                        }
                    }
                }
            }
            Item { width: 1; height: canvas.steps.length > 0 ? 8 : 0 }
            SkillDropHint {
                compact: canvas.steps.length > 0
                width: chain.width
            }
            Item { width: 1; height: 18; visible: results.visible }
            SkillRunResults {
                id: results
                width: Math.min(560, chain.width)
                controller: canvas.controller
                visible: canvas.controller.showResults
            }
        }
    }

    DropArea {
        objectName: "chainDropArea"
        anchors.fill: parent
        keys: ["text/plain"]
        onEntered: canvas.controller.dropTargeted = true
        onExited: canvas.controller.dropTargeted = false
        onDropped: drop => {
            canvas.controller.dropTargeted = false
            drop.accept(Qt.CopyAction)
            if (drop.hasText)
                canvas.controller.handleDrop(drop.text)
        }
    }
}
