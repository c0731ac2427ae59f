import QtQuick
import QtWebEngine
import RodozizUvezir

// The twin page fed with the fleet, the chat's state and its thoughts, on a
// profile of its own (off the record, no cache, the "dazeror" handler). The
// bridge picks the page and says what to run; `loadError` follows its
// failures and may be cleared from outside.
Item {
    id: twin

    property string fleetJSON: "[]"
    property bool thinking: false
    property string thoughtsJSON: "[]"
    property alias loadError: twinBridge.loadError
    // Shortened by tests; the bridge's own limit otherwise.
    property alias loadTimeoutMs: twinBridge.loadTimeoutMs
    readonly property alias bridge: twinBridge
    readonly property Item page: host.item

    function pushUpdate() { twinBridge.update(fleetJSON, thinking, thoughtsJSON) }

    onFleetJSONChanged: Qt.callLater(pushUpdate)
    onThinkingChanged: Qt.callLater(pushUpdate)
    onThoughtsJSONChanged: Qt.callLater(pushUpdate)

    OpenBrainBridge { id: twinBridge }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { ClickThroughWebView { objectName: "openBrainPage" } }
        properties: ({ profile: OpenBrainPageProfile.profile, webChannel: twinBridge.webChannel })
        onItemChanged: {
            if (!item)
                return
            // A failed load leaves the page as it was, not an error page of the engine's.
            item.settings.errorPageEnabled = false
            Qt.callLater(twin.begin)
        }
    }

    function begin() {
        if (!host.item)
            return
        pushUpdate()
        twinBridge.start()
    }

    Connections {
        target: host.item
        function onLoadingChanged(request) {
            if (request.status === WebEngineView.LoadSucceededStatus)
                twinBridge.loadFinished(request.url, true, "")
            else if (request.status === WebEngineView.LoadFailedStatus)
                twinBridge.loadFinished(request.url, false, request.errorString)
        }
        function onUrlChanged() { twinBridge.shownUrl = host.item.url }
    }

    Connections {
        target: twinBridge
        function onLoadRequested(url) { if (host.item) host.item.url = url }
        function onStopRequested() { if (host.item) host.item.stop() }
        function onScript(source) { if (host.item) host.item.runJavaScript(source) }
    }
}
