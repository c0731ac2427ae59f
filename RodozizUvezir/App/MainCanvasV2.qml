import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The working surface of the main window: the header with the brand mark and
// the status chips, the agent rail beside the chat column, and the floating
// layers over them (topology drawer, growth toast, embodied agent, Brain
// Console, brief-preparing pill), plus the five sheets. The view state its
// parts share lives in `canvasState`; partner views this build lacks leave
// their place empty.
Item {
    id: canvas
    objectName: "mainCanvas"

    property string colorScheme: "light"
    // Every surface of the canvas takes this tone, except the sheets and the
    // composer, which choose their own.
    Surface.tone: colorScheme === "dark" ? Surface.Dark : Surface.Light
    readonly property MainCanvasState canvasState: viewState
    // Off while the window's side rail lists the cast instead.
    property bool showsAgentRail: true
    // Off while the window's tool strip shows the brand instead.
    property bool showsBrand: true
    // A full-window overlay lies over the canvas: its live pages rest meanwhile.
    property bool coveredByOverlay: false

    // The partners' views, found by name in the module. A view that does
    // not load leaves its place empty, with the reason logged. The toast,
    // the figure and the avatar are on show from the start; the console,
    // the sheets and the diagram load when first shown.
    property Component growthToastView: growthToastOnDemand.component
    property Component embodiedAgentView: embodiedAgentOnDemand.component
    property Component agentAvatar: agentAvatarOnDemand.component
    property Component brainConsoleView: brainConsoleOnDemand.component
    property Component soulDashboardSheet: soulDashboardOnDemand.component
    property Component briefingSheet: briefingOnDemand.component
    property Component mobileInstallSheet: mobileInstallOnDemand.component
    property Component glassesConnectSheet: glassesConnectOnDemand.component
    property Component diagramView: diagramOnDemand.component

    component CanvasViewOnDemand: ViewOnDemand { owner: "MainCanvas" }
    CanvasViewOnDemand { id: growthToastOnDemand; typeName: "GrowthToastView"; wanted: true }
    CanvasViewOnDemand { id: embodiedAgentOnDemand; typeName: "EmbodiedAgentWorkspaceView"; wanted: true }
    CanvasViewOnDemand { id: agentAvatarOnDemand; typeName: "AgentAvatar"; wanted: true }
    CanvasViewOnDemand {
        id: brainConsoleOnDemand
        typeName: "AppleBrainConsole"
        wanted: viewState.brainConsoleOpen
    }
    CanvasViewOnDemand {
        id: soulDashboardOnDemand
        typeName: "SoulDashboardSheet"
        wanted: viewState.soulDashboardAgent !== undefined && viewState.soulDashboardAgent !== null
    }
    CanvasViewOnDemand {
        id: briefingOnDemand
        typeName: "BriefingSheet"
        wanted: canvas.briefURL.length > 0 && canvas.briefAgent.length > 0
    }
    CanvasViewOnDemand {
        id: mobileInstallOnDemand
        typeName: "MobileInstallSheet"
        wanted: viewState.showingMobileInstall
    }
    CanvasViewOnDemand {
        id: glassesConnectOnDemand
        typeName: "ConnectSheet"
        wanted: viewState.showingGlassesConnect
    }
    CanvasViewOnDemand {
        id: diagramOnDemand
        typeName: "DazerorDiagramView"
        wanted: viewState.showTopology
    }
    CanvasViewOnDemand {
        id: tagSheetOnDemand
        typeName: "TagCaptureSheet"
        wanted: viewState.showingTagSheet
    }

    readonly property QtObject chat: viewState.chat
    readonly property QtObject briefing: viewState.briefing
    readonly property bool briefingPreparing: briefing ? briefing.isPreparing === true : false
    readonly property bool briefingFailed: briefing ? briefing.failureShown === true : false
    readonly property string briefingStatus: briefing && briefing.status ? String(briefing.status) : ""
    readonly property string briefURL: briefing && briefing.presentingURL ? String(briefing.presentingURL) : ""
    readonly property string briefAgent: briefing && briefing.presentingAgent ? String(briefing.presentingAgent) : ""

    MainCanvasState {
        id: viewState
    }

    VoiceCaptureChip {
        id: voiceCaptureChip
        canvasState: viewState
    }

    SustainedDialogueChip {
        id: dialogueChip
    }

    TodaysBriefsChip {
        id: briefsChip
        canvasState: viewState
    }

    DeviceChips {
        id: deviceChips
        canvasState: viewState
    }

    // Started every time the canvas is shown; the server ignores a second start.
    Component.onCompleted: if (visible) viewState.canvasShown()
    onVisibleChanged: if (visible) viewState.canvasShown()

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.window
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: header
            objectName: "canvasHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            color: Surface.colours.surfaceElevated

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 14

                DazerorLogoMark {
                    objectName: "brandFrame"
                    visible: canvas.showsBrand
                    Layout.preferredWidth: 214
                    Layout.minimumWidth: 214
                    Layout.maximumWidth: 214
                    Layout.preferredHeight: 38
                    Layout.alignment: Qt.AlignVCenter
                }

                Item { Layout.fillWidth: true }

                // The chips keep their size; when they do not fit, the row
                // scrolls sideways and the brand mark keeps its frame.
                Flickable {
                    id: chipScroller
                    objectName: "chipScroller"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.preferredWidth: Math.min(contentWidth, headerRow.width - (canvas.showsBrand ? 214 : 0) - 2 * headerRow.spacing)
                    Layout.preferredHeight: Math.max(chipRow.implicitHeight, 1)
                    contentWidth: chipRow.implicitWidth
                    contentHeight: chipRow.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentWidth > width
                    clip: true

                    StatusChipRow {
                        id: chipRow
                        canvasState: viewState
                        voiceCapture: voiceCaptureChip
                        dialogue: dialogueChip
                        briefs: briefsChip
                        devices: deviceChips
                        popoverTone: canvas.Surface.tone
                    }
                }
            }
        }

        RowLayout {
            id: bodyRow
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                id: railRegion
                objectName: "railRegion"
                visible: canvas.showsAgentRail
                Layout.preferredWidth: 220
                Layout.minimumWidth: 220
                Layout.maximumWidth: 220
                Layout.fillHeight: true
                color: Surface.colours.window

                AgentRail {
                    anchors.fill: parent
                    canvasState: viewState
                    railState: viewState.rail
                    orbLive: !canvas.coveredByOverlay
                }
            }

            Rectangle {
                objectName: "railDivider"
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Surface.colours.ink(0.45)
                opacity: 0.25
            }

            Rectangle {
                objectName: "chatColumnRegion"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Surface.colours.surface

                ChatColumn {
                    id: chatColumn
                    objectName: "chatColumn"
                    anchors.fill: parent
                    canvasState: viewState
                    agentAvatar: canvas.agentAvatar
                    // The corner figure, while shown, stands over the list's trailing side.
                    messagesTrailingInset: embodiedAgent.item && embodiedAgent.item.visible
                                           ? embodiedAgent.item.width + 34 : 0
                }
            }
        }
    }

    // ---- Overlays, each above the ones before ------------------------------

    TopologyEdge {
        id: topology
        objectName: "topologyEdge"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        canvasState: viewState
        diagramView: canvas.diagramView
    }

    // The growth toast stands in the header's free stretch, just before its
    // chips, where it covers none of the window's controls while it shows.
    // Only where that stretch is too narrow for a readable toast does it
    // fall back to the trailing corner under the header.
    Loader {
        id: growthToast
        objectName: "growthToastLayer"
        readonly property real chipsLeft: header.x + headerRow.x + chipScroller.x
        readonly property real brandRight: header.x + headerRow.x + (canvas.showsBrand ? 214 + headerRow.spacing : 0)
        readonly property real room: chipsLeft - 12 - brandRight
        readonly property bool inHeader: room >= 220
        x: inHeader ? chipsLeft - 12 - width : parent.width - 24 - width
        y: inHeader ? header.y + (header.height - height) / 2 : header.y + header.height + 8
        sourceComponent: canvas.growthToastView
        onLoaded: if ("maximumWidth" in item) item.maximumWidth = Qt.binding(() => growthToast.inHeader ? growthToast.room : 360)
    }

    // Shows who works, at the trailing foot of the message list, clear of the
    // composer and the build bar below and of the chat header above (a view
    // that can shrink is told the height between them); every click goes to
    // what lies beneath.
    Loader {
        id: embodiedAgent
        objectName: "embodiedAgentLayer"
        readonly property real room: canvas.height - anchors.bottomMargin - (bodyRow.y + chatColumn.bodyTop + 12)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: chatColumn.footHeight + 28
        anchors.right: parent.right
        anchors.rightMargin: 34
        enabled: false
        // The open topology drawer covers this corner and tells who works
        // itself; the figure fades out of its way and the list keeps its inset.
        opacity: 1 - topology.reveal
        sourceComponent: canvas.embodiedAgentView
        onLoaded: if ("availableHeight" in item) item.availableHeight = Qt.binding(() => embodiedAgent.room)

        Binding {
            target: embodiedAgent.item
            when: embodiedAgent.item !== null
            property: "agentID"
            value: canvas.chat ? canvas.chat.targetAgent : ""
        }
        Binding {
            target: embodiedAgent.item
            when: embodiedAgent.item !== null
            property: "isSpeaking"
            value: viewState.voiceOutput ? viewState.voiceOutput.isSpeaking === true : false
        }
        Binding {
            target: embodiedAgent.item
            when: embodiedAgent.item !== null
            property: "isWorking"
            value: canvas.chat ? canvas.chat.isSending : false
        }
    }

    ContentViewLayer {
        id: brainConsole
        objectName: "brainConsoleLayer"
        anchors.centerIn: parent
        width: item ? item.implicitWidth : 0
        height: item ? item.implicitHeight : 0
        z: 20
        sourceComponent: canvas.brainConsoleView
        isOpen: viewState.brainConsoleOpen
        onIsOpenEdited: (value) => viewState.brainConsoleOpen = value
        active: opacity > 0
        visible: active
        opacity: viewState.brainConsoleOpen ? 1 : 0
        scale: viewState.brainConsoleOpen ? 1 : 0.985
        Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
        Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
        onLoaded: if ("chat" in item) item.chat = Qt.binding(() => canvas.chat)
    }

    // While a daily brief is being prepared, and for a few seconds after one
    // could not be, above everything else; built the first time it shows.
    LoadedOnFirstShow {
        objectName: "briefPreparingPillPlace"
        z: 30
        anchors.horizontalCenter: parent.horizontalCenter
        shown: canvas.briefingPreparing || canvas.briefingFailed
        sourceComponent: preparingPillComponent
    }

    Component {
        id: preparingPillComponent

        Item {
            id: preparingPill
            objectName: "briefPreparingPill"
            // Turned on once built, so the pill slides in the first time too.
            property bool shown: false
            Component.onCompleted: shown = Qt.binding(() => canvas.briefingPreparing || canvas.briefingFailed)
            y: shown ? 16 : -height
            width: Math.min(pillRow.implicitWidth + 28, canvas.width - 48)
            height: pillRow.implicitHeight + 16
            visible: opacity > 0
            opacity: shown ? 1 : 0
            Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: 250 } }

            // Black at a third, 4 points soft, 1 point down.
            Repeater {
                model: 4
                Rectangle {
                    x: -index
                    y: 1 - index
                    width: preparingPill.width + 2 * index
                    height: preparingPill.height + 2 * index
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.33 / (4 * (index + 1)))
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Surface.colours.surfaceElevated
            }
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 10
                BusyIndicator {
                    objectName: "briefPreparingProgress"
                    visible: canvas.briefingPreparing
                    running: preparingPill.visible && canvas.briefingPreparing
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "briefPreparingStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, canvas.width - 48 - 28 - 26)
                    text: canvas.briefingStatus
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }
        }
    }

    // ---- Sheets ------------------------------------------------------------

    CanvasSheetHost {
        objectName: "soulDashboardSheetHost"
        sheet: canvas.soulDashboardSheet
        shown: viewState.soulDashboardAgent !== undefined && viewState.soulDashboardAgent !== null
        sheetProperties: ({ agentID: String(viewState.soulDashboardAgent),
                            initialTab: viewState.soulDashboardInitialTab,
                            driftBridge: viewState.service("DriftBridgeService"),
                            downloadManager: viewState.service("BrainDownloadManager") })
        onDismissedByAction: viewState.dismissSoulDashboard()
        onDismissedByWindow: viewState.soulDashboardDismissedByWindow()
    }

    // Built only while the service presents both a brief and its agent.
    CanvasSheetHost {
        objectName: "briefingSheetHost"
        sheet: canvas.briefingSheet
        shown: canvas.briefURL.length > 0 && canvas.briefAgent.length > 0
        sheetProperties: ({ agentID: canvas.briefAgent, url: canvas.briefURL })
        onDismissedByAction: viewState.dismissBrief()
        onDismissedByWindow: viewState.dismissBrief()
    }

    CanvasSheetHost {
        objectName: "tagSheetHost"
        sheet: tagSheetOnDemand.component
        shown: viewState.showingTagSheet
        sheetProperties: ({ presenter: voiceCaptureChip })
        onDismissedByWindow: voiceCaptureChip.cancel()
    }

    CanvasSheetHost {
        objectName: "mobileInstallSheetHost"
        sheet: canvas.mobileInstallSheet
        shown: viewState.showingMobileInstall
        sheetProperties: ({ server: viewState.mobileAppServer })
        onDismissedByAction: viewState.showingMobileInstall = false
        onDismissedByWindow: viewState.showingMobileInstall = false
    }

    CanvasSheetHost {
        objectName: "glassesConnectSheetHost"
        sheet: canvas.glassesConnectSheet
        shown: viewState.showingGlassesConnect
        sheetProperties: ({ kind: "glasses" })
        onDismissedByAction: viewState.showingGlassesConnect = false
        onDismissedByWindow: viewState.showingGlassesConnect = false
    }
}
