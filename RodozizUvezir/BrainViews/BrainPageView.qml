import QtQuick
import QtWebEngine
import RodozizUvezir

// The web view of a brain page, made inside a WebViewHost: transparent, on the
// brain pages' off-the-record profile, no windows from scripts. It loads what
// its bridge offers (a document as text without a base address, or a page
// file, so files beside it load) and runs each script the bridge sends,
// ignoring the result. A load the web engine loses on the way is started again.
WebEngineView {
    id: page

    property QtObject bridge: null

    profile: BrainPageProfile.profile
    backgroundColor: "transparent"
    activeFocusOnPress: false
    settings.javascriptCanOpenWindows: false
    settings.focusOnNavigationEnabled: false

    Component.onDestruction: BrainPageProfile.pageClosed()
    Component.onCompleted: {
        BrainPageProfile.pageOpened()
        loadFromBridge()
    }

    function loadFromBridge() {
        if (!bridge)
            return
        if (bridge.document !== undefined) {
            if (bridge.document !== "")
                loadHtml(bridge.document)
        } else if (bridge.pageUrl !== undefined && bridge.pageUrl.toString() !== "") {
            url = bridge.pageUrl
        }
    }

    StalledLoadWatch {
        view: page
        onStalled: page.loadFromBridge()
    }

    onLoadingChanged: (request) => {
        if (!bridge)
            return
        if (request.status === WebEngineView.LoadSucceededStatus)
            bridge.pageLoaded()
        else if (request.status === WebEngineView.LoadStartedStatus)
            bridge.pageLost()
    }

    Connections {
        target: page.bridge
        function onScript(source) { page.runJavaScript(source) }
    }

    onNewWindowRequested: (request) => {}
    onJavaScriptDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onContextMenuRequested: (request) => { request.accepted = true }
    onFeaturePermissionRequested: (securityOrigin, feature) =>
                                  page.grantFeaturePermission(securityOrigin, feature, false)
}
