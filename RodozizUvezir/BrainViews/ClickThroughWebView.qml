import QtQuick
import QtWebEngine
import RodozizUvezir

// The web view of the lineage and twin pages, made inside a WebViewHost:
// transparent, no windows from scripts, on the profile its user gives (the
// web engine's default one otherwise). It takes keyboard focus after every
// finished load, and a first click reaches the page even in an inactive
// window, as it always does here. It loads its bridge's page file, so files
// beside it load, and runs each script the bridge sends, ignoring the result.
// A load the web engine loses on the way is started again.
WebEngineView {
    id: page

    property QtObject bridge: null

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: false

    Component.onCompleted: {
        if (bridge && bridge.pageUrl.toString() !== "")
            url = bridge.pageUrl
    }

    onLoadingChanged: (request) => {
        if (request.status === WebEngineView.LoadSucceededStatus) {
            page.forceActiveFocus()
            if (bridge)
                bridge.pageLoaded()
        } else if (request.status === WebEngineView.LoadStartedStatus && bridge) {
            bridge.pageLost()
        }
    }

    StalledLoadWatch {
        view: page
        onStalled: (address) => page.url = address
    }

    Connections {
        target: page.bridge
        ignoreUnknownSignals: true
        function onScript(source) { page.runJavaScript(source) }
    }

    onNewWindowRequested: (request) => {}
    onJavaScriptDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onContextMenuRequested: (request) => { request.accepted = true }
    onFeaturePermissionRequested: (securityOrigin, feature) =>
                                  page.grantFeaturePermission(securityOrigin, feature, false)
}
