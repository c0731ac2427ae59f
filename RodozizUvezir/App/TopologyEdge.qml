import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The narrow "DAZEROR" tab on the canvas's trailing edge and, while
// `showTopology` is on, the 460-point drawer with the live topology view.
// A dot on the tab names the compute surface a running turn works on.
// Only the tab and the open drawer take clicks.
Item {
    id: edge

    required property MainCanvasState canvasState
    // DazerorDiagramView when this build has it; otherwise an empty panel.
    property Component diagramView: null

    readonly property bool open: canvasState.showTopology
    readonly property var surfaceLabel: canvasState.activeSurfaceLabel
    readonly property int drawerWidth: 460
    // 0 closed, 1 open; follows the flag with a light spring.
    property real reveal: open ? 1 : 0
    Behavior on reveal { NumberAnimation { duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }

    width: tab.width + drawerWidth * reveal
    clip: true

    AbstractButton {
        id: tab
        objectName: "topologyTab"
        readonly property string tooltip: edge.open ? "Hide topology"
                                                    : "Show topology — see iPhone / This machine / Zode1 / Cloud + flow"
        readonly property string chevron: edge.open ? "chevron.right" : "chevron.left"
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        topPadding: 10
        bottomPadding: 10
        leftPadding: 0
        rightPadding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: surfaceDot.hovered ? surfaceDot.tooltip : tooltip
        onClicked: edge.canvasState.toggleTopology()

        background: Rectangle {
            color: Surface.colours.surfaceElevated
            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 0.5
                color: Surface.colours.border
            }
        }

        contentItem: Column {
            spacing: 6
            DazerorIcon {
                objectName: "topologyChevron"
                anchors.horizontalCenter: parent.horizontalCenter
                name: tab.chevron
                size: 10
                color: Surface.colours.textSecondary
            }
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 12
                height: 60
                Text {
                    objectName: "topologyWord"
                    anchors.centerIn: parent
                    rotation: -90
                    text: "DAZEROR"
                    textFormat: Text.PlainText
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    color: Surface.colours.textSecondary
                }
            }
            Rectangle {
                id: surfaceDot
                objectName: "surfaceDot"
                readonly property string tooltip: edge.surfaceLabel ? edge.surfaceLabel + " is working" : ""
                readonly property bool hovered: dotHover.hovered
                anchors.horizontalCenter: parent.horizontalCenter
                visible: edge.surfaceLabel !== undefined && edge.surfaceLabel !== null
                width: 6
                height: 6
                radius: 3
                color: Surface.colours.accent
                HoverHandler { id: dotHover }
            }
        }
    }

    // Built when first opened: a closed drawer is out of sight.
    LoadedOnFirstShow {
        objectName: "topologyDrawerPlace"
        x: tab.width
        width: edge.drawerWidth
        height: edge.height
        shown: edge.open
        sourceComponent: drawerComponent
    }

    Component {
        id: drawerComponent

        Rectangle {
            id: drawer
            objectName: "topologyDrawer"
            visible: edge.reveal > 0
            opacity: Math.min(1, edge.reveal * 1.5)
            color: Surface.colours.window

            // The drawer keeps its clicks from the chat column beneath.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: (wheel) => wheel.accepted = true
            }

            Loader {
                objectName: "diagramLayer"
                anchors.fill: parent
                active: drawer.visible
                sourceComponent: edge.diagramView
            }

            // Level with "Close": where each chat turn runs, and the live detail.
            ComputeDotsView {
                objectName: "topologyComputeDots"
                anchors.top: parent.top
                anchors.topMargin: 14
                anchors.left: parent.left
                anchors.leftMargin: 16
                width: 200
                height: 24
            }

            AbstractButton {
                objectName: "topologyClose"
                readonly property string tooltip: "Hide topology (or click the edge tab)"
                anchors.top: parent.top
                anchors.topMargin: 14
                anchors.right: parent.right
                anchors.rightMargin: 16
                leftPadding: 10
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: tooltip
                onClicked: edge.canvasState.showTopology = false

                background: Rectangle {
                    radius: height / 2
                    color: Surface.colours.surfaceElevated
                    border.width: 0.5
                    border.color: Surface.colours.alpha(Surface.colours.textPrimary, 0.08)
                }
                contentItem: Row {
                    spacing: 5
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "xmark"
                        size: 10
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        objectName: "topologyCloseLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Close"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Surface.colours.textPrimary
                    }
                }
            }
        }
    }
}
