import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import RodozizUvezir

// The variants of the latest generation side by side as live miniatures,
// with a header and a clear button; a click on a tile promotes that variant
// to the design plane. Idle with no variants it takes no space.
Item {
    id: row

    readonly property VariantsRowState rowModel: rowState
    readonly property string tileHelp: "Click to promote this variant to the design plane"

    VariantsRowState { id: rowState }

    visible: rowState.shown
    implicitHeight: rowState.shown && panelPlace.item ? panelPlace.item.implicitHeight : 0
    implicitWidth: panelPlace.item ? panelPlace.item.implicitWidth : 0

    // Built with the first variants: until then the row is out of sight.
    LoadedOnFirstShow {
        id: panelPlace
        anchors.fill: parent
        shown: rowState.shown
        sourceComponent: panelComponent
    }

    Component {
        id: panelComponent

        Rectangle {
            id: panel
            objectName: "variantsPanel"
            visible: rowState.shown
            implicitHeight: content.implicitHeight + 16
            implicitWidth: content.implicitWidth + 32
            radius: 10
            color: Surface.colours.ink(0.06)
            border.width: 1
            border.color: Surface.colours.ink(0.08)

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 6

                RowLayout {
                    objectName: "variantsHeader"
                    Layout.fillWidth: true
                    spacing: 6

                    DazerorIcon { name: "sparkles"; size: 11; color: Surface.colours.purple }
                    Text {
                        text: "VARIANTS"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.5
                        color: Surface.colours.textSecondary
                    }
                    BusyIndicator {
                        objectName: "variantsSpinner"
                        visible: rowState.showsSpinner
                        running: visible
                        padding: 0
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                    }
                    Item { Layout.fillWidth: true }
                    // Its place is kept while it is hidden: a layout that shows a
                    // new item in the frame it becomes visible itself leaves that
                    // item where it was made, over the header's start.
                    Item {
                        Layout.preferredWidth: clearPress.implicitWidth
                        Layout.preferredHeight: clearPress.implicitHeight
                        DazerorPress {
                            id: clearPress
                            objectName: "variantsClear"
                            visible: rowState.showsClear
                            contentItem: Text {
                                text: "clear"
                                font.pixelSize: 10
                                color: Surface.colours.textTertiary
                            }
                            onClicked: rowState.clear()
                        }
                    }
                }

                Flickable {
                    objectName: "variantsStrip"
                    Layout.fillWidth: true
                    Layout.preferredHeight: strip.implicitHeight
                    contentWidth: strip.implicitWidth
                    contentHeight: strip.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Row {
                        id: strip
                        spacing: 10

                        Repeater {
                            model: rowState.showsPlaceholders ? 3 : 0
                            delegate: Item {
                                objectName: "variantPlaceholder"
                                width: 240
                                height: 150

                                Rectangle {
                                    anchors.fill: parent
                                    radius: 8
                                    color: Surface.colours.ink(0.04)
                                }
                                Shape {
                                    anchors.fill: parent
                                    ShapePath {
                                        strokeColor: Surface.colours.ink(0.12)
                                        strokeWidth: 1
                                        strokeStyle: ShapePath.DashLine
                                        dashPattern: [3, 3]
                                        fillColor: "transparent"
                                        startX: 8.5; startY: 0.5
                                        PathLine { x: 231.5; y: 0.5 }
                                        PathArc { x: 239.5; y: 8.5; radiusX: 8; radiusY: 8 }
                                        PathLine { x: 239.5; y: 141.5 }
                                        PathArc { x: 231.5; y: 149.5; radiusX: 8; radiusY: 8 }
                                        PathLine { x: 8.5; y: 149.5 }
                                        PathArc { x: 0.5; y: 141.5; radiusX: 8; radiusY: 8 }
                                        PathLine { x: 0.5; y: 8.5 }
                                        PathArc { x: 8.5; y: 0.5; radiusX: 8; radiusY: 8 }
                                    }
                                }
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    width: 22
                                    height: 22
                                    padding: 0
                                    running: true
                                }
                            }
                        }

                        Repeater {
                            model: rowState.showsPlaceholders ? null : rowState.service ? rowState.service.variants : null
                            delegate: DazerorPress {
                                id: tile
                                objectName: "variantTile"

                                required property string variantId
                                required property string html
                                required property string styleHint
                                required property string modelLabel
                                readonly property string helpText: row.tileHelp

                                // A press on the miniature feels like a press on the tile.
                                down: pressed || thumbnailArea.pressed
                                ToolTip.visible: hovered
                                ToolTip.text: helpText
                                // Promoting removes this tile: it happens once the click's own
                                // handlers are done, never under them.
                                onClicked: {
                                    const state = rowState
                                    const id = variantId
                                    Qt.callLater(function() { state.promote(id) })
                                }

                                contentItem: Column {
                                    spacing: 4

                                    Item {
                                        width: 240
                                        height: 150

                                        Item {
                                            anchors.fill: parent
                                            clip: true

                                            ThumbnailWebView {
                                                objectName: "variantThumbnail"
                                                anchors.fill: parent
                                                html: tile.html
                                            }
                                        }
                                        Rectangle {
                                            anchors.fill: parent
                                            radius: 8
                                            color: "transparent"
                                            border.width: 1
                                            border.color: Surface.colours.ink(0.10)
                                        }
                                        // The page never takes the pointer: a click anywhere promotes.
                                        MouseArea {
                                            id: thumbnailArea
                                            objectName: "thumbnailClickArea"
                                            anchors.fill: parent
                                            cursorShape: Qt.PointingHandCursor
                                            onClicked: tile.clicked()
                                        }
                                    }

                                    RowLayout {
                                        width: 240
                                        spacing: 4
                                        Text {
                                            objectName: "variantStyle"
                                            text: tile.styleHint
                                            textFormat: Text.PlainText
                                            font.pixelSize: 10
                                            font.weight: Font.DemiBold
                                            color: Surface.colours.textPrimary
                                        }
                                        Item { Layout.fillWidth: true }
                                        Text {
                                            objectName: "variantModel"
                                            text: tile.modelLabel
                                            textFormat: Text.PlainText
                                            font.pixelSize: 9
                                            color: Surface.colours.textTertiary
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            Layout.maximumWidth: 170
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
