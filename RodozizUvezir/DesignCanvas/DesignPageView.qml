import QtQuick
import QtWebEngine
import RodozizUvezir

// The design canvas's web view: `bridge` gives it its page and web channel
// and decides where it may go. Made inside a WebViewHost, so it reads
// nothing around it.
WebEngineView {
    id: page

    property DesignPageBridge bridge

    profile: DesignCanvasProfile.profile
    backgroundColor: "transparent"
    webChannel: bridge ? bridge.webChannel : null
    url: pageOfBridge()
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false

    function pageOfBridge() {
        return bridge ? bridge.pageUrl : ""
    }

    // A load the web engine loses on the way is started again with the
    // bridge's page of now, and the view keeps following the bridge.
    StalledLoadWatch {
        objectName: "stalledLoadWatch"
        view: page
        onStalled: page.url = Qt.binding(page.pageOfBridge)
    }

    onNavigationRequested: (request) => {
        if (!bridge || !bridge.acceptsNavigation(request.url, request.isMainFrame))
            request.reject()
    }
}
