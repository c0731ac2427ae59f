import QtQuick
import RodozizUvezir

// The connected folders over the whole window, unscoped, with "Connect
// source" to add folders. The main window shows it while `isOpen`; the back
// pill and Escape (while this overlay is the frontmost) clear it. Each
// confirmed folder choice replaces the page so it shows the new tree.
Rectangle {
    id: overlay
    objectName: "lineageView"

    property bool isOpen: false
    property bool frontmost: false
    readonly property alias connector: sources
    readonly property int reloadToken: sources.reloadToken
    readonly property Item webView: pageSlot.item

    function close() { isOpen = false }
    function connectSource() { sources.connectSource() }

    Surface.tone: Surface.Dark
    color: Qt.rgba(0.016, 0.024, 0.039, 1)

    LineageSourceConnector {
        id: sources
        objectName: "lineageSources"
    }

    // Clicks stop here rather than reaching the window beneath.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    Shortcut {
        objectName: "lineageEscape"
        sequences: ["Escape"]
        enabled: overlay.isOpen && overlay.frontmost
        onActivated: overlay.close()
    }

    // A new model value makes a new page: the reload token is its identity.
    Repeater {
        id: pageSlot
        property Item item: null
        model: [sources.reloadToken]
        onItemAdded: (index, added) => item = added
        delegate: LineageWebView {
            objectName: "lineageWebView"
            width: overlay.width
            height: overlay.height
        }
    }

    BrainOverlayPill {
        objectName: "lineageBack"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 18
        label: "Lineage"
        onClicked: overlay.close()
    }

    BrainOverlayPill {
        objectName: "connectSource"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 18
        symbol: "folder.badge.plus"
        label: "Connect source"
        help: "Connect a folder as a data source for the lineage"
        onClicked: overlay.connectSource()
    }
}
