import QtQuick
import RodozizUvezir

// The Apple brain page of the Brain Console and its orb: each distinct
// thought of `thoughts` reaches the page once, in order, after it loaded.
// Empty and transparent without a page in the bundle.
Item {
    id: view

    property var thoughts: []
    // For a page that is only decoration: made once the window shows.
    property alias madeAfterWindowShows: host.madeAfterWindowShows
    readonly property alias bridge: pageBridge
    readonly property Item page: host.item

    AppleBrainWebBridge {
        id: pageBridge
        thoughts: view.thoughts
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { BrainPageView { objectName: "appleBrainWebPage" } }
        properties: ({ bridge: pageBridge })
    }
}
