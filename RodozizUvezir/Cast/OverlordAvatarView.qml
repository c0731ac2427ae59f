import QtQuick
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// The overlord's own figure: its tall body image (or a black fill) with the
// mind sphere floating just below the middle, glowing harder while it thinks.
// Where Qt Quick 3D cannot draw, the body image stands alone.
Item {
    id: figure

    property real size: 200
    property bool isThinking: false
    property bool use3D: DazerorSceneSupport.threeDAvailable
    readonly property bool drawsSphere: use3D && GraphicsInfo.api !== GraphicsInfo.Software && edge > 0
    // The sphere's float, in points; negative is up.
    property real bob: 0

    readonly property real edge: Math.max(0, size)
    readonly property real sphereSize: 0.42 * edge
    readonly property real sphereDrop: 0.06 * edge + bob
    readonly property real shadowOpacity: isThinking ? 0.55 : 0.30
    readonly property real shadowRadius: isThinking ? 26 : 16
    readonly property url bodyImage: OverlordBodyImage.url

    implicitWidth: edge
    implicitHeight: edge * 16 / 9
    width: implicitWidth
    height: implicitHeight
    clip: true
    visible: edge > 0

    Rectangle {
        objectName: "overlordBlackFill"
        anchors.fill: parent
        visible: figure.bodyImage.toString().length === 0
        color: Qt.rgba(0, 0, 0, 1)
    }

    Image {
        objectName: "overlordBody"
        anchors.fill: parent
        visible: source.toString().length > 0
        source: figure.bodyImage
        fillMode: Image.PreserveAspectFit
        asynchronous: false
    }

    Loader {
        id: sphereLoader
        objectName: "overlordSphereLoader"
        active: figure.drawsSphere
        width: figure.sphereSize
        height: figure.sphereSize
        x: (figure.width - width) / 2
        y: (figure.height - height) / 2 + figure.sphereDrop
        layer.enabled: active
        layer.effect: DropShadow {
            objectName: "overlordSphereShadow"
            color: Qt.rgba(0.3, 0.8, 1.0, figure.shadowOpacity)
            radius: figure.shadowRadius
            samples: 2 * radius + 1
            transparentBorder: true
        }
        sourceComponent: OverlordMindSphereView {
            objectName: "overlordMindSphere"
            isThinking: figure.isThinking
        }
    }

    SequentialAnimation on bob {
        objectName: "overlordBob"
        running: figure.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: -0.012 * figure.edge; duration: 3200; easing.type: Easing.InOutQuad }
        NumberAnimation { from: -0.012 * figure.edge; to: 0; duration: 3200; easing.type: Easing.InOutQuad }
    }
}
