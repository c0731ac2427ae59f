import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// The companion's chip. Over the first-run screens it stands, enlarged and
// breathing, above its stage's line; at "design" it is a small chip anywhere
// in its host that can be dragged, and a click asks it a question. Every rule
// is the model's; this file draws and forwards the pointer.
Item {
    id: view
    objectName: "companionPresence"

    property string stage: "signUp"
    readonly property CompanionChipModel model: chipModel
    // 1.04 at the top of a breath.
    property real breath: 1

    Surface.tone: Surface.Dark
    implicitWidth: chipModel.ambient ? 0 : onboardingForm.implicitWidth
    implicitHeight: chipModel.ambient ? 0 : onboardingForm.implicitHeight
    width: chipModel.ambient && parent ? parent.width : implicitWidth
    height: chipModel.ambient && parent ? parent.height : implicitHeight

    CompanionChipModel {
        id: chipModel
        stage: view.stage
        applicationState: Qt.application.state
    }

    Component.onCompleted: chipModel.appeared()

    SequentialAnimation on breath {
        id: breathing
        running: chipModel.breathing
        loops: Animation.Infinite
        NumberAnimation { to: 1.04; duration: 4000; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 1; duration: 4000; easing.type: Easing.InOutQuad }
        onStopped: view.breath = 1
    }

    // The 40-point disc shared by both forms.
    component ChipBody: Item {
        required property CompanionChipModel chip
        width: 40
        height: 40

        // A vertical gradient turned a quarter of the way round runs from
        // the top-leading corner to the bottom-trailing one; a circle turned
        // stays the same circle.
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            rotation: -45
            gradient: Gradient {
                GradientStop { position: 0; color: chip.discTop }
                GradientStop { position: 1; color: chip.discBottom }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 1.2
            border.color: Surface.colours.alpha(chip.lavender, 0.55)
        }
        DazerorIcon {
            anchors.centerIn: parent
            name: "sparkles"
            size: 14
            color: chip.lavender
        }
        // Grows in while a long press dwells; never takes the pointer.
        Rectangle {
            objectName: "micBadge"
            visible: chip.showsMicBadge
            width: 20
            height: 20
            radius: 10
            x: parent.width / 2 + 14 - width / 2
            y: parent.height / 2 - 14 - height / 2
            color: Surface.colours.alpha(chip.lavender, 0.85)
            opacity: chip.longPressDwelling ? 1 : 0
            scale: chip.longPressDwelling ? 1 : 0.4
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            DazerorIcon {
                anchors.centerIn: parent
                name: "mic.fill"
                size: 12
                color: Surface.colours.textPrimary
            }
        }
    }

    // ---- Over the first-run screens -----------------------------------------
    Column {
        id: onboardingForm
        objectName: "onboardingForm"
        visible: !chipModel.ambient
        spacing: 10

        Item {
            id: onboardingChip
            objectName: "onboardingChip"
            width: 56
            height: 56
            anchors.horizontalCenter: parent.horizontalCenter

            RectangularGlow {
                anchors.centerIn: parent
                width: 56 * view.breath
                height: width
                glowRadius: 14
                cornerRadius: width / 2 + glowRadius
                color: Surface.colours.alpha(chipModel.lavender, 0.35)
            }
            ChipBody {
                chip: chipModel
                anchors.centerIn: parent
                scale: view.breath * 1.4
            }
            // The one thing this form answers: a long press.
            MouseArea {
                anchors.fill: parent
                enabled: onboardingForm.visible
                onPressed: mouse => chipModel.pressStarted(Qt.point(mouse.x, mouse.y))
                onPositionChanged: mouse => chipModel.pressMoved(Qt.point(mouse.x, mouse.y))
                onReleased: chipModel.pressEnded()
                onCanceled: chipModel.pressEnded()
            }
        }

        Rectangle {
            id: bubble
            objectName: "companionBubble"
            anchors.horizontalCenter: parent.horizontalCenter
            width: bubbleCopy.width + 24
            height: bubbleCopy.height + 12
            radius: height / 2
            // Dark enough that the caption reads over the light main window too.
            color: Qt.rgba(0, 0, 0, 0.85)
            border.width: 1
            border.color: Surface.colours.ink(0.08)

            Text {
                id: bubbleCopy
                objectName: "bubbleCopy"
                anchors.centerIn: parent
                width: Math.min(260, implicitWidth)
                text: chipModel.bubbleText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    // ---- In its host's corner, at "design" ----------------------------------
    Item {
        id: ambientForm
        objectName: "ambientForm"
        anchors.fill: parent
        visible: chipModel.ambient

        readonly property point base: {
            chipModel.savedX, chipModel.savedY
            return chipModel.basePosition(width, height)
        }
        // Where the press began, in this form's own coordinates.
        property point pressedAt

        Item {
            id: ambientChip
            objectName: "ambientChip"
            width: 40
            height: 40
            x: ambientForm.base.x + chipModel.dragOffset.x - width / 2
            y: ambientForm.base.y + chipModel.dragOffset.y - height / 2

            RectangularGlow {
                anchors.centerIn: parent
                width: 40 * view.breath
                height: width
                glowRadius: hover.hovered ? 12 : 6
                cornerRadius: width / 2 + glowRadius
                color: Surface.colours.alpha(chipModel.lavender, 0.4)
            }
            ChipBody {
                chip: chipModel
                anchors.centerIn: parent
                scale: view.breath
            }

            HoverHandler {
                id: hover
                cursorShape: Qt.OpenHandCursor
            }
            ToolTip.visible: hover.hovered && !chipModel.didDrag && !chipModel.popoverOpen
            ToolTip.delay: 500
            ToolTip.text: "Companion · click to ask, drag to move"

            MouseArea {
                objectName: "ambientChipArea"
                anchors.fill: parent
                enabled: ambientForm.visible
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                function inForm(mouse) { return mapToItem(ambientForm, mouse.x, mouse.y) }
                onPressed: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        resetMenu.popup()
                        return
                    }
                    ambientForm.pressedAt = inForm(mouse)
                    chipModel.pressStarted(Qt.point(mouse.x, mouse.y))
                }
                onPositionChanged: mouse => {
                    const at = inForm(mouse)
                    chipModel.dragMoved(at.x - ambientForm.pressedAt.x, at.y - ambientForm.pressedAt.y)
                    chipModel.pressMoved(Qt.point(mouse.x, mouse.y))
                }
                onReleased: mouse => {
                    if (mouse.button !== Qt.LeftButton)
                        return
                    chipModel.pressEnded()
                    const at = inForm(mouse)
                    chipModel.dragEnded(at.x - ambientForm.pressedAt.x, at.y - ambientForm.pressedAt.y,
                                        ambientForm.width, ambientForm.height)
                }
                onCanceled: {
                    chipModel.pressEnded()
                    chipModel.dragMoved(0, 0)
                }
            }

            Menu {
                id: resetMenu
                objectName: "companionMenu"
                MenuItem {
                    objectName: "resetPositionItem"
                    text: "Reset position"
                    onTriggered: chipModel.resetPosition()
                }
            }

            CompanionPopover {
                id: popover
                chip: chipModel
                // Beside the chip, level with its centre: on its right, or on
                // its left where the window has no room on the right. The
                // chip stays uncovered, so a click on it still closes this.
                readonly property real reach: ambientChip.width / 2 + 6
                readonly property bool roomOnTheRight: {
                    ambientChip.x
                    const window = view.Window.window
                    return !window || ambientChip.mapToItem(null, ambientChip.width, 0).x + 6 + width <= window.width
                }
                x: ambientChip.width / 2 + (roomOnTheRight ? reach : -reach - width)
                y: ambientChip.height / 2 - height / 2
                visible: chipModel.popoverOpen
                onClosed: chipModel.popoverOpen = false
            }
        }
    }
}
