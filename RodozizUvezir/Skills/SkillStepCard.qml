import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One step of the chain: its number, the agent's accent bar, title and step
// title, and the move and remove buttons.
Item {
    id: card

    // A map of the controller's steps.
    required property var step

    signal moveRequested(int offset)
    signal removeRequested()

    objectName: "stepCard_" + step.number
    implicitHeight: row.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 4
        radius: 12
        color: Surface.colours.alpha(card.step.accent, 0.18)
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        // Stands in for the translucent material under the white wash.
        color: Surface.colours.ink(0.09)
        border.width: 1
        border.color: Surface.colours.alpha(card.step.accent, 0.4)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Text {
            Layout.preferredWidth: 18
            text: card.step.number
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 11
            font.bold: true
            font.family: "monospace"
            color: Surface.colours.ink(0.55)
        }
        Rectangle {
            width: 3
            height: 34
            radius: 2
            color: card.step.accent
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "stepAgentTitle"
                width: parent.width
                text: card.step.agentTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Surface.colours.alpha(card.step.accent, 0.9)
            }
            Text {
                objectName: "stepTitle"
                width: parent.width
                text: card.step.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Surface.colours.ink(0.9)
            }
        }
        Item { Layout.minimumWidth: 8 }
        StepButton {
            objectName: "moveUpButton"
            symbol: "chevron.up"
            enabled: card.step.canMoveUp
            onClicked: card.moveRequested(-1)
        }
        StepButton {
            objectName: "moveDownButton"
            symbol: "chevron.down"
            enabled: card.step.canMoveDown
            onClicked: card.moveRequested(1)
        }
        StepButton {
            objectName: "removeButton"
            symbol: "xmark"
            restingOpacity: 0.4
            onClicked: card.removeRequested()
        }
    }

    component StepButton: DazerorPress {
        property string symbol
        property real restingOpacity: 0.5
        padding: 4
        contentItem: DazerorIcon {
            name: parent.symbol
            size: 11
            color: Surface.colours.ink(parent.enabled ? parent.restingOpacity : 0.15)
        }
    }
}
