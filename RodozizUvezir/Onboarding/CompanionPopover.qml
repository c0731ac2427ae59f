import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The companion's question box: a line to type into (Return asks) and the
// canned questions, each of which asks its prompt.
Popup {
    id: popover
    objectName: "companionPopover"

    required property CompanionChipModel chip

    Surface.tone: Surface.Dark
    width: 280
    padding: 14
    margins: 8
    // A press on the chip itself toggles it through the chip's own rule.
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onOpened: questionField.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Surface.colours.surface
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    contentItem: Column {
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, 14)
            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "sparkles"
                    size: 13
                    color: popover.chip.lavender
                }
                Text {
                    id: title
                    objectName: "popoverTitle"
                    text: "Companion"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
            }
            Text {
                objectName: "popoverWhere"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "on this machine"
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.letterSpacing: 1
                color: Surface.colours.textTertiary
            }
        }

        Text {
            objectName: "popoverIntro"
            width: parent.width
            wrapMode: Text.Wrap
            text: "Ask anything about Dazeror — agents, tools, settings."
            font.pixelSize: 11
            color: Surface.colours.textSecondary
        }

        TextField {
            id: questionField
            objectName: "questionField"
            width: parent.width
            text: popover.chip.question
            placeholderText: "What does the Reviewer do?"
            placeholderTextColor: Surface.colours.textTertiary
            color: Surface.colours.textPrimary
            font.pixelSize: 12
            leftPadding: 10
            rightPadding: 10
            topPadding: 7
            bottomPadding: 7
            background: Rectangle {
                radius: 7
                color: Surface.colours.ink(0.06)
                border.width: 1
                border.color: Surface.colours.ink(0.1)
            }
            onTextEdited: popover.chip.question = text
            onAccepted: popover.chip.sendQuestion()
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Surface.colours.ink(0.3)
            opacity: 0.3
        }

        Text {
            objectName: "orAsk"
            text: "OR ASK"
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.letterSpacing: 1
            color: Surface.colours.textTertiary
        }

        Column {
            spacing: 4
            Repeater {
                model: popover.chip.cannedQuestions
                delegate: AbstractButton {
                    required property var modelData
                    required property int index
                    objectName: "cannedQuestion" + index
                    topPadding: 3
                    bottomPadding: 3
                    hoverEnabled: true
                    onClicked: popover.chip.sendCanned(index)
                    contentItem: Row {
                        spacing: 4
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.right"
                            size: 9
                            color: Surface.colours.textTertiary
                        }
                        Text {
                            objectName: "cannedLabel"
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Surface.colours.textPrimary
                        }
                    }
                }
            }
        }
    }
}
