import QtQuick
import RodozizUvezir

// One block drawn small: its HTML in the thumbnail page, on the canvas's
// confined profile (the block may be a model's pick). It loads once per
// distinct HTML and nothing for an empty one; it takes no pointer input, so
// the tile over it stays the drag source.
Item {
    id: thumbnail

    property string html
    readonly property alias view: host.item
    readonly property alias page: thumbnailPage

    implicitWidth: 120
    implicitHeight: 80

    ComponentThumbnailPage {
        id: thumbnailPage
        html: thumbnail.html
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { ComponentThumbnailView { objectName: "thumbnailWebView" } }
        properties: ({ page: thumbnailPage })
    }
}
