import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The camera chip's popover, opened below the chip: the camera's state with
// Start and Stop, its live picture, and "Capture to agent", which has the
// vision lane describe the frame. Shown while the canvas says so; closing it
// leaves the camera running.
Popup {
    id: popover
    objectName: "cameraPreviewPopover"

    required property MainCanvasState canvasState
    property int tone: Surface.Light
    readonly property QtObject camera: canvasState ? canvasState.camera : null
    readonly property bool running: camera ? camera.isRunning === true : false
    readonly property bool hasFrame: camera ? camera.hasFrame === true : false
    readonly property bool inFlight: canvasState ? canvasState.cameraVisionInFlight : false
    readonly property var caption: canvasState ? canvasState.cameraCaption : null

    Surface.tone: tone
    width: 348
    padding: 14
    y: parent ? parent.height + 6 : 0
    x: parent ? (parent.width - width) / 2 : 0
    modal: false
    focus: true
    // A press on the chip itself toggles through the chip.
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    Connections {
        target: popover.canvasState
        function onShowingCameraPreviewChanged() {
            if (popover.canvasState.showingCameraPreview)
                popover.open()
            else
                popover.close()
        }
    }
    onClosed: if (canvasState && canvasState.showingCameraPreview) canvasState.showingCameraPreview = false

    background: Rectangle {
        radius: 10
        color: Surface.colours.surfaceElevated
        border.width: 0.5
        border.color: Surface.colours.ink(0.14)
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            DazerorIcon {
                name: popover.running ? "camera.fill" : "camera"
                size: 13
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "cameraHeaderLabel"
                text: popover.running ? "Camera live" : "Camera paused"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "cameraToggleButton"
                text: popover.running ? "Stop" : "Start"
                enabled: popover.camera !== null
                onClicked: popover.camera.requestToggle()
            }
        }

        Rectangle {
            objectName: "cameraPreviewArea"
            Layout.preferredWidth: 320
            Layout.preferredHeight: 210
            radius: 8
            // Black at 88 %: the camera's own backdrop, artwork.
            color: Qt.rgba(0, 0, 0, 0.88)
            // Its words read on the dark backdrop in either scheme.
            Surface.tone: Surface.Dark

            CameraFrameView {
                objectName: "cameraFrame"
                anchors.fill: parent
                visible: popover.hasFrame
                radius: 8
                image: popover.camera && popover.hasFrame ? popover.camera.lastFrame : null
            }

            Column {
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 8
                visible: !popover.hasFrame
                DazerorIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "camera.viewfinder"
                    size: 28
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "cameraWaitingText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: popover.camera && popover.camera.lastError ? popover.camera.lastError
                                                                      : "Waiting for camera frame..."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    // A long error stays inside the preview.
                    height: Math.min(implicitHeight, 150)
                    clip: true
                    maximumLineCount: 8
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            DazerorPress {
                id: captureButton
                objectName: "captureToAgentButton"
                enabled: popover.hasFrame && !popover.inFlight
                opacity: enabled ? 1 : 0.45
                onClicked: popover.canvasState.captureCameraCaption()
                contentItem: Rectangle {
                    implicitWidth: captureRow.implicitWidth + 20
                    implicitHeight: captureRow.implicitHeight + 8
                    radius: 6
                    color: Surface.colours.accent
                    Row {
                        id: captureRow
                        anchors.centerIn: parent
                        spacing: 5
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "eye.fill"
                            size: 12
                            color: Surface.colours.onAccent
                        }
                        Text {
                            objectName: "captureToAgentLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: popover.inFlight ? "Looking..." : "Capture to agent"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Surface.colours.onAccent
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "visionLaneLabel"
                text: "vision lane"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textSecondary
            }
        }

        TextEdit {
            objectName: "cameraCaptionText"
            Layout.fillWidth: true
            visible: popover.caption !== null && popover.caption !== undefined
            text: visible ? String(popover.caption) : ""
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font.pixelSize: 12
            color: Surface.colours.textSecondary
            selectionColor: Surface.colours.alpha(Surface.colours.accent, 0.3)
            selectedTextColor: Surface.colours.textPrimary
        }
    }
}
