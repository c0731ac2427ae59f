import QtQuick
import RodozizUvezir

// One web view of the design canvas: it shows `html`, keeps the page's tool
// at `activeTool` and forwards the page's four events. The bridge decides
// loads, tool calls and navigation; this view only carries them out.
Item {
    id: host

    property string html
    property string activeTool: "select"
    readonly property alias view: viewHost.item
    readonly property alias bridge: pageBridge

    signal commentDrop(real x, real y, string label)
    signal textEdit(string selector, string breadcrumb, string before, string after)
    signal colorRequest(string selector, string breadcrumb, string prop, string currentRGBA)
    signal layerInspect(string selector, string breadcrumb)

    // Runs a script in the shown page; `callback` gets its result.
    function runScript(source, callback) {
        if (viewHost.item)
            viewHost.item.runJavaScript(source, callback === undefined ? function () {} : callback)
    }

    DesignPageBridge {
        id: pageBridge
        objectName: "designPageBridge"
        html: host.html
        activeTool: host.activeTool
        onToolCallDue: (script) => {
            if (viewHost.item)
                viewHost.item.runJavaScript(script, (result) => pageBridge.reportToolCall(result))
        }
        onCommentDrop: (x, y, label) => host.commentDrop(x, y, label)
        onTextEdit: (selector, breadcrumb, before, after) => host.textEdit(selector, breadcrumb, before, after)
        onColorRequest: (selector, breadcrumb, prop, currentRGBA) =>
                        host.colorRequest(selector, breadcrumb, prop, currentRGBA)
        onLayerInspect: (selector, breadcrumb) => host.layerInspect(selector, breadcrumb)
    }

    // An empty canvas hides the design view: its page (and web renderer)
    // waits for the first design to show.
    WebViewHost {
        id: viewHost
        anchors.fill: parent
        madeWhenShown: true
        view: Component { DesignPageView { objectName: "designWebView" } }
        properties: ({ bridge: pageBridge })
    }
}
