import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// Where the artifact card will stand, before there is an artifact: the
// brief block over the design plane in its empty state (the brain, and the
// designer's starters). The first design in the chat replaces it with the card.
Rectangle {
    id: canvas

    // Off in views that must not start a web engine: the brief block stays.
    property bool previewEnabled: true
    property real planeHeight: 360
    // The height around the plane: the brief block and the paddings.
    readonly property real chromeHeight: defineBlock.implicitHeight + column.spacing + 24

    implicitHeight: column.implicitHeight + 24
    radius: 12
    Surface.tone: Surface.Dark
    color: Surface.colours.surface
    border.width: 0.5
    border.color: Surface.colours.ink(0.08)

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 12

        DefineBlock {
            id: defineBlock
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }
        Loader {
            objectName: "emptyCanvasPlane"
            Layout.fillWidth: true
            // Never shorter than the starter card: a short pane scrolls instead.
            Layout.preferredHeight: Math.max(canvas.planeHeight, item ? item.emptyStateHeight : 0)
            active: canvas.previewEnabled
            visible: active
            sourceComponent: DesignPlane {}
        }
    }
}
