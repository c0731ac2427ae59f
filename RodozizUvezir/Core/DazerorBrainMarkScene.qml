import QtQuick
import QtQuick3D
import RodozizUvezir

// The brand mark's turning sphere in its glowing wire shell, drawn in 3-D.
// Kept in a file of its own so that it, and Qt Quick 3D with it, is read
// only when the mark first draws it.
View3D {
    id: scene
    objectName: "brainMarkScene"

    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Transparent
        antialiasingMode: SceneEnvironment.MSAA
        antialiasingQuality: SceneEnvironment.High
    }

    // One turn in 22 s. At the mark's size a step of a degree moves
    // its surface by a fraction of a pixel, so fifteen steps a second
    // look as smooth as one at every frame, and the window (which
    // redraws whole for any change) is not redrawn sixty times a
    // second for it.
    Timer {
        interval: 66
        repeat: true
        running: scene.visible
        triggeredOnStart: true
        onTriggered: core.eulerRotation.y = (Date.now() % 22000) * 360 / 22000
    }

    PerspectiveCamera {
        position: Qt.vector3d(0, 0, 3)
        fieldOfView: 32
        clipNear: 0.01
        clipFar: 100
    }

    // Key and fill lights; the key light carries the scene's ambient share.
    DirectionalLight {
        brightness: 0.9
        color: "white"
        ambientColor: Qt.rgba(0.22, 0.22, 0.22, 1)
        eulerRotation: Qt.vector3d(-28.65, 34.38, 0)
    }
    DirectionalLight {
        brightness: 0.7
        color: Qt.rgba(0.35, 0.78, 1.0, 1)
        eulerRotation: Qt.vector3d(22.92, -45.84, 11.46)
    }

    Node {
        id: core
        objectName: "brainMarkCore"

        Model {
            source: "#Sphere"
            // The built-in sphere has a radius of 50 units.
            scale: Qt.vector3d(0.95 / 50, 0.95 / 50, 0.95 / 50)
            materials: PrincipledMaterial {
                baseColor: Qt.rgba(0.78, 0.85, 0.92, 1)
                metalness: 0.92
                roughness: 0.22
                emissiveFactor: Qt.vector3d(0.06 * 0.06, 0.30 * 0.06, 0.45 * 0.06)
            }
        }

        Model {
            objectName: "brainMarkShell"
            geometry: DazerorWireSphereGeometry {
                radius: 1.005
                segments: 18
            }
            // Unlit: the shell's own glow plus its colour under the ambient share.
            materials: DefaultMaterial {
                lighting: DefaultMaterial.NoLighting
                cullMode: Material.NoCulling
                diffuseColor: Qt.rgba(0.25, 0.54, 0.74, 1)
                opacity: 0.55
            }
        }
    }
}
