import QtQuick
import QtWebEngine
import RodozizUvezir

// The twin page inside the chat column: the twin daemon's page, or once the
// bundled one when that fails. A plain viewer on a profile of its own (off
// the record, no HTTP cache): no calls into the page, no channel from it.
// `agent` is taken from the chat pane and changes nothing on screen.
Item {
    id: twin
    objectName: "twinView"

    property string agent: ""
    readonly property alias bridge: twinBridge
    readonly property Item page: host.item

    TwinBridge { id: twinBridge }

    // The twin page is drawn for a dark ground and leaves its own background
    // clear; the light chat column would wash out its labels.
    Rectangle {
        objectName: "twinBackdrop"
        anchors.fill: parent
        color: Colours.dark.surface
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component {
            ClickThroughWebView {
                id: twinPage
                objectName: "twinPage"
                // A failed load leaves an empty page, not the engine's error text.
                settings.errorPageEnabled: false

                onLoadingChanged: (request) => {
                    if (request.status === WebEngineView.LoadFailedStatus && twinPage.bridge)
                        twinPage.bridge.pageFailed()
                }

                Connections {
                    target: twinPage.bridge
                    function onPageUrlChanged() { twinPage.url = twinPage.bridge.pageUrl }
                    function onStopRequested() { twinPage.stop() }
                }
            }
        }
        properties: ({ bridge: twinBridge, profile: twinBridge.profile })
    }
}
