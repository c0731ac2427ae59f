import QtQuick
import RodozizUvezir

// The fleet orbiting the local mind, over the whole of O's overlay: the twin
// page, its load failure, the back pill and the re-scan pill. O's overlay
// shows it while `isOpen`; the back pill and Escape clear it.
Rectangle {
    id: overlay
    objectName: "openBrainView"

    property bool isOpen: true
    // Shortened by tests; the page's own limit otherwise.
    property int loadTimeoutMs: 0
    readonly property alias model: brain
    readonly property alias webView: twin
    readonly property QtObject bridge: twin.bridge
    readonly property Item page: twin.page

    function close() { isOpen = false }

    Surface.tone: Surface.Dark
    color: Qt.rgba(0.012, 0.012, 0.04, 1)

    OpenBrainModel {
        id: brain
        onCloseRequested: overlay.close()
    }

    // Clicks and hovers stay here instead of reaching O's overlay beneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Shortcut {
        objectName: "openBrainEscape"
        sequences: ["Escape"]
        context: Qt.WindowShortcut
        enabled: overlay.isOpen && overlay.visible
        onActivated: brain.close()
    }

    OpenBrainWebView {
        id: twin
        objectName: "openBrainWebView"
        anchors.fill: parent
        fleetJSON: brain.fleetJSON
        thinking: brain.thinking
        thoughtsJSON: brain.thoughtsJSON
        loadError: brain.brainLoadError
        onLoadErrorChanged: brain.brainLoadError = loadError
        // None (0) keeps the page's own limit.
        loadTimeoutMs: overlay.loadTimeoutMs
    }

    DazerorInlineError {
        objectName: "openBrainError"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(460, overlay.width - 48)
        visible: brain.brainLoadError !== ""
        message: brain.brainLoadError
        // Hides the row; the page is not loaded again.
        retry: function () { brain.brainLoadError = "" }
    }

    BrainOverlayPill {
        objectName: "openBrainBack"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 18
        label: "Brain"
        onClicked: brain.close()
    }

    BrainOverlayPill {
        objectName: "openBrainRescan"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 18
        symbol: "arrow.clockwise"
        busy: brain.rescanning
        label: brain.rescanning ? "Scanning…" : "Re-scan"
        help: "Re-scan your hardware + network"
        enabled: brain.canRescan
        onClicked: brain.rescan()
    }
}
