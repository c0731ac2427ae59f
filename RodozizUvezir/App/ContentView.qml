import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The studio's main window: the canvas with its slide-out panels and
// full-window overlays, stacked against the trailing edge. Panels and
// overlays open on their notifications; the layout only ever opens them, and
// each view closes itself through its two-way `isOpen`. Every new design of
// the chat goes to the reviewer.
Item {
    id: root
    objectName: "contentView"

    property bool recentOpen: false
    property bool setupDrawerOpen: false
    property bool oBrainOpen: false
    property bool lineageOpen: false
    property bool knowledgeBrainOpen: false
    property bool moshiVoiceOpen: false
    property bool modelBrowserOpen: false
    // Opened by the critic badge over the chat's artifact.
    property bool criticDrawerOpen: false
    // Opened from the window's Tools menu.
    property bool captureBrowserOpen: false
    property bool orchestrationOpen: false

    // The views of the layers. Each view's own work puts it in its slot; an
    // empty slot leaves its layer empty and the others working.
    property Component mainCanvas: Component { MainCanvasV2 {} }
    property Component recentHandleTab: Component { RecentHandleTab {} }
    property Component recentPanel: Component { RecentPanel {} }
    property Component setupDrawer: Component { SetupDrawer {} }
    // The overlays, the drawer, the browser and the page load when first opened.
    property Component osBrainView: osBrainOnDemand.component
    property Component lineageView: lineageOnDemand.component
    property Component brainGrowingView: brainGrowingOnDemand.component
    property Component moshiVoiceView: moshiVoiceOnDemand.component
    property Component criticDrawer: criticDrawerOnDemand.component
    property Component captureBrowser: captureBrowserOnDemand.component
    property Component orchestrationPage: orchestrationOnDemand.component

    component LayoutViewOnDemand: ViewOnDemand { owner: "ContentView" }
    LayoutViewOnDemand { id: osBrainOnDemand; typeName: "OsBrainView"; wanted: root.oBrainOpen }
    LayoutViewOnDemand { id: lineageOnDemand; typeName: "LineageView"; wanted: root.lineageOpen }
    LayoutViewOnDemand { id: brainGrowingOnDemand; typeName: "BrainGrowingView"; wanted: root.knowledgeBrainOpen }
    LayoutViewOnDemand { id: moshiVoiceOnDemand; typeName: "MoshiVoiceView"; wanted: root.moshiVoiceOpen }
    LayoutViewOnDemand { id: criticDrawerOnDemand; typeName: "CriticDrawer"; wanted: root.criticDrawerOpen }
    LayoutViewOnDemand { id: captureBrowserOnDemand; typeName: "CaptureBrowser"; wanted: root.captureBrowserOpen }
    LayoutViewOnDemand { id: orchestrationOnDemand; typeName: "OrchestrationPage"; wanted: root.orchestrationOpen }

    // What the window adopts, whatever the desktop's appearance.
    readonly property string colorScheme: canvasLayer.colorScheme
    // How the setup drawer slides open when it is asked back.
    readonly property var setupDrawerSpring: ({ response: 0.35, dampingFraction: 0.85, blendDuration: 0 })
    readonly property int overlayFadeMs: 300
    // A brain overlay closes a little faster than it opens.
    readonly property int brainOverlayCloseMs: 250

    // Escape belongs to what is open first: the frontmost open layer that
    // holds a view, unless a popup is open over everything. A flag whose
    // layer has no view holds nothing, so it cannot swallow the key. While
    // this is true the window's own Escape command stands aside.
    readonly property bool holdsEscape: escapeLayer !== null
    // The shared tooltip is no popup that takes Escape (the window sees to that).
    readonly property bool popupOpen: Overlay.overlay !== null
                                      && Overlay.overlay.children.length > (ToolTip.toolTip.visible ? 1 : 0)
    // Frontmost first.
    readonly property var escapeLayers: [criticLayer, orchestrationLayer, moshiVoiceLayer, knowledgeBrainLayer, lineageLayer,
                                         oBrainLayer, setupDrawerLayer, recentPanelLayer]
    readonly property Item escapeLayer: {
        for (const layer of escapeLayers) {
            if (layer.isOpen && layer.item !== null)
                return layer
        }
        return null
    }
    function ownsEscape(layer) { return layer === escapeLayer && !popupOpen }

    // Notification name → the flag it opens.
    readonly property var flagForNotification: {
        const names = VoiceModeCommands.names
        let table = {}
        table[NotificationNames.dazerorReopenSetup] = "setupDrawerOpen"
        table[names.dazerorOpenOBrain] = "oBrainOpen"
        table[names.dazerorOpenLineage] = "lineageOpen"
        table[names.dazerorOpenKnowledgeBrain] = "knowledgeBrainOpen"
        table[names.dazerorOpenMoshiVoice] = "moshiVoiceOpen"
        table[NotificationNames.dazerorOpenModelBrowser] = "modelBrowserOpen"
        table[NotificationNames.dazerorOpenCriticDrawer] = "criticDrawerOpen"
        return table
    }

    NotificationObserver {
        objectName: "contentViewObserver"
        names: Object.keys(root.flagForNotification)
        onReceived: (name) => root[root.flagForNotification[name]] = true
    }

    DesignReviewHandoff {
        id: reviewHandoff
        objectName: "designReviewHandoff"
    }

    // The side rail, turned on from the Tools menu, takes a column of its own
    // at the leading edge; the canvas starts after it and drops its own agent
    // rail so the cast is listed once. Everything else still covers both.
    readonly property bool sideRailShown: SideRailPreference.shown
    readonly property int sideRailExpandedWidth: 240
    readonly property int sideRailSliverWidth: 56

    Loader {
        id: sideRailLayer
        objectName: "sideRailLayer"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: setupBarLayer.top
        active: root.sideRailShown
        width: !active ? 0 : SideRailPreference.expanded ? root.sideRailExpandedWidth : root.sideRailSliverWidth
        Behavior on width {
            SpringAnimation { spring: CastSpring.spring(0.32, 0.82); damping: CastSpring.damping(0.32, 0.82); epsilon: 0.5 }
        }
        // By name, as are the bar and the strip below: their types load when
        // they are first turned on.
        Component.onCompleted: setSource(PartnerViews.url("LeftRail"), {
            cluster: services.service("ClusterClient"),
            chat: services.service("ChatViewModel"),
            knowledge: services.service("BundledKnowledgeService"),
            adapterStatus: services.service("DesignerAdapterStatusService"),
            appleAI: services.service("AppleIntelligenceService"),
            hardware: services.service("HardwareProfiler"),
            budget: services.service("MemoryBudgetService"),
            profileStore: services.service("ProfileStore"),
            ollamaCatalog: services.service("OllamaCatalogService"),
            isExpanded: SideRailPreference.expanded
        })
        onLoaded: item.isExpanded = Qt.binding(() => SideRailPreference.expanded)
        Connections {
            target: sideRailLayer.item
            function onIsExpandedEdited(value) { SideRailPreference.expanded = value }
        }
    }

    // The setup status bar runs along the foot of the rail and the canvas,
    // where its one line has the room to be read.
    Loader {
        id: setupBarLayer
        objectName: "setupBarLayer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: root.sideRailShown
        height: active ? 36 : 0
        Component.onCompleted: setSource(PartnerViews.url("DazerorSetupBar"),
                                         { cluster: services.service("ClusterClient") })
    }

    // The tool strip, also turned on from the Tools menu, takes a band of its
    // own above the canvas's column; its requests open this window's sheets
    // and overlays, never copies of its own.
    Loader {
        id: toolStripLayer
        objectName: "toolStripLayer"
        anchors.left: sideRailLayer.right
        anchors.right: parent.right
        anchors.top: parent.top
        active: SideRailPreference.toolStripShown
        height: active ? 40 : 0
        Component.onCompleted: setSource(PartnerViews.url("LoginStrip"), {
            cluster: services.service("ClusterClient"),
            profileStore: services.service("ProfileStore"),
            captureService: services.service("CaptureService"),
            adapterStatus: services.service("DesignerAdapterStatusService"),
            chat: services.service("ChatViewModel"),
            voiceMode: services.service("VoiceModeService"),
            voiceOutput: services.service("VoiceOutputService"),
            catalogService: services.service("ModelCatalogService"),
            installer: services.service("ModelInstallerService"),
            appleAI: services.service("AppleIntelligenceService"),
            annotationStore: services.service("AppAnnotationStore"),
            camera: services.service("CameraService"),
            cameraContext: services.service("CameraContextService"),
            presentsModelBrowser: false,
            presentsCaptureBrowser: false
        })
        Connections {
            target: toolStripLayer.item
            function onCaptureBrowserRequested() { root.captureBrowserOpen = true }
        }
    }

    ContentViewLayer {
        id: canvasLayer
        objectName: "mainCanvasLayer"
        anchors.left: sideRailLayer.right
        anchors.right: parent.right
        anchors.top: toolStripLayer.bottom
        anchors.bottom: setupBarLayer.top
        colorScheme: "light"
        sourceComponent: root.mainCanvas
    }

    Binding {
        target: canvasLayer.item
        property: "showsAgentRail"
        value: !root.sideRailShown
        when: canvasLayer.item !== null && ("showsAgentRail" in canvasLayer.item)
    }

    Binding {
        target: canvasLayer.item
        property: "coveredByOverlay"
        value: root.oBrainOpen || root.lineageOpen || root.knowledgeBrainOpen
        when: canvasLayer.item !== null && ("coveredByOverlay" in canvasLayer.item)
    }

    Binding {
        target: canvasLayer.item
        property: "showsBrand"
        value: !toolStripLayer.active
        when: canvasLayer.item !== null && ("showsBrand" in canvasLayer.item)
    }

    ContentViewLayer {
        objectName: "recentHandleTabLayer"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.top: parent.top
        anchors.topMargin: 90
        // Sized by the tab itself, so it stays at the top of the free height.
        width: item ? item.implicitWidth : 0
        height: item ? item.implicitHeight : 0
        sourceComponent: root.recentHandleTab
        isOpen: root.recentOpen
        onIsOpenEdited: (value) => root.recentOpen = value
        opacity: root.recentOpen ? 0 : 1
        visible: opacity > 0
        active: visible
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }

    ContentViewLayer {
        id: recentPanelLayer
        objectName: "recentPanelLayer"
        anchors.fill: parent
        builtWhenOpened: true
        frontmost: root.ownsEscape(recentPanelLayer)
        sourceComponent: root.recentPanel
        isOpen: root.recentOpen
        onIsOpenEdited: (value) => root.recentOpen = value
    }

    ContentViewLayer {
        id: setupDrawerLayer
        objectName: "setupDrawerLayer"
        anchors.fill: parent
        builtWhenOpened: true
        frontmost: root.ownsEscape(setupDrawerLayer)
        sourceComponent: root.setupDrawer
        isOpen: root.setupDrawerOpen
        onIsOpenEdited: (value) => root.setupDrawerOpen = value
    }

    // Present while open; fades in and out with the layout's ease-in-out.
    component OverlayLayer: ContentViewLayer {
        property int fadeMs: 300
        property int closeFadeMs: fadeMs
        anchors.fill: parent
        opacity: isOpen ? 1 : 0
        visible: opacity > 0
        active: visible
        Behavior on opacity { NumberAnimation { duration: isOpen ? fadeMs : closeFadeMs; easing.type: Easing.InOutQuad } }
    }

    OverlayLayer {
        id: oBrainLayer
        objectName: "oBrainLayer"
        frontmost: root.ownsEscape(oBrainLayer)
        fadeMs: root.overlayFadeMs
        closeFadeMs: root.brainOverlayCloseMs
        z: 100
        sourceComponent: root.osBrainView
        isOpen: root.oBrainOpen
        onIsOpenEdited: (value) => root.oBrainOpen = value
    }

    OverlayLayer {
        id: lineageLayer
        objectName: "lineageLayer"
        frontmost: root.ownsEscape(lineageLayer)
        fadeMs: root.overlayFadeMs
        closeFadeMs: root.brainOverlayCloseMs
        z: 101
        sourceComponent: root.lineageView
        isOpen: root.lineageOpen
        onIsOpenEdited: (value) => root.lineageOpen = value
    }

    OverlayLayer {
        id: knowledgeBrainLayer
        objectName: "knowledgeBrainLayer"
        frontmost: root.ownsEscape(knowledgeBrainLayer)
        fadeMs: root.overlayFadeMs
        closeFadeMs: root.brainOverlayCloseMs
        z: 102
        sourceComponent: root.brainGrowingView
        isOpen: root.knowledgeBrainOpen
        onIsOpenEdited: (value) => root.knowledgeBrainOpen = value
    }

    OverlayLayer {
        id: moshiVoiceLayer
        objectName: "moshiVoiceLayer"
        frontmost: root.ownsEscape(moshiVoiceLayer)
        fadeMs: root.overlayFadeMs
        z: 103
        sourceComponent: root.moshiVoiceView
        isOpen: root.moshiVoiceOpen
        onIsOpenEdited: (value) => root.moshiVoiceOpen = value
    }

    // The orchestration page covers the window above the overlays; it asks
    // to be closed through its dismiss signal, and each showing is a new page.
    ContentViewLayer {
        id: orchestrationLayer
        objectName: "orchestrationLayer"
        frontmost: root.ownsEscape(orchestrationLayer)
        anchors.fill: parent
        z: 150
        sourceComponent: root.orchestrationPage
        isOpen: root.orchestrationOpen
        onIsOpenEdited: (value) => root.orchestrationOpen = value
        active: isOpen
    }

    Connections {
        target: orchestrationLayer.item
        ignoreUnknownSignals: true
        function onDismissRequested() { root.orchestrationOpen = false }
    }

    // The reviewer's drawer as a sheet over everything.
    ContentViewLayer {
        id: criticLayer
        objectName: "criticDrawerSheet"
        frontmost: root.ownsEscape(criticLayer)
        anchors.fill: parent
        z: 200
        sourceComponent: root.criticDrawer
        isOpen: root.criticDrawerOpen
        onIsOpenEdited: (value) => root.criticDrawerOpen = value
        active: isOpen
    }

    // The browser finds the studio's capture service and profile store itself.
    CanvasSheetHost {
        objectName: "captureBrowserSheetHost"
        sheet: root.captureBrowser
        shown: root.captureBrowserOpen
        onDismissedByAction: root.captureBrowserOpen = false
        onDismissedByWindow: root.captureBrowserOpen = false
    }

    ServiceLookup {
        id: services
    }

    // The model browser as a modal sheet over the whole window; a tool strip
    // inside the window leaves it to this one.
    ModelBrowserPresenter {
        objectName: "modelBrowserPresenter"
        catalogService: services.service("ModelCatalogService")
        installer: services.service("ModelInstallerService")
        ollamaCatalog: services.service("OllamaCatalogService")
        lmStudioCatalog: services.service("LMStudioCatalogService")
        open: root.modelBrowserOpen
        onDismissed: root.modelBrowserOpen = false
    }

    // A phone found on the network answers only once the user allowed it.
    PhoneApprovalDialog {
        phone: services.service("IPhoneComputeService")
    }
}
