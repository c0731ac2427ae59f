import QtQuick
import QtWebEngine
import RodozizUvezir

// One block drawn small: its HTML in the thumbnail page, on the canvas's
// confined profile (the block may be a model's pick). It loads once per
// distinct HTML and nothing for an empty one; it takes no pointer input, so
// the tile over it stays the drag source.
Item {
    id: thumbnail

    property string html
    readonly property alias view: web
    readonly property alias page: thumbnailPage

    implicitWidth: 120
    implicitHeight: 80

    ComponentThumbnailPage {
        id: thumbnailPage
        html: thumbnail.html
    }

    WebEngineView {
        id: web
        objectName: "thumbnailWebView"
        anchors.fill: parent
        enabled: false

        profile: DesignCanvasProfile.profile
        backgroundColor: "transparent"
        url: thumbnailPage.pageUrl
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false
        settings.showScrollBars: false

        onNavigationRequested: (request) => {
            if (!thumbnailPage.acceptsNavigation(request.url, request.isMainFrame))
                request.reject()
        }
    }
}
