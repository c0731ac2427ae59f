import QtQuick
import RodozizUvezir

// The knowledge brain over the whole window: the growing-brain page, fed
// with the pages and lines of the connected folders. The main window shows
// it while `isOpen`; the back pill and Escape (while this overlay is the
// frontmost) clear it.
Rectangle {
    id: overlay
    objectName: "brainGrowingView"

    property bool isOpen: false
    property bool frontmost: false
    readonly property Item webView: growing

    function close() { isOpen = false }

    Surface.tone: Surface.Dark
    color: Qt.rgba(0.016, 0.024, 0.047, 1)

    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    Shortcut {
        objectName: "brainGrowingEscape"
        sequences: ["Escape"]
        enabled: overlay.isOpen && overlay.frontmost
        onActivated: overlay.close()
    }

    BrainGrowingWebView {
        id: growing
        objectName: "brainGrowingWebView"
        anchors.fill: parent
        active: overlay.isOpen
    }

    BrainOverlayPill {
        objectName: "brainGrowingBack"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 18
        label: "Knowledge Brain"
        onClicked: overlay.close()
    }
}
