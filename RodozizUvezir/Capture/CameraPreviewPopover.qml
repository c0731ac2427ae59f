import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The camera preview popover, opened below the control that owns it (the
// canvas's camera chip, the tool strip's camera button): the camera's state
// with Start and Stop, its live picture, and "Capture to agent", which has
// the vision lane describe the frame. Shown while `shown` is true; closing
// it leaves the camera running and lets a running capture finish.
Popup {
    id: popover
    objectName: "cameraPreviewPopover"

    property QtObject camera: null
    // The owner's captioner: its last caption (null before the first) and
    // whether a capture is on its way.
    property var caption: null
    property bool inFlight: false
    property bool shown: false
    property int tone: Surface.Light
    // The tool strip names the vision lane only while the camera runs; the
    // canvas chip always does.
    property bool visionLaneOnlyWhileLive: false
    readonly property bool running: camera ? camera.isRunning === true : false
    readonly property bool hasFrame: camera ? camera.hasFrame === true : false
    readonly property bool hasCaption: caption !== null && caption !== undefined

    // The owner captions the newest frame.
    signal captureRequested()
    // Escape or a press outside closed it.
    signal dismissed()

    Surface.tone: tone
    width: 348
    padding: 14
    // Near a window edge it stays inside the window.
    margins: 8
    // Room for the arrow between the owner and the card.
    y: parent ? parent.height + 10 : 0
    x: parent ? (parent.width - width) / 2 : 0
    modal: false
    focus: true
    // A press on the owner itself toggles through the owner.
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) dismissed()

    // Where the owner's middle falls along the popover's top edge, kept off
    // the rounded corners: the arrow points there even when the window's
    // edge pushes the popover aside.
    readonly property real arrowX: parent ? Math.max(18, Math.min(width - 18, parent.width / 2 - x)) : width / 2

    background: Item {
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 10
            color: Surface.colours.surfaceElevated
            border.width: 0.5
            border.color: Surface.colours.ink(0.14)
        }
        // The arrow on the edge that faces the owner, drawn as the card's
        // own corner so its outline joins the card's.
        Rectangle {
            objectName: "cameraPopoverArrow"
            width: 12
            height: 12
            x: popover.arrowX - width / 2
            y: -width / 2
            rotation: 45
            color: card.color
            border.width: card.border.width
            border.color: card.border.color
        }
        Rectangle {
            // Hides the arrow's lower half inside the card.
            x: popover.arrowX - 10
            y: 0
            width: 20
            height: 8
            color: card.color
        }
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
                onClicked: popover.captureRequested()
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
                visible: popover.running || !popover.visionLaneOnlyWhileLive
                text: "vision lane"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textSecondary
            }
        }

        // A long caption scrolls here rather than stretching the popover
        // past the window, which would squeeze everything in it.
        ScrollView {
            id: captionScroll
            objectName: "cameraCaptionScroll"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(captionText.implicitHeight, 160)
            visible: popover.hasCaption
            clip: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            TextEdit {
                id: captionText
                objectName: "cameraCaptionText"
                width: captionScroll.availableWidth
                text: popover.hasCaption ? String(popover.caption) : ""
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
}
