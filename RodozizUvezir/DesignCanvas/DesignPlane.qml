import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// The design canvas: the conversation's newest artifact in a web view at the
// toolbar's viewport width with the project's comment markers over it, a drop
// target for blocks and screenshots, the vision overlay, the layer toast and
// the comment sheet. DesignPlaneState decides; this draws.
Item {
    id: plane
    objectName: "designPlane"

    readonly property alias planeState: planeState
    readonly property alias webHost: host
    readonly property alias ghostState: liveGhost
    // What the wheel scrolls over the design once the page itself cannot
    // scroll that way: the chat around the canvas.
    property Item scrollTarget: null
    // The least height the empty state needs to show the starter card whole.
    readonly property real emptyStateHeight: !planeState.hasArtifact && starters.stripState.shown
                                             ? starters.implicitHeight + 16 : 0

    DesignPlaneState { id: planeState }

    // The design view, top-leading, the canvas centred when narrower.
    Item {
        id: designView
        objectName: "designView"
        anchors.fill: parent
        visible: planeState.hasArtifact

        Item {
            id: canvas
            objectName: "designCanvas"
            anchors.horizontalCenter: parent.horizontalCenter
            height: parent.height
            width: planeState.canvasMaxWidth > 0 ? Math.min(parent.width, planeState.canvasMaxWidth) : parent.width
            Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

            DesignWebHost {
                id: host
                objectName: "designWebHost"
                anchors.fill: parent
                html: planeState.page
                activeTool: planeState.activeTool
                onTextEdit: (selector, breadcrumb, before, after) =>
                            planeState.handleTextEdit(selector, breadcrumb, before, after)
                onLayerInspect: (selector, breadcrumb) => planeState.handleLayerInspect(selector, breadcrumb)
                onCommentDrop: (x, y, label) => planeState.handleCommentDrop(x, y, label)
                onColorRequest: (selector, breadcrumb, prop, currentRGBA) =>
                                planeState.handleColorRequest(selector, breadcrumb, prop, currentRGBA)
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: host.width; height: host.height; radius: 18 }
                }
            }
            CanvasWheelGate {
                objectName: "canvasWheelGate"
                anchors.fill: host
                bridge: host.bridge
                scrollTarget: plane.scrollTarget
            }
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.08)
            }

            // Markers only: no handler here takes a click from the page. A
            // comment is a point of the page's root box, which the page
            // reports as it scrolls and grows; before its first report the
            // box is taken to be the canvas.
            Item {
                id: commentOverlay
                objectName: "commentOverlay"
                anchors.fill: parent
                clip: true
                readonly property rect pageBox: host.bridge.pageBox.width > 0
                                                ? host.bridge.pageBox : Qt.rect(0, 0, width, height)

                Repeater {
                    model: planeState.commentMarkers
                    delegate: DazerorIcon {
                        id: marker
                        objectName: "commentMarker"
                        required property var modelData
                        readonly property string help: modelData.help
                        x: commentOverlay.pageBox.x + modelData.markerX * commentOverlay.pageBox.width - width / 2
                        y: commentOverlay.pageBox.y + modelData.markerY * commentOverlay.pageBox.height - height / 2
                        name: "bubble.left.fill"
                        size: 14
                        color: Colours.dark.alpha(Colours.dark.pink, 0.85)
                        layer.enabled: true
                        layer.effect: DropShadow {
                            horizontalOffset: 0
                            verticalOffset: 1
                            radius: 2
                            samples: 5
                            color: Qt.rgba(0, 0, 0, 0.5)
                        }
                        HoverHandler { id: markerHover }
                        ToolTip.visible: markerHover.hovered
                        ToolTip.text: marker.help
                    }
                }
            }
        }

        // With the Notes tool: every comment of the project, answered ones
        // marked, over the design's top right corner.
        Rectangle {
            objectName: "notesPanel"
            visible: planeState.activeTool === "notes"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            width: Math.min(300, parent.width - 20)
            height: Math.min(notesColumn.implicitHeight + 20, parent.height - 20)
            radius: 10
            color: Colours.dark.alpha(Colours.dark.window, 0.94)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
            clip: true
            Flickable {
                anchors.fill: parent
                anchors.margins: 10
                contentHeight: notesColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: notesColumn
                    width: parent.width
                    spacing: 8
                    Text {
                        text: "NOTES"
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.2
                        color: Colours.dark.textSecondary
                    }
                    Text {
                        objectName: "notesEmpty"
                        visible: planeState.commentNotes.length === 0
                        width: parent.width
                        text: "No comments yet — pick Comment and click the design."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Colours.dark.textSecondary
                    }
                    Repeater {
                        model: planeState.commentNotes
                        delegate: Column {
                            id: note
                            objectName: "noteRow"
                            required property var modelData
                            readonly property bool open: modelData.status === "open"
                            width: notesColumn.width
                            spacing: 2
                            Text {
                                objectName: "noteBody"
                                width: parent.width
                                text: note.modelData.body
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                font.strikeout: note.modelData.status === "resolved"
                                color: note.open ? Colours.dark.textPrimary : Colours.dark.textSecondary
                            }
                            Text {
                                objectName: "noteByline"
                                width: parent.width
                                text: note.modelData.author + " · " + note.modelData.status
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 10
                                color: note.modelData.status === "resolved" ? Colours.dark.success
                                                                            : Colours.dark.textSecondary
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: badge
            objectName: "viewportBadge"
            visible: planeState.viewportBadge !== ""
            x: 8
            y: 8
            width: badgeRow.implicitWidth + 12
            height: badgeRow.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.45)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.10)
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 4
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: planeState.viewportSymbol
                    size: 9
                    color: Colours.dark.textSecondary
                }
                Text {
                    objectName: "viewportBadgeText"
                    text: planeState.viewportBadge
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Colours.dark.textSecondary
                }
            }
        }
    }

    // What "Local only" kept the design from loading, said once over it: the
    // outside pictures and fonts stay empty boxes in the page.
    Rectangle {
        objectName: "localOnlyLoadsBadge"
        visible: planeState.hasArtifact && host.bridge.localOnlyLine !== ""
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: Math.min(localOnlyRow.implicitWidth + 16, plane.width - 16)
        height: localOnlyRow.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.75)
        border.width: 1
        border.color: Colours.dark.alpha(Colours.dark.warning, 0.45)
        Row {
            id: localOnlyRow
            anchors.centerIn: parent
            spacing: 6
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "lock.fill"
                size: 10
                color: Colours.dark.warning
            }
            Text {
                objectName: "localOnlyLoadsText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, plane.width - 48)
                text: host.bridge.localOnlyLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Colours.dark.textPrimary
            }
        }
    }

    Connections {
        target: planeState
        function onColorScriptDue(script) {
            host.runScript(script, (result) => planeState.reportColorApply(result))
        }
        function onCanvasPageDue(script) {
            host.runScript(script, (result) => planeState.keepCanvasPage(result))
        }
    }

    CommentDraftSheet {
        id: commentSheet
        objectName: "commentDraftSheet"
        headerText: planeState.commentDraftHeader
        onSave: (text) => planeState.saveCommentDraft(text)
        onCancel: planeState.cancelCommentDraft()
    }
    Connections {
        target: planeState
        function onCommentDraftChanged() {
            if (planeState.hasCommentDraft)
                commentSheet.open()
            else
                commentSheet.close()
        }
    }

    // The empty canvas: the breathing brain, and for the designer the
    // starter card at the bottom.
    Item {
        id: placeholder
        objectName: "designPlaceholder"
        anchors.fill: parent
        visible: !planeState.hasArtifact

        ThinkingBrainPlaceholder {
            anchors.fill: parent
            cornerRadius: 18
            isThinking: planeState.chat ? planeState.chat.isSending : false
            showsCaption: !starters.visible
        }
        DesignerWorkflowStrip {
            id: starters
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            // Closer to the edge on a short plane, so the starters stay in it.
            anchors.bottomMargin: Math.max(8, Math.min(40, parent.height - height - 8))
            width: Math.min(460, parent.width - 32)
            chat: planeState.chat
            opacity: starters.stripState.shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        }
    }

    // The live preview's ghost stands in for the page while there is one.
    GhostPreviewState {
        id: liveGhost
        chat: planeState.chat
    }
    Loader {
        objectName: "ghostLayer"
        anchors.fill: parent
        active: liveGhost.hasGhost
        visible: active
        sourceComponent: GhostPreview { ghostState: liveGhost }
    }

    Rectangle {
        objectName: "visionOverlay"
        visible: planeState.visionInFlight
        anchors.centerIn: parent
        width: visionColumn.implicitWidth + 28
        height: visionColumn.implicitHeight + 28
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.60)
        Column {
            id: visionColumn
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: planeState.visionInFlight
                width: 20
                height: 20
            }
            Text {
                text: "asking llava:7b to critique…"
                font.pixelSize: 11
                color: Colours.dark.textSecondary
            }
        }
    }

    Rectangle {
        id: toast
        objectName: "layerToast"
        property string shown: planeState.layerToast
        anchors.horizontalCenter: parent.horizontalCenter
        y: 14
        width: Math.min(toastRow.implicitWidth + 20, plane.width - 28)
        height: toastRow.implicitHeight + 12
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.75)
        border.width: 1
        border.color: Colours.dark.alpha(Colours.dark.blue, 0.4)
        opacity: planeState.layerToast !== "" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 400; easing.type: Easing.OutQuad } }
        onShownChanged: if (shown !== "") toastText.text = shown
        Row {
            id: toastRow
            anchors.centerIn: parent
            spacing: 6
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "square.3.layers.3d"
                size: 11
                color: Colours.dark.blue
            }
            Text {
                id: toastText
                objectName: "layerToastText"
                width: Math.min(implicitWidth, plane.width - 70)
                font.pixelSize: 11
                font.family: "monospace"
                color: Colours.dark.textPrimary
                maximumLineCount: 2
                wrapMode: Text.WrapAnywhere
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        objectName: "dropOutline"
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 2
        border.color: planeState.isHoveringDrop ? Colours.dark.alpha(Colours.dark.pink, 0.6) : "transparent"
    }

    // Over the web view, which would otherwise open a dropped file itself.
    DropArea {
        objectName: "designDropArea"
        anchors.fill: parent
        keys: ["text/html", "text/plain", "text/uri-list", "application/x-qt-image", "image/png", "image/jpeg"]
        onEntered: planeState.isHoveringDrop = true
        onExited: planeState.isHoveringDrop = false
        onDropped: (drop) => {
            planeState.isHoveringDrop = false
            planeState.handleDropEvent(drop)
            drop.accept()
        }
    }
}
