import QtQuick
import QtQuick3D
import QtQuick3D.AssetUtils
import RodozizUvezir

// An agent's glTF model, lit by a key, a fill and an ambient share, swaying,
// breathing and bobbing gently. The model keeps its own scale; the camera
// stands back 1.8 times its height instead. A file that does not load leaves
// an empty, transparent scene.
View3D {
    id: scene

    property url modelURL
    // Passed through; the scene looks the same whatever they say.
    property bool isSpeaking: false
    property bool isWorking: false

    // Brightness per light, SceneKit's intensities per 1000.
    readonly property real keyBrightness: 0.95
    readonly property real fillBrightness: 0.38
    readonly property real ambientBrightness: 0.22
    // Seconds per step of each idle motion.
    readonly property var swayDurations: [3.1, 6.2, 3.1]
    readonly property real breathDuration: 2.3
    readonly property real bobDuration: 2.7

    readonly property alias loader: loader
    readonly property bool loaded: loader.status === RuntimeLoader.Success
    readonly property vector3d boundsMinimum: loaded ? loader.bounds.minimum : Qt.vector3d(0, 0, 0)
    readonly property vector3d boundsMaximum: loaded ? loader.bounds.maximum : Qt.vector3d(0, 0, 0)
    readonly property vector3d boundsCentre: boundsMinimum.plus(boundsMaximum).times(0.5)
    readonly property real modelHeight: boundsMaximum.y - boundsMinimum.y
    readonly property real cameraDistance: 1.8 * Math.max(modelHeight, 0.001)

    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Transparent
        antialiasingMode: SceneEnvironment.MSAA
        antialiasingQuality: SceneEnvironment.High
    }

    PerspectiveCamera {
        objectName: "agentSceneCamera"
        position: Qt.vector3d(0, 0, scene.cameraDistance)
        fieldOfView: 28
        clipNear: 0.01
        clipFar: 1000
    }

    // The key light also carries the ambient share: Qt Quick 3D has no
    // ambient light of its own.
    DirectionalLight {
        objectName: "agentSceneKeyLight"
        brightness: scene.keyBrightness
        ambientColor: Qt.rgba(scene.ambientBrightness, scene.ambientBrightness, scene.ambientBrightness, 1)
        eulerRotation: Qt.vector3d(-0.4 * 180 / Math.PI, 0.6 * 180 / Math.PI, 0)
    }
    DirectionalLight {
        objectName: "agentSceneFillLight"
        brightness: scene.fillBrightness
        eulerRotation: Qt.vector3d(-0.2 * 180 / Math.PI, -0.8 * 180 / Math.PI, 0)
    }

    Node {
        id: motion
        objectName: "agentSceneMotion"

        RuntimeLoader {
            id: loader
            objectName: "agentSceneModel"
            source: scene.modelURL
            // Centred on the origin by the middle of its bounds.
            position: scene.boundsCentre.times(-1)
        }

        SequentialAnimation on eulerRotation.y {
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 12; duration: scene.swayDurations[0] * 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 12; to: -12; duration: scene.swayDurations[1] * 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: -12; to: 0; duration: scene.swayDurations[2] * 1000; easing.type: Easing.InOutQuad }
        }
        SequentialAnimation on scale {
            loops: Animation.Infinite
            Vector3dAnimation {
                from: Qt.vector3d(1, 1, 1); to: Qt.vector3d(1.012, 1.012, 1.012)
                duration: scene.breathDuration * 1000; easing.type: Easing.InOutQuad
            }
            Vector3dAnimation {
                from: Qt.vector3d(1.012, 1.012, 1.012); to: Qt.vector3d(1, 1, 1)
                duration: scene.breathDuration * 1000; easing.type: Easing.InOutQuad
            }
        }
        SequentialAnimation on y {
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: -0.012; duration: scene.bobDuration * 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: -0.012; to: 0; duration: scene.bobDuration * 1000; easing.type: Easing.InOutQuad }
        }
    }
}
