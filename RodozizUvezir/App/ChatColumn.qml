import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The region right of the agent rail: who the user is chatting with, the
// stage banner while agents are on stage, the design toolbar, the variants
// of a design while there are any, and the chat pane below, or the chat
// landing in its place while a new user's conversation is empty.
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

        // Above the chat pane, whose artifact card holds the canvas it drives.
        DesignToolbar {
            objectName: "designToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            // Clears the recent-projects handle, which sits on the window's right edge at this height.
            Layout.rightMargin: 36
            Layout.topMargin: 6
            Layout.preferredHeight: implicitHeight
        }

        // The design toolbar's variants come up here, right under it; idle
        // with none, the row takes no height.
        VariantsRow {
            objectName: "variantsRow"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: visible ? 6 : 0
        }

        // The pane stays laid out under the landing, only hidden and idle:
        // a pane made visible again would show its header's chips at the
        // sizes they had when it was hidden.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ChatPane {
                objectName: "chatPane"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                opacity: gate.showsLanding ? 0 : 1
                enabled: !gate.showsLanding
                voicePresentation: "standard"
            }

            // Built only while shown: a landing starts with an empty brief.
            Loader {
                objectName: "chatLandingLoader"
                anchors.fill: parent
                active: gate.showsLanding
                visible: active
                sourceComponent: ChatLandingView {
                    id: landing
                    objectName: "chatLanding"
                    Connections {
                        target: landing.landingModel
                        function onLeft() { gate.leave() }
                    }
                }
            }
        }

        // The build bar under the pane in design mode: the palette whose tiles
        // go onto the artifact card's canvas above, and the build button. It
        // takes no room in plan mode, nor while the landing stands in for the pane.
        Loader {
            objectName: "bottomBarLoader"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            active: column.canvasState.chat !== null && column.canvasState.chat.mode === "design"
                    && !gate.showsLanding
            visible: active
            sourceComponent: BottomBar {}
        }
    }
}
