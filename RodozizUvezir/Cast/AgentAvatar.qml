import QtQuick
import QtQuick.Controls
import RodozizUvezir

// An agent's face at `size` points: its cast portrait, or the drawn face in
// its look. Hovering shows the look's line, or the agent's id.
Item {
    id: avatar

    property alias agentID: face.agentID
    property alias size: face.size
    property alias accentColor: face.accentColor
    readonly property alias tooltip: face.tooltip

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    AgentAvatarFace {
        id: face
        objectName: "agentAvatarFace"
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && avatar.tooltip.length > 0
    ToolTip.delay: 600
    ToolTip.text: avatar.tooltip
}
