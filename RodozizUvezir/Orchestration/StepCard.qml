import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// One workflow step as a small card: its done mark, label and priority, its
// title and description, and its agent with what it is bound to. Shows only;
// every text and colour comes worked out in `step` (a step card's look).
Rectangle {
    id: card

    required property var step

    Surface.tone: Surface.Dark
    width: 220
    implicitHeight: content.implicitHeight + 20
    height: implicitHeight
    radius: 10
    color: Surface.colours.ink(0.04)
    border.width: 1
    border.color: step.cardBorder

    ColumnLayout {
        id: content
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            DazerorIcon {
                objectName: "stepDoneMark"
                name: card.step.doneSymbol
                color: card.step.doneColour
                size: 11
            }
            Text {
                objectName: "stepLabel"
                text: card.step.label
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.Black
                color: Surface.colours.textTertiary
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "stepBadge"
                implicitWidth: badgeText.implicitWidth + 8
                implicitHeight: badgeText.implicitHeight + 2
                radius: height / 2
                color: card.step.badgeFill
                Text {
                    id: badgeText
                    objectName: "stepBadgeText"
                    anchors.centerIn: parent
                    text: card.step.badgeText
                    textFormat: Text.PlainText
                    font.pixelSize: 7
                    font.weight: Font.Black
                    color: card.step.badgeInk
                }
            }
        }

        Text {
            objectName: "stepTitle"
            Layout.fillWidth: true
            text: card.step.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 11
            font.weight: Font.Black
            font.strikeout: card.step.done
            color: card.step.titleColour
        }

        Text {
            objectName: "stepDesc"
            Layout.fillWidth: true
            text: card.step.desc
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 9
            color: Surface.colours.textSecondary
        }

        RowLayout {
            objectName: "stepFooter"
            Layout.fillWidth: true
            spacing: 4
            Rectangle {
                objectName: "stepAgentChip"
                implicitWidth: chipText.implicitWidth + 10
                // Clear of the border, so the text reads on the fill.
                implicitHeight: chipText.implicitHeight + 4
                radius: height / 2
                color: card.step.chipFill
                border.width: 1
                border.color: card.step.chipBorder
                Text {
                    id: chipText
                    objectName: "stepAgent"
                    anchors.centerIn: parent
                    text: card.step.agent
                    textFormat: Text.PlainText
                    font.pixelSize: 8
                    font.weight: Font.Black
                    color: card.step.chipInk
                }
            }
            Item {
                visible: card.step.hasBinding
                Layout.fillWidth: true
            }
            DazerorIcon {
                objectName: "stepLinkIcon"
                visible: card.step.hasBinding
                name: "link"
                size: 8
                color: Surface.colours.textTertiary
            }
            Text {
                objectName: "stepBinding"
                visible: card.step.hasBinding
                Layout.maximumWidth: 150
                text: card.step.bindingLabel
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 8
                font.family: "monospace"
                color: Surface.colours.textTertiary
            }
        }
    }
}
