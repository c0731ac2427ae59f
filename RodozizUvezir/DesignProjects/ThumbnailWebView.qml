import QtQuick
import RodozizUvezir

// A variant's miniature: the canvas's page for its markup drawn at 45 % in an
// isolated page view.
// It never takes the pointer: the tile does.
Item {
    id: thumbnail

    property string html
    readonly property alias view: host.item
    readonly property alias loader: pageLoader

    function show() {
        if (host.item)
            host.item.show(pageLoader.pageToLoad(html))
    }

    ThumbnailLoader { id: pageLoader }

    WebViewHost {
        id: host
        anchors.fill: parent
        // White where the page paints nothing, as on the canvas.
        view: Component { IsolatedPageView { objectName: "thumbnailWebView"; pageColor: "white" } }
        onItemChanged: thumbnail.show()
    }

    onHtmlChanged: show()
}
