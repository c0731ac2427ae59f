import QtQuick
import QtWebEngine
import RodozizUvezir

// The web view of a component thumbnail: `page` decides what it loads and
// where it may go. Made inside a WebViewHost, so it reads nothing around it.
WebEngineView {
    property ComponentThumbnailPage page

    enabled: false
    profile: DesignCanvasProfile.profile
    backgroundColor: "transparent"
    url: page ? page.pageUrl : ""
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.showScrollBars: false

    onNavigationRequested: (request) => {
        if (!page || !page.acceptsNavigation(request.url, request.isMainFrame))
            request.reject()
    }
}
