import QtQuick
import QtQuick.Window
import RodozizUvezir

// The window the Tools menu opens Comfy Studio in. Closing it only hides it,
// so the studio keeps its model and last run until it is opened again.
Window {
    id: studioWindow
    objectName: "comfyStudioWindow"
    title: qsTr("Comfy Studio")
    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 560
    color: Surface.colours.window
    Surface.tone: Surface.Light

    function present() {
        show()
        raise()
        requestActivate()
    }

    WorkflowCanvasView {
        anchors.fill: parent
    }
}
