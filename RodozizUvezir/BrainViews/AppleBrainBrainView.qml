import QtQuick
import RodozizUvezir

// The "Apple" brain: the Apple page, thinking each new fragment once and
// pulsing while the brain thinks or speaks. Empty and transparent without a
// page in the bundle.
Item {
    id: apple

    property string thoughts: "[]"
    property bool isThinking: false
    property bool isSpeaking: false
    readonly property alias bridge: appleBridge
    readonly property Item page: host.item

    AppleBrainBridge {
        id: appleBridge
        thoughts: apple.thoughts
        isThinking: apple.isThinking
        isSpeaking: apple.isSpeaking
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        view: Component { BrainPageView { objectName: "appleBrainPage" } }
        properties: ({ bridge: appleBridge })
    }
}
