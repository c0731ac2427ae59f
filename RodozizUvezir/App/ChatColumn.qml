import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The region right of the agent rail: who the user is chatting with (the
// stage banner over it while agents are on stage), the design toolbar, and the chat
// pane below, or the chat landing in its place while a new user's
// conversation is empty; at its foot the build bar, or the variants in plan
// mode. The variants stand at the foot, not under the toolbar, so that the
// newest message and the design keep their room at the default window size.
Item {
    id: column

    required property MainCanvasState canvasState
    readonly property bool designMode: canvasState.chat !== null && canvasState.chat.mode === "design"
    property Component agentAvatar: null
    readonly property ChatLandingGate landingGate: gate
    // What stands at the column's foot, for overlays that must stay clear of
    // it: the composer, and the build bar or the plan variants while shown.
    readonly property real footHeight: (gate.showsLanding ? 0 : chatPane.footHeight + 6)
                                       + bottomBarLoader.height + planVariantsLoader.height
    // Where the pane's body starts, below its header with the agent picker.
    readonly property real bodyTop: paneSlot.y + chatPane.y + chatPane.bodyTop
    // Room the message list keeps free at its trailing side.
    property real messagesTrailingInset: 0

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

        // The pane stays laid out under the landing, only hidden and idle:
        // a pane made visible again would show its header's chips at the
        // sizes they had when it was hidden.
        Item {
            id: paneSlot
            Layout.fillWidth: true
            Layout.fillHeight: true

            ChatPane {
                id: chatPane
                objectName: "chatPane"
                messagesTrailingInset: column.messagesTrailingInset
                // A design gets at least half the column: it is seen whole.
                leastCanvasHeight: column.height / 2
                // The voice card clears the topology tab, which sits on the
                // window's right edge about where the card stands.
                voiceCardTrailingInset: 26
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
        // go onto the artifact card's canvas above, or the design toolbar's
        // variants while there are any, and the build button. It takes no
        // room in plan mode, nor while the landing stands in for the pane.
        Loader {
            id: bottomBarLoader
            objectName: "bottomBarLoader"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            active: column.designMode && !gate.showsLanding
            visible: active
            sourceComponent: BottomBar {}
        }

        // In plan mode the variants come up alone at the foot of the column;
        // idle with none, the row takes no height.
        Loader {
            id: planVariantsLoader
            objectName: "planVariantsLoader"
            Layout.fillWidth: true
            Layout.preferredHeight: item && item.visible ? item.implicitHeight + 12 : 0
            active: !column.designMode && !gate.showsLanding
            visible: active
            sourceComponent: Item {
                implicitHeight: variants.implicitHeight
                // The row's own state, not its visibility: that of a child
                // follows this item's, and would keep a hidden row hidden.
                visible: variants.rowModel.shown
                VariantsRow {
                    id: variants
                    objectName: "variantsRow"
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.bottomMargin: 12
                }
            }
        }
    }

    // Over the caption row while agents are on stage, never pushing what is
    // under it: the toolbar and the canvas keep their place through a turn.
    StageBanner {
        objectName: "stageBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 2
        backing: Surface.colours.surface
        chat: column.canvasState.chat
        agentAvatar: column.agentAvatar
    }
}
