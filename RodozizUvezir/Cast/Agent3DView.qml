import QtQuick
import RodozizUvezir

// One agent at `size` points, in the richest medium its cast folder offers:
// its 3-D model, else its talking-head clip, else its still, else the drawn
// face. The overlord always has its own figure, thinking while it speaks or
// works. Behind the figure the agent's idle sound loops while it is neither
// speaking nor working; it takes no space.
Item {
    id: view

    property string agentID
    property real size: 220
    property bool isSpeaking: false
    property bool isWorking: false
    property bool use3D: DazerorSceneSupport.threeDAvailable

    readonly property real edge: Math.max(0, size)
    readonly property alias assets: assets
    readonly property alias idleAudio: idleAudio
    readonly property Item content: contentLoader.item

    implicitWidth: edge
    implicitHeight: edge
    width: implicitWidth
    height: implicitHeight
    visible: edge > 0

    Agent3DAssets {
        id: assets
        agentID: view.agentID
        // A window that Qt Quick draws in software cannot show a 3-D view either.
        threeDAvailable: view.use3D && GraphicsInfo.api !== GraphicsInfo.Software
    }

    AgentIdleAudio {
        id: idleAudio
        agentID: view.agentID
        isActive: !view.isSpeaking && !view.isWorking
    }

    Loader {
        id: contentLoader
        objectName: "agent3DContent"
        anchors.centerIn: parent
        active: view.visible
        sourceComponent: {
            switch (assets.content) {
            case Agent3DAssets.Overlord: return overlordFigure
            case Agent3DAssets.Scene: return modelScene
            case Agent3DAssets.Clip: return talkingHead
            case Agent3DAssets.Image: return still
            default: return drawnFace
            }
        }
    }

    Component {
        id: overlordFigure
        OverlordAvatarView {
            objectName: "agentOverlordFigure"
            size: view.edge
            isThinking: view.isSpeaking || view.isWorking
            use3D: assets.threeDAvailable
            // Taller than wide: drawn whole inside the square, so that it
            // stands over nothing its host keeps clear of the figure.
            scale: height > view.edge ? view.edge / height : 1
        }
    }

    Component {
        id: modelScene
        Agent3DSceneView {
            objectName: "agentModelScene"
            width: view.edge
            height: view.edge
            modelURL: assets.modelURL
            isSpeaking: view.isSpeaking
            isWorking: view.isWorking
        }
    }

    Component {
        id: talkingHead
        Agent2DTalkingHead {
            objectName: "agentTalkingHead"
            width: view.edge
            height: view.edge
            videoURL: assets.clipURL
        }
    }

    Component {
        id: still
        Image {
            objectName: "agentStill"
            width: view.edge
            height: view.edge
            source: assets.imageURL
            fillMode: Image.PreserveAspectFit
        }
    }

    Component {
        id: drawnFace
        AgentAvatar {
            objectName: "agentDrawnFace"
            agentID: view.agentID
            size: 0.6 * view.edge
            accentColor: assets.accentColor
        }
    }
}
