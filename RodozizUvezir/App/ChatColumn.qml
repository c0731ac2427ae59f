import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The region right of the agent rail: who the user is chatting with, the
// stage banner while agents are on stage, and the chat pane below.
Item {
    id: column

    required property MainCanvasState canvasState
    property Component agentAvatar: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 8

            Text {
                objectName: "chattingWith"
                Layout.fillWidth: true
                text: column.canvasState.chatCaption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textSecondary
            }
        }

        Rectangle {
            objectName: "chatColumnDivider"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Surface.colours.ink(0.45)
            opacity: 0.2
        }

        StageBanner {
            objectName: "stageBanner"
            Layout.fillWidth: true
            chat: column.canvasState.chat
            agentAvatar: column.agentAvatar
        }

        ChatPane {
            objectName: "chatPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            voicePresentation: "standard"
        }
    }
}
