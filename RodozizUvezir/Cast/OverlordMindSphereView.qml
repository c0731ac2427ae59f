import QtQuick
import QtQuick3D
import RodozizUvezir

// The overlord's mind sphere: a glowing latitude/longitude shell with a soft
// core inside it, turning and pulsing as its animator says. Drawn only where
// Qt Quick 3D can draw; its owner decides that.
View3D {
    id: sphere

    property bool isThinking: false
    readonly property alias animator: animator

    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Transparent
        antialiasingMode: SceneEnvironment.MSAA
        antialiasingQuality: SceneEnvironment.High
    }

    MindSphereAnimator {
        id: animator
        isThinking: sphere.isThinking
    }

    PerspectiveCamera {
        objectName: "mindSphereCamera"
        position: Qt.vector3d(0, 0, 3.2)
        fieldOfView: 30
        clipNear: 0.01
        clipFar: 100
    }

    Model {
        id: core
        objectName: "mindSphereOuter"
        eulerRotation.y: animator.spinAngle
        geometry: DazerorWireSphereGeometry {
            objectName: "mindSphereLines"
            radius: 1.0
            segments: 22
        }
        materials: DefaultMaterial {
            objectName: "mindSphereOuterMaterial"
            lighting: DefaultMaterial.NoLighting
            cullMode: Material.NoCulling
            diffuseColor: Qt.rgba(0.55, 0.85, 1.0, 0.7)
            emissiveFactor: Qt.vector3d(0.35, 0.8, 1.0).times(animator.intensity)
        }

        Model {
            objectName: "mindSphereInner"
            source: "#Sphere"
            // The built-in sphere has a radius of 50 units.
            scale: Qt.vector3d(0.72 / 50, 0.72 / 50, 0.72 / 50)
            opacity: 0.5
            materials: DefaultMaterial {
                objectName: "mindSphereInnerMaterial"
                lighting: DefaultMaterial.NoLighting
                // Unlit, the core shows only its glow.
                diffuseColor: Qt.rgba(0.5 * animator.glowIntensity, 0.88 * animator.glowIntensity,
                                      1.0 * animator.glowIntensity, 1)
                emissiveFactor: Qt.vector3d(0.5, 0.88, 1.0).times(animator.glowIntensity)
            }
        }
    }
}
