import QtQuick
import QtWebEngine
import RodozizUvezir

// The design canvas's web view: `bridge` gives it its page and web channel
// and decides where it may go. Made inside a WebViewHost, so it reads
// nothing around it. It has no watch over lost loads, as the other studio
// pages do: loading it again would drop what the user typed into the page,
// which its address does not hold.
WebEngineView {
    property DesignPageBridge bridge

    profile: DesignCanvasProfile.profile
    // What a browser shows under a page that paints no background of its own.
    backgroundColor: "white"
    webChannel: bridge ? bridge.webChannel : null
    url: bridge ? bridge.pageUrl : ""
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false

    onNavigationRequested: (request) => {
        if (!bridge || !bridge.acceptsNavigation(request.url, request.isMainFrame))
            request.reject()
    }
}
