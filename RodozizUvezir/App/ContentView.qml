import QtQuick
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
    // The reviewer's drawer has its sheet but, for now, no opener.
    property bool criticDrawerOpen: false

    // The views of the layers. Each view's own work puts it in its slot; an
    // empty slot leaves its layer empty and the others working.
    property Component mainCanvas: Component { MainCanvasV2 {} }
    property Component recentHandleTab: null
    property Component recentPanel: null
    property Component setupDrawer: null
    property Component osBrainView: null
    property Component lineageView: null
    property Component brainGrowingView: null
    property Component moshiVoiceView: null
    property Component criticDrawer: null

    // What the window adopts, whatever the desktop's appearance.
    readonly property string colorScheme: canvasLayer.colorScheme
    // How the setup drawer slides open when it is asked back.
    readonly property var setupDrawerSpring: ({ response: 0.35, dampingFraction: 0.85, blendDuration: 0 })
    readonly property int overlayFadeMs: 300

    // Notification name → the flag it opens.
    readonly property var flagForNotification: {
        const names = VoiceModeCommands.names
        let table = {}
        table[NotificationNames.dazerorReopenSetup] = "setupDrawerOpen"
        table[names.dazerorOpenOBrain] = "oBrainOpen"
        table[names.dazerorOpenLineage] = "lineageOpen"
        table[names.dazerorOpenKnowledgeBrain] = "knowledgeBrainOpen"
        table[names.dazerorOpenMoshiVoice] = "moshiVoiceOpen"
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

    ContentViewLayer {
        id: canvasLayer
        objectName: "mainCanvasLayer"
        anchors.fill: parent
        colorScheme: "light"
        sourceComponent: root.mainCanvas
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
        objectName: "recentPanelLayer"
        anchors.fill: parent
        sourceComponent: root.recentPanel
        isOpen: root.recentOpen
        onIsOpenEdited: (value) => root.recentOpen = value
    }

    ContentViewLayer {
        objectName: "setupDrawerLayer"
        anchors.fill: parent
        sourceComponent: root.setupDrawer
        isOpen: root.setupDrawerOpen
        onIsOpenEdited: (value) => root.setupDrawerOpen = value
    }

    // Present while open; fades in and out with the layout's ease-in-out.
    component OverlayLayer: ContentViewLayer {
        property int fadeMs: 300
        anchors.fill: parent
        opacity: isOpen ? 1 : 0
        visible: opacity > 0
        active: visible
        Behavior on opacity { NumberAnimation { duration: fadeMs; easing.type: Easing.InOutQuad } }
    }

    OverlayLayer {
        objectName: "oBrainLayer"
        fadeMs: root.overlayFadeMs
        z: 100
        sourceComponent: root.osBrainView
        isOpen: root.oBrainOpen
        onIsOpenEdited: (value) => root.oBrainOpen = value
    }

    OverlayLayer {
        objectName: "lineageLayer"
        fadeMs: root.overlayFadeMs
        z: 101
        sourceComponent: root.lineageView
        isOpen: root.lineageOpen
        onIsOpenEdited: (value) => root.lineageOpen = value
    }

    OverlayLayer {
        objectName: "knowledgeBrainLayer"
        fadeMs: root.overlayFadeMs
        z: 102
        sourceComponent: root.brainGrowingView
        isOpen: root.knowledgeBrainOpen
        onIsOpenEdited: (value) => root.knowledgeBrainOpen = value
    }

    OverlayLayer {
        objectName: "moshiVoiceLayer"
        fadeMs: root.overlayFadeMs
        z: 103
        sourceComponent: root.moshiVoiceView
        isOpen: root.moshiVoiceOpen
        onIsOpenEdited: (value) => root.moshiVoiceOpen = value
    }

    // The reviewer's drawer as a sheet over everything; nothing opens it yet.
    ContentViewLayer {
        objectName: "criticDrawerSheet"
        anchors.fill: parent
        z: 200
        sourceComponent: root.criticDrawer
        isOpen: root.criticDrawerOpen
        onIsOpenEdited: (value) => root.criticDrawerOpen = value
        active: isOpen
    }
}
