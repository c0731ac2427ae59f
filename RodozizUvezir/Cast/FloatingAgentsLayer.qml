import QtQuick
import RodozizUvezir

// A transparent layer, as large as its host makes it, in which every agent of
// `agents` floats as a small sprite: idle ones rest in a column near the
// leading edge and bob gently; the selected or speaking one glides to a spot
// in the upper part of the area, grows and glows. A tap on a sprite asks to
// select its agent.
Item {
    id: floatingLayer

    // Agent records (FloatingAgents.agent(id, name, accent)) or objects with
    // the same keys, in display order.
    required property var agents
    required property string selectedID
    // No agent speaks while this is null or undefined.
    required property var speakingID

    signal select(string id)

    readonly property alias timeline: timeline
    readonly property alias agentsModel: agentsModel

    FloatingAgentsModel {
        id: agentsModel
        agents: floatingLayer.agents
    }

    CastTimeline {
        id: timeline
    }

    FrameAnimation {
        running: floatingLayer.visible && agentsModel.count > 0
        onTriggered: timeline.tick()
    }

    Repeater {
        model: agentsModel
        delegate: FloatingSprite {
            required property int index
            objectName: "sprite_" + agentID
            isActive: agentID === floatingLayer.selectedID
            isSpeaking: floatingLayer.speakingID !== null && floatingLayer.speakingID !== undefined
                        && agentID === floatingLayer.speakingID
            placement: FloatingAgents.placement(floatingLayer.width, floatingLayer.height, index, agentsModel.count)
            t: timeline.t
            onTapped: floatingLayer.select(agentID)
        }
    }
}
