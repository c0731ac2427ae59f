import QtQuick
import QtWebEngine

// A read-only preview of the newest artifact: no web channel, no file
// access, and no navigation away from the artifact itself.
WebEngineView {
    id: view

    property string html

    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false

    onHtmlChanged: loadHtml(html, "about:blank")
    Component.onCompleted: loadHtml(html, "about:blank")
    // Only the artifact itself loads; links, forms and scripts go nowhere.
    onNavigationRequested: (request) => {
        const address = request.url.toString()
        if (!(address.startsWith("data:") || address === "about:blank"))
            request.reject()
    }
}
