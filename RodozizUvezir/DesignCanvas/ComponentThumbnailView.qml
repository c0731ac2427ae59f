import QtQuick
import QtWebEngine
import RodozizUvezir

// The web view of a component thumbnail: `page` decides what it loads and
// where it may go. Made inside a WebViewHost, so it reads nothing around it.
// When the page keeps miniatures, the drawn page is handed to it once it
// shows; a grab taken before the engine painted is blank and tried again.
WebEngineView {
    id: view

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
        view: view
        onStalled: view.url = Qt.binding(view.pageOfThumbnail)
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
            if (!view.page || !view.page.keepsMiniature || view.width <= 0 || view.height <= 0)
                return
            view.grabToImage(function (result) {
                if (view.page && !view.page.keepMiniature(result.image) && ++keepTimer.tries < 25)
                    keepTimer.restart()
            }, Qt.size(view.width * Screen.devicePixelRatio, view.height * Screen.devicePixelRatio))
        }
    }
}
