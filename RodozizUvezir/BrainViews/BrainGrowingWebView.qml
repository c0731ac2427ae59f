import QtQuick
import RodozizUvezir

// The growing-brain page, told how many text pages the connected folders
// hold and how many lines they have. Empty and transparent without a page.
Item {
    id: growing

    readonly property alias bridge: growingBridge
    readonly property Item page: host.item
    // Shown to the user: a closed overlay counts nothing.
    property bool active: true

    BrainGrowingBridge { id: growingBridge; active: growing.active }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { BrainPageView { objectName: "brainGrowingPage" } }
        properties: ({ bridge: growingBridge })
    }
}
