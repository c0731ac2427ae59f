import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One block of the palette: its live miniature, framed by its highlight and
// hover, and its name. Dragging it carries the block's HTML as plain text,
// which the design canvas inserts as a block.
Item {
    id: tile

    required property string blockID
    required property string displayName
    required property string html
    required property bool highlighted
    required property bool borderPurple
    required property real borderOpacity
    required property real borderWidth
    required property real tileScale
    required property string tooltip
    // What a drop receives.
    readonly property var dragData: Drag.mimeData

    signal pointerInside(bool inside)

    objectName: "tile_" + blockID
    implicitWidth: 120
    implicitHeight: tileColumn.implicitHeight
    scale: tileScale
    transformOrigin: Item.Center

    Behavior on scale {
        NumberAnimation {
            duration: tile.highlighted && !hover.hovered ? 320 : 180
            easing.type: tile.highlighted && !hover.hovered ? Easing.OutBack : Easing.InOutQuad
        }
    }

    ToolTip.visible: hover.hovered && !dragHandler.active
    ToolTip.text: tooltip
    ToolTip.delay: 600

    Drag.active: dragHandler.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/plain": tile.html })

    HoverHandler {
        id: hover
        onHoveredChanged: tile.pointerInside(hovered)
    }
    DragHandler {
        id: dragHandler
        target: null
    }

    Column {
        id: tileColumn
        spacing: 3

        Item {
            width: 120
            height: 80
            ComponentThumbnail {
                objectName: "thumbnail"
                anchors.fill: parent
                anchors.margins: 1
                html: tile.html
            }
            Rectangle {
                objectName: "tileBorder"
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: tile.borderWidth
                border.color: tile.borderPurple ? Surface.colours.alpha(Surface.colours.purple, tile.borderOpacity)
                                                : Surface.colours.ink(tile.borderOpacity)
            }
        }
        Text {
            objectName: "tileName"
            width: 120
            horizontalAlignment: Text.AlignHCenter
            text: tile.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 9
            font.weight: tile.highlighted ? Font.Bold : Font.DemiBold
            color: tile.highlighted ? Surface.colours.textPrimary : Surface.colours.textSecondary
        }
    }
}
