import QtQuick
import RodozizUvezir

// O's newest document in the isolated view (off the record, local addresses
// and files refused, no studio script or channel). It reloads only when the
// text changes, not on every update of the overlay.
Item {
    id: artifact

    property string html: ""
    property string lastHTML: ""
    // Loads started, for the views that watch it.
    property int loadCount: 0
    readonly property Item page: host.item

    function loadIfChanged() {
        if (html === lastHTML || !host.item)
            return
        lastHTML = html
        loadCount += 1
        host.item.show(BrainViewTexts.documentPage(html))
    }

    onHtmlChanged: loadIfChanged()

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { IsolatedPageView { objectName: "artifactWebView" } }
        onItemChanged: artifact.loadIfChanged()
    }
}
