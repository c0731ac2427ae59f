import QtQuick
import RodozizUvezir

// The soul editor as the rail presents it. The rail loads this file by
// address only when an agent's soul is edited, so a layout that places the
// rail does not need the editor's types until then.
Item {
    id: host

    property LeftRailModel rail

    AgentSoulEditor {
        objectName: "railSoulEditor"
        agentID: host.rail ? host.rail.soulEditingAgent.id || "" : ""
        displayTitle: host.rail ? host.rail.soulEditingAgent.title || "" : ""
        accent: host.rail && host.rail.soulEditingAgent.accent ? host.rail.soulEditingAgent.accent
                                                               : Surface.colours.textSecondary
        Component.onCompleted: open()
        onClosed: if (host.rail) host.rail.closeSoulEditor()
    }
}
