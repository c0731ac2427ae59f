import QtQuick
import RodozizUvezir

// One block drawn small: its HTML in the thumbnail page, on the canvas's
// confined profile (the block may be a model's pick). It loads once per
// distinct HTML and nothing for an empty one; it takes no pointer input, so
// the tile over it stays the drag source. Once the studio has kept the
// block's picture, the picture shows and no web view is made for it.
Item {
    id: thumbnail

    property string html
    readonly property Item view: live.item ? live.item.item : null
    readonly property alias page: thumbnailPage

    implicitWidth: 120
    implicitHeight: 80

    ComponentThumbnailPage {
        id: thumbnailPage
        html: thumbnail.html
    }

    Image {
        objectName: "thumbnailImage"
        anchors.fill: parent
        visible: status === Image.Ready
        source: thumbnailPage.imageUrl
        asynchronous: true
        cache: false
        smooth: true
    }

    Loader {
        id: live
        anchors.fill: parent
        // A block with no HTML draws nothing: no web view (and renderer) for it.
        active: thumbnail.html !== "" && thumbnailPage.imageUrl.toString() === ""
        sourceComponent: WebViewHost {
            // A miniature made hidden waits until it shows, and none starts a
            // web view before the window is up: the palette may change its
            // category while the window builds itself.
            madeWhenShown: true
            madeAfterWindowShows: true
            view: Component { ComponentThumbnailView { objectName: "thumbnailWebView" } }
            properties: ({ page: thumbnailPage })
        }
    }
}
