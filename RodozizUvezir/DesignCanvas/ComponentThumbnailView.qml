import QtQuick
import QtWebEngine
import RodozizUvezir

// The web view of a component thumbnail: `page` decides what it loads and
// where it may go. Made inside a WebViewHost, so it reads nothing around it.
// When the page keeps miniatures, the drawn page is handed to it once it
// shows; a grab taken before the engine painted is blank and tried again.
WebEngineView {
    id: thumbnailView

    property ComponentThumbnailPage page

    enabled: false
    profile: DesignCanvasProfile.profile
    backgroundColor: "transparent"
    url: pageOfThumbnail()
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.showScrollBars: false

    function pageOfThumbnail() {
        return page ? page.pageUrl : ""
    }

    // A load the web engine loses on the way is started again with the
    // thumbnail's page of now, and the view keeps following it.
    StalledLoadWatch {
        objectName: "stalledLoadWatch"
        view: thumbnailView
        onStalled: thumbnailView.url = Qt.binding(thumbnailView.pageOfThumbnail)
    }

    onNavigationRequested: (request) => {
        if (!page || !page.acceptsNavigation(request.url, request.isMainFrame))
            request.reject()
    }
    onLoadingChanged: (request) => {
        if (request.status === WebEngineView.LoadSucceededStatus && page && page.keepsMiniature) {
            keepTimer.tries = 0
            keepTimer.restart()
        }
    }

    Timer {
        id: keepTimer
        property int tries: 0
        interval: 400
        onTriggered: {
            if (!thumbnailView.page || !thumbnailView.page.keepsMiniature || thumbnailView.width <= 0 || thumbnailView.height <= 0)
                return
            thumbnailView.grabToImage(function (result) {
                if (thumbnailView.page && !thumbnailView.page.keepMiniature(result.image) && ++keepTimer.tries < 25)
                    keepTimer.restart()
            }, Qt.size(thumbnailView.width * Screen.devicePixelRatio, thumbnailView.height * Screen.devicePixelRatio))
        }
    }
}
