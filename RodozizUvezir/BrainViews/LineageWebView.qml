import QtQuick
import RodozizUvezir

// The connected folders as a tree on the lineage page, scoped to what
// `agent` works with (empty for the whole tree). The chat pane shows it in
// its Lineage mode; the lineage overlay shows it without agent.
Item {
    id: lineage

    property string agent: ""
    readonly property bool loaded: lineageBridge.loaded
    readonly property alias bridge: lineageBridge
    readonly property Item page: host.item

    LineageBridge {
        id: lineageBridge
        agent: lineage.agent
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { ClickThroughWebView { objectName: "lineagePage" } }
        properties: ({ bridge: lineageBridge })
    }
}
