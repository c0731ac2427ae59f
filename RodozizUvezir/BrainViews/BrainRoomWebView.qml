import QtQuick
import RodozizUvezir

// The "Metal mesh" brain: the brain-room page fed with the state, the model
// size, the learn progress and the thoughts. Empty and transparent without a
// page in the bundle.
Item {
    id: room

    property string brainState: "idle"
    property real modelBillions: 7.0
    property real learnProgress: 1.0
    property string thoughtsJSON: "[]"
    readonly property alias bridge: roomBridge
    readonly property Item page: host.item

    BrainRoomBridge {
        id: roomBridge
        state: room.brainState
        modelBillions: room.modelBillions
        learnProgress: room.learnProgress
        thoughtsJSON: room.thoughtsJSON
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { BrainPageView { objectName: "brainRoomPage" } }
        properties: ({ bridge: roomBridge })
    }
}
