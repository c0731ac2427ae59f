import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The chat column: the header row over the conversation (message list and
// composer) or one of the three full-height panes, with the hands-free voice
// overlay on top. All view state lives in `paneState`, one per pane.
Item {
    id: pane

    // "standard" or "singleWave".
    property string voicePresentation: "standard"
    readonly property ChatPaneState paneState: viewState
    readonly property color accent: Surface.colours.accent

    // The partners' views, used when their subsystems provide them; each is
    // built with `agent` set to the target agent, and loads when its mode is
    // first chosen.
    property Component lineageView: lineageOnDemand.component
    property Component twinView: twinOnDemand.component
    property Component workflowView: workflowOnDemand.component
    ViewOnDemand { id: lineageOnDemand; owner: "ChatPane"; typeName: "LineageWebView"; wanted: pane.bodyName === "lineage" }
    ViewOnDemand { id: twinOnDemand; owner: "ChatPane"; typeName: "TwinWebView"; wanted: pane.bodyName === "twin" }
    ViewOnDemand { id: workflowOnDemand; owner: "ChatPane"; typeName: "SkillWorkflowBuilderView"; wanted: pane.bodyName === "workflow" }
    // The hands-free voice card; the pane lays it over its whole column.
    property Component voiceOverlay: voiceOverlayOnDemand.component
    ViewOnDemand {
        id: voiceOverlayOnDemand
        owner: "ChatPane"
        typeName: "VoiceConversationOverlay"
        wanted: viewState.voiceAvailable
    }
    // The header's menus and badges, filled by their own views.
    property alias headerLeading: headerLeadingSlot.data
    property alias headerTrailing: headerTrailingSlot.data

    // Room the message list keeps free at its trailing side.
    property real messagesTrailingInset: 0
    // The least height a design on the canvas gets.
    property real leastCanvasHeight: 0
    // Room the voice card keeps free at its trailing side.
    property real voiceCardTrailingInset: 12
    // The height of the composer at the pane's foot, with the voice card
    // above it while hands-free voice runs; 0 while a full-height pane
    // stands instead.
    readonly property real footHeight: bodyName === "conversation" ? composerHeight + voiceCardRoom : 0
    property real composerHeight: 0
    // Where the body starts below the header row, for overlays that must
    // keep off the header's controls.
    readonly property real bodyTop: chatBody.y

    readonly property string targetAgent: viewState.chat ? viewState.chat.targetAgent : ""
    readonly property string bodyName: viewState.lineageActive ? "lineage"
                                     : viewState.twinActive ? "twin"
                                     : viewState.workflowActive ? "workflow" : "conversation"

    ChatPaneState {
        id: viewState
        voicePresentation: pane.voicePresentation
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "chatHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 6
            spacing: 10

            Text {
                objectName: "chatCaption"
                text: "CHAT"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1.5
                color: Surface.colours.textSecondary
            }
            ModeMenu { paneState: viewState }
            QualityBadge { paneState: viewState; visible: present }
            Row { id: headerLeadingSlot; spacing: 10; visible: children.length > 0 }
            Item { Layout.fillWidth: true }
            Row { id: headerTrailingSlot; spacing: 10; visible: children.length > 0 }
            RoutingBadge { paneState: viewState; visible: present }
            AgentPicker { paneState: viewState }
        }

        Loader {
            id: chatBody
            objectName: "chatBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: pane.bodyName === "conversation" ? conversation : specialPane
        }
    }

    // The voice card's room above the composer while hands-free voice runs:
    // the message list ends above it, so the card covers none of its rows.
    readonly property real voiceCardRoom: voiceOverlayLoader.item && voiceOverlayLoader.item.cardRoom !== undefined
                                          ? voiceOverlayLoader.item.cardRoom : 0

    Loader {
        id: voiceOverlayLoader
        objectName: "voiceOverlay"
        anchors.fill: parent
        active: pane.voiceOverlay !== null && viewState.voiceAvailable
        sourceComponent: pane.voiceOverlay
        // The card stands above the composer, whose buttons stay in reach.
        onLoaded: {
            if ("bottomInset" in item)
                item.bottomInset = Qt.binding(() => pane.bodyName === "conversation" ? pane.composerHeight : 0)
            if ("trailingInset" in item)
                item.trailingInset = Qt.binding(() => pane.voiceCardTrailingInset)
        }
    }

    Component {
        id: conversation
        ColumnLayout {
            spacing: 0
            ChatMessagesList {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.bottomMargin: pane.voiceCardRoom
                paneState: viewState
                accent: pane.accent
                trailingInset: pane.messagesTrailingInset
                leastCanvas: pane.leastCanvasHeight
            }
            ChatComposerBar {
                id: composer
                Layout.fillWidth: true
                paneState: viewState
                onHeightChanged: pane.composerHeight = height
                Component.onCompleted: pane.composerHeight = height
                Component.onDestruction: pane.composerHeight = 0
            }
        }
    }

    Component {
        id: specialPane
        Item {
            objectName: pane.bodyName + "Pane"
            readonly property Component view: pane.bodyName === "lineage" ? pane.lineageView
                                            : pane.bodyName === "twin" ? pane.twinView : pane.workflowView
            Loader {
                anchors.fill: parent
                active: parent.view !== null
                sourceComponent: parent.view
                onLoaded: if (item.hasOwnProperty("agent")) item.agent = Qt.binding(() => pane.targetAgent)
            }
            Text {
                objectName: "missingPaneNote"
                visible: parent.view === null
                anchors.centerIn: parent
                text: qsTr("This view is not available in this build.")
                font.pixelSize: 12
                color: Surface.colours.textSecondary
            }
        }
    }
}
