import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The block library as a strip: category tabs in the recommender's order,
// the active category's blocks as live miniatures to drag onto the design
// canvas, and a one-time coach mark above them. ComponentPaletteModel
// works everything out; this draws and forwards. Its host lays it out at full
// width.
Item {
    id: palette
    objectName: "componentPalette"

    readonly property alias model: paletteModel

    // The host folds the strip to its tab row while the room is the
    // design's; a tab or the chevron opens it again, until the host lets go.
    property bool foldable: false
    property bool openedByUser: false
    readonly property bool folded: foldable && !openedByUser
    onFoldableChanged: if (!foldable) openedByUser = false

    Surface.tone: Surface.Dark
    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    ComponentPaletteModel {
        id: paletteModel
        shown: palette.visible
    }

    Rectangle {
        id: card
        objectName: "paletteCard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height
        implicitWidth: cardColumn.implicitWidth + 24
        implicitHeight: cardColumn.implicitHeight + 16
        radius: 10
        color: Surface.colours.surface
        border.width: 1
        border.color: Surface.colours.ink(0.06)

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 6

            RowLayout {
                id: headerRow
                objectName: "paletteHeader"
                Layout.fillWidth: true
                spacing: 4

                DazerorIcon {
                    name: "square.grid.2x2"
                    size: 10
                    color: Surface.colours.purple
                }
                Text {
                    id: blocksLabel
                    objectName: "blocksLabel"
                    text: "BLOCKS"
                    textFormat: Text.PlainText
                    rightPadding: 6
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    color: Surface.colours.textTertiary
                    ToolTip.visible: blocksHover.hovered
                    ToolTip.text: "Ready-made UI pieces. Drag one onto the canvas, or let Designer place one for you."
                    ToolTip.delay: 600
                    HoverHandler { id: blocksHover }
                }
                Flickable {
                    id: tabStrip
                    Layout.fillWidth: true
                    Layout.preferredHeight: tabRow.implicitHeight
                    Layout.minimumWidth: 0
                    implicitWidth: tabRow.implicitWidth
                    contentWidth: tabRow.implicitWidth
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Row {
                        id: tabRow
                        spacing: 4
                        Repeater {
                            model: paletteModel.tabs
                            delegate: DazerorPress {
                                id: tab
                                required property var modelData
                                readonly property bool active: modelData.active
                                objectName: "tab_" + modelData.name
                                onClicked: {
                                    paletteModel.pickCategory(modelData.name)
                                    palette.openedByUser = true
                                }
                                contentItem: Rectangle {
                                    implicitWidth: tabContent.implicitWidth + 16
                                    implicitHeight: tabContent.implicitHeight + 6
                                    radius: 5
                                    color: tab.active ? Surface.colours.ink(0.08) : "transparent"
                                    border.width: tab.active ? 1 : 0
                                    border.color: Surface.colours.ink(0.12)
                                    Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.InOutQuad } }
                                    Row {
                                        id: tabContent
                                        anchors.centerIn: parent
                                        spacing: 4
                                        readonly property color tint: tab.active ? Surface.colours.textPrimary
                                                                                 : Surface.colours.textSecondary
                                        DazerorIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: tab.modelData.icon
                                            size: 9
                                            color: tabContent.tint
                                        }
                                        Text {
                                            objectName: tab.objectName + "Label"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: tab.modelData.name
                                            textFormat: Text.PlainText
                                            font.pixelSize: 10
                                            font.weight: tab.active ? Font.DemiBold : Font.Normal
                                            color: tabContent.tint
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "blockCount"
                    text: paletteModel.countText
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: Surface.colours.textTertiary
                }
                DazerorPress {
                    objectName: "paletteFoldToggle"
                    visible: palette.foldable
                    onClicked: palette.openedByUser = !palette.openedByUser
                    ToolTip.visible: hovered
                    ToolTip.text: palette.folded ? "Show the blocks" : "Fold the blocks away"
                    ToolTip.delay: 500
                    contentItem: DazerorIcon {
                        name: palette.folded ? "chevron.up" : "chevron.down"
                        size: 10
                        color: Surface.colours.textSecondary
                    }
                }
            }

            // Lazy: only the tiles in view (and a little beyond) hold a web
            // view, so a category of hundreds of blocks stays light.
            ListView {
                id: itemRow
                objectName: "paletteItemRow"
                Layout.fillWidth: true
                visible: !palette.folded
                // Room for a tile at its hover scale.
                Layout.preferredHeight: visible ? 80 + 3 + 12 + 12 : 0
                implicitWidth: 3 * 128
                orientation: ListView.Horizontal
                spacing: 8
                leftMargin: 4
                rightMargin: 4
                cacheBuffer: 256
                boundsBehavior: Flickable.StopAtBounds
                // A tile's drag carries its block; the row scrolls by wheel.
                interactive: false
                clip: true
                model: paletteModel.tiles
                delegate: ComponentTile {
                    y: 6
                    onPointerInside: (inside) => paletteModel.hoverBlock(blockID, inside)
                }

                WheelHandler {
                    target: null
                    onWheel: (event) => {
                        const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                        const start = -itemRow.leftMargin
                        const end = Math.max(start, itemRow.contentWidth + itemRow.rightMargin - itemRow.width)
                        itemRow.contentX = Math.max(start, Math.min(end, itemRow.contentX - delta / 2))
                    }
                }
            }
        }
    }

    // Floats above the strip, over whatever is there, and moves nothing;
    // clear of the composer's buttons at the column's leading edge, and its
    // card lets clicks through to what lies under it. Built the first time
    // it shows: a user who has seen it never has it made.
    LoadedOnFirstShow {
        objectName: "coachMarkPlace"
        x: 120
        y: -height - 8
        z: 10
        shown: paletteModel.showCoach
        sourceComponent: ComponentCoachMark {
            objectName: "coachMark"
            // Turned on once built, so it fades in the first time too.
            Component.onCompleted: showing = Qt.binding(() => paletteModel.showCoach)
            onDismissed: paletteModel.dismissCoach()
        }
    }
}
