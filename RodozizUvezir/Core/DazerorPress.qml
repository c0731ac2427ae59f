import QtQuick
import QtQuick.Templates as T

// The studio's press feel for custom buttons: while pressed the label shrinks
// to 0.96 and brightens by a white veil at 0.04, both on a quick, bouncy
// spring. The whole label rectangle takes clicks, transparent gaps included.
// Use it like a button and give it the label as `contentItem`:
//     DazerorPress { contentItem: Row { ... }; onClicked: ... }
T.AbstractButton {
    id: control

    // The effect values the label springs towards.
    readonly property real pressedScale: 0.96
    readonly property real pressedBrightness: 0.04
    // `down` follows `pressed` unless a button also counts presses elsewhere.
    readonly property real targetScale: control.down ? pressedScale : 1.0
    readonly property real targetBrightness: control.down ? pressedBrightness : 0.0
    // How much the veil currently brightens the label.
    property real brightness: targetBrightness

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    scale: targetScale
    transformOrigin: Item.Center

    // Response 0.25 s at damping fraction 0.55, in SpringAnimation's terms
    // (a stiffness and damping per 16 ms step).
    Behavior on scale {
        SpringAnimation { spring: 10.1; damping: 0.44; epsilon: 0.0005 }
    }
    Behavior on brightness {
        SpringAnimation { spring: 10.1; damping: 0.44; epsilon: 0.0005 }
    }

    Rectangle {
        objectName: "pressVeil"
        parent: control
        z: 1
        anchors.fill: parent
        color: "white"
        opacity: Math.max(0, control.brightness)
        visible: opacity > 0
    }
}
