import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The region right of the agent rail: who the user is chatting with, the
// stage banner while agents are on stage, and the chat pane below, or the
// chat landing in its place while a new user's conversation is empty.
Item {
    id: column

    required property MainCanvasState canvasState
    property Component agentAvatar: null
    readonly property ChatLandingGate landingGate: gate

    ChatLandingGate { id: gate }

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

        // Built only while shown: a landing starts with an empty brief.
        Loader {
            objectName: "chatLandingLoader"
            active: gate.showsLanding
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: ChatLandingView {
                id: landing
                objectName: "chatLanding"
                Connections {
                    target: landing.landingModel
                    function onLeft() { gate.leave() }
                }
            }
        }

        ChatPane {
            objectName: "chatPane"
            visible: !gate.showsLanding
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
