import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The agents of a meeting started from the composer: one chip per public
// agent, a tap adds or drops it (at least two stay), and the count.
RowLayout {
    id: chips

    required property ChatPaneState paneState

    objectName: "meetingParticipantChips"
    spacing: 6

    Text {
        text: "With:"
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: Surface.colours.textTertiary
    }
    Repeater {
        // No chips are made while the row is hidden.
        model: chips.visible ? chips.paneState.participantChips : []
        DazerorPress {
            id: chip
            required property var modelData
            objectName: "participantChip-" + modelData.id
            leftPadding: 8
            rightPadding: 8
            topPadding: 3
            bottomPadding: 3
            ToolTip.visible: hovered
            ToolTip.text: modelData.help
            ToolTip.delay: 500
            background: Rectangle {
                radius: height / 2
                readonly property color accent: chip.modelData.accent
                color: chip.modelData.selected ? Surface.colours.alpha(accent, 0.18) : "transparent"
                border.width: 0.5
                border.color: chip.modelData.selected ? Surface.colours.alpha(accent, 0.50)
                                                      : Surface.colours.alpha(Surface.colours.textSecondary, 0.25)
            }
            contentItem: Text {
                text: chip.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Medium
                color: chip.modelData.selected ? Surface.colours.textPrimary : Surface.colours.textSecondary
            }
            onClicked: chips.paneState.toggleParticipant(modelData.id)
        }
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: "participantCount"
        text: chips.paneState.participantCountText
        textFormat: Text.PlainText
        font.pixelSize: 9
        color: Surface.colours.textTertiary
    }
}
